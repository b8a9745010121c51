// The system statistics bulletin.
#include "bulletins/stats.h"

#include <gtest/gtest.h>

#include "common/files/dos_error.h"
#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

class StatsTest : public InTempDir {
 protected:
  StatsTest() {
    std::filesystem::create_directories("bbs");
    std::filesystem::create_directories("bull");
  }
};

TEST_F(StatsTest, ShowsTheBbsFiguresTheNewUsersAndTheUserCount) {
  Bytes stats(StatsRecord::kSize, 0);
  // Pairs of byte offset and value, each value a four-byte integer. The -6 at 64 and the
  // 2147483647 at 68 try a negative figure and the largest one that fits.
  const std::pair<std::size_t, std::int32_t> values[] = {
      {0, 987},   {4, 5},   {8, 123456}, {40, 1200}, {44, 4400},       {48, 44},
      {52, 5200}, {56, 52}, {60, 6000},  {64, -6},   {68, 2147483647}, {72, 72}};
  for (auto [at, v] : values) WriteI32LE(stats, at, v);
  // The bytes after the first record must not disturb the figures, and the upper-case name must be
  // found although the reader uses lower case when it creates the file.
  WriteFileBytes("bbs/STATVBBS.DAT", std::string(stats.begin(), stats.end()) + "record two");
  WriteUsers("qletdata.dat", {User("A"), User("B"), User("C")});
  RunOnTape t;
  t.run.stats = ReadStatsRecord(ChangingLock(testing::ContextHere()), DosName("bbs"));
  // No counting step runs here, so the new-user figure is set by hand. The user count comes from
  // the three records in qletdata.dat.
  t.run.control.NewUserCount = 2;
  t.Run(SystemStatsBulletin);
  EXPECT_EQ(ReadFileBytes("bull/qlstats.ans"), Golden("qlstats-figures.ans"));
  EXPECT_EQ(t.tape.str(), "Creating System Status Bulletin...\n");
}

TEST_F(StatsTest, AMissingStatisticsFileIsCreatedEmptyAndReadsAsZeros) {
  RunOnTape t;
  t.run.stats = ReadStatsRecord(ChangingLock(testing::ContextHere()), DosName("bbs"));
  EXPECT_TRUE(std::filesystem::exists("bbs/statvbbs.dat"));
  EXPECT_EQ(std::filesystem::file_size("bbs/statvbbs.dat"), 0u);
  t.Run(SystemStatsBulletin);
  EXPECT_EQ(ReadFileBytes("bull/qlstats.ans"), Golden("qlstats-zeros.ans"));
}

TEST_F(StatsTest, AShortStatisticsFileReadsAsZerosWhereItHasNoData) {
  Bytes stats(StatsRecord::kSize, 0);
  WriteI32LE(stats, 0, 987);
  WriteI32LE(stats, 4, 5);
  WriteI32LE(stats, 40, 77);
  // Forty-two bytes cover offsets 0 to 41, which cuts the value at 40 after two of its four bytes.
  // Since 77 fits in the lowest byte, which little-endian order puts first, it still reads as 77
  // with zeros for the rest.
  WriteFileBytes("bbs/statvbbs.dat", std::string(stats.begin(), stats.begin() + 42));
  StatsRecord r = ReadStatsRecord(ChangingLock(testing::ContextHere()), DosName("bbs"));
  EXPECT_EQ(r.TotalCalls, 987);
  EXPECT_EQ(r.CallsToday, 5);
  EXPECT_EQ(r.DaysOnline, 77 & 0xFFFF);  // the two bytes that are there
  EXPECT_EQ(r.EmailsToday, 0);
  EXPECT_EQ(std::filesystem::file_size("bbs/statvbbs.dat"), 42u);  // only read
}

TEST_F(StatsTest, AMissingDataDirectoryIsPathNotFound) {
  // Only a missing file is made good by creating it; a missing directory is an error and must not
  // be created on the way.
  EXPECT_EQ(ErrorOf([] { ReadStatsRecord(ChangingLock(testing::ContextHere()), DosName("gone")); }),
            kPathNotFound);
  EXPECT_FALSE(std::filesystem::exists("gone"));
}

}  // namespace
}  // namespace quillet::testing
