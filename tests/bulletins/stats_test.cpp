// The system statistics bulletin.
#include <gtest/gtest.h>

#include "bulletins/stats.h"
#include "common/dos_error.h"
#include "tests/bulletins/bulletin_fixtures.h"

namespace quillet::testing {
namespace {

// qlstats.ans from its layout table.
std::string ExpectedStats(const std::string& date, const std::string& days,
                          const std::vector<std::pair<std::string, std::string>>& figures) {
  auto outer = [](int left, int right) {
    return Row({E("[255D"), E("[0;34m"), T(Blanks(11)), B(left), B(196, 3), E("[0;1;34m"),
                B(196, 3), E("[0;36m"), B(196, 3), E("[0;1;36m"), B(196, 3), E("[0;1m"),
                B(196, 31), E("[0;1;36m"), B(196, 3), E("[0;36m"), B(196, 3), E("[0;1;34m"),
                B(196, 3), E("[0;34m"), B(196, 3), B(right), E("[0m")});
  };
  auto lead = [] { return Row({E("[11C"), B(179), E("[0;1;47m"), B(179)}); };
  auto end = [] { return Row({E("[0;30;47m"), B(179), E("[0;34m"), B(179)}); };
  std::string empty = lead() + Blanks(53) + end();
  std::vector<std::string> lines = {
      Row({E("[255D"), E("[40m")}),
      outer(218, 191),
      Row({E("[0;34m"), T(Blanks(11)), B(179), E("[0;1;47m"), B(218), B(196, 53), B(191),
           E("[0;34m"), B(179)}),
      lead() + Row({T(" "), E("[0;35;47m"), T("System Stats as of: "), T(date), E("[0;34;47m"),
                    T("    Today   Total     ")}) + end(),
      empty,
      lead() + Row({T(" "), E("[0;34;47m"), T("Days Online:"), E("[0;1;47m"),
                    T(std::string(29, '.')), T(" "), T(days), E("[0;1;33;47m")}) + end(),
  };
  const std::pair<std::string, int> labels[] = {{"Calls:", 28},   {"Uploads:", 26},
                                                {"Downloads:", 24}, {"Posts:", 28},
                                                {"E-Mails:", 26}, {"New Users:", 24}};
  for (std::size_t i = 0; i < 6; ++i)
    lines.push_back(lead() + Row({T(" "), E("[0;34;47m"), T(labels[i].first), E("[0;1;47m"),
                                  T(std::string(static_cast<std::size_t>(labels[i].second), '.')),
                                  E("[0;31;47m"), T(figures[i].first), T(" "), E("[0;1;33;47m"),
                                  T(figures[i].second)}) + end());
  lines.push_back(empty);
  lines.push_back(Row({E("[11C"), B(179), E("[0;1;47m"), B(192), E("[0;30;47m"), B(196, 53),
                       B(217), E("[0;34m"), B(179)}));
  lines.push_back(outer(192, 217));
  lines.push_back(Row({E("[0m"), E("[255D")}));
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class StatsTest : public InTempDir {
 protected:
  StatsTest() {
    std::filesystem::create_directories("bbs");
    std::filesystem::create_directories("bull");
  }
};

TEST_F(StatsTest, ShowsTheBbsFiguresTheNewUsersAndTheUserCount) {
  Bytes stats(StatsRecord::kSize, 0);
  const std::pair<std::size_t, std::int32_t> values[] = {
      {0, 987}, {4, 5}, {8, 123456}, {40, 1200}, {44, 4400}, {48, 44}, {52, 5200},
      {56, 52}, {60, 6000}, {64, -6}, {68, 2147483647}, {72, 72}};
  for (auto [at, v] : values) WriteI32LE(stats, at, v);
  WriteFileBytes("bbs/STATVBBS.DAT", std::string(stats.begin(), stats.end()) + "record two");
  WriteUsers("qletdata.dat", {User("A"), User("B"), User("C")});
  RunOnTape t;
  t.run.stats = ReadStatsRecord("bbs");
  t.run.control.NewUserCount = 2;
  SystemStatsBulletin(t.run);
  EXPECT_EQ(ReadFileBytes("bull/qlstats.ans"),
            ExpectedStats("07-04-1994", " 1200     ",
                          {{" 5     ", " 987      "},
                           {" 52    ", " 5200     "},
                           {" 44    ", " 4400     "},
                           {"-6     ", " 6000     "},
                           {" 72    ", " 2147483647"},  // too long for its field: written whole
                           {" 2     ", " 3        "}}));
  EXPECT_EQ(t.tape.str(), "Creating System Status Bulletin...\n");
}

TEST_F(StatsTest, AMissingStatisticsFileIsCreatedEmptyAndReadsAsZeros) {
  RunOnTape t;
  t.run.stats = ReadStatsRecord("bbs");
  EXPECT_TRUE(std::filesystem::exists("bbs/statvbbs.dat"));
  EXPECT_EQ(std::filesystem::file_size("bbs/statvbbs.dat"), 0u);
  SystemStatsBulletin(t.run);
  std::string zero7 = " 0     ", zero10 = " 0        ";
  EXPECT_EQ(ReadFileBytes("bull/qlstats.ans"),
            ExpectedStats("07-04-1994", zero10,
                          {{zero7, zero10}, {zero7, zero10}, {zero7, zero10}, {zero7, zero10},
                           {zero7, zero10}, {zero7, zero10}}));
}

TEST_F(StatsTest, AShortStatisticsFileReadsAsZerosWhereItHasNoData) {
  Bytes stats(StatsRecord::kSize, 0);
  WriteI32LE(stats, 0, 987);
  WriteI32LE(stats, 4, 5);
  WriteI32LE(stats, 40, 77);
  WriteFileBytes("bbs/statvbbs.dat", std::string(stats.begin(), stats.begin() + 42));
  StatsRecord r = ReadStatsRecord("bbs");
  EXPECT_EQ(r.TotalCalls, 987);
  EXPECT_EQ(r.CallsToday, 5);
  EXPECT_EQ(r.DaysOnline, 77 & 0xFFFF);  // the two bytes that are there
  EXPECT_EQ(r.EmailsToday, 0);
  EXPECT_EQ(std::filesystem::file_size("bbs/statvbbs.dat"), 42u);  // only read
}

TEST_F(StatsTest, AMissingDataDirectoryIsPathNotFound) {
  try {
    ReadStatsRecord("gone");
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), kPathNotFound);
  }
  EXPECT_FALSE(std::filesystem::exists("gone"));
}

}  // namespace
}  // namespace quillet::testing
