// The nightly pack of the batch files and the trim of the new-user file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "bulletins/pack.h"
#include "bulletins/trim.h"
#include "common/files/atomic_save.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

class TrimTest : public InTempDir {
 protected:
  static std::vector<BatchRecord> Numbered(int n) {
    std::vector<BatchRecord> records;
    for (int i = 1; i <= n; ++i)
      records.push_back(Batch("NEW " + std::to_string(i), i % 4 ? "P" : "D"));
    return records;
  }
  std::string Trim() {
    std::ostringstream tape;
    BulletinConsole console(tape, false);
    ChangingLock lock(testing::ContextHere());
    SaveGroup saves(lock);
    TrimNewUserFile(console, saves);
    saves.Commit();
    return tape.str();
  }
};

TEST_F(TrimTest, KeepsTheLastTenRecordsInTheirOrder) {
  struct Case {
    int records, firstKept;
  } cases[] = {{25, 16}, {7, 1}, {10, 1}, {11, 2}};
  for (const Case& c : cases) {
    std::vector<BatchRecord> all = Numbered(c.records);
    WriteBatch(kNewUserFile.text(), all);
    EXPECT_EQ(Trim(), "Trimming New-User File...\n");
    std::vector<BatchRecord> kept(all.begin() + (c.firstKept - 1), all.end());
    // Whole records, their "D" marks included.
    EXPECT_EQ(ReadFileBytes(kNewUserFile.text()), BatchBytes(kept)) << all.size();
  }
  // No scratch file stays beside it, only the lock's file.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"NEWUSER.DAT", "quillet.lck"}));
}

// Ten whole records or fewer: the file is not rewritten at all.
TEST_F(TrimTest, TenWholeRecordsOrFewerAreLeftAsTheyAre) {
  for (int n : {1, 7, 10}) {
    WriteBatch(kNewUserFile.text(), Numbered(n));
    struct stat before {};
    ASSERT_EQ(::stat(std::filesystem::path(kNewUserFile.text()).c_str(), &before), 0);
    EXPECT_EQ(Trim(), "Trimming New-User File...\n");
    struct stat after {};
    ASSERT_EQ(::stat(std::filesystem::path(kNewUserFile.text()).c_str(), &after), 0);
    EXPECT_EQ(ReadFileBytes(kNewUserFile.text()), BatchBytes(Numbered(n)));
    EXPECT_EQ(before.st_ino, after.st_ino) << n;
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << n;
  }
}

TEST_F(TrimTest, AnEmptyOrMissingFileIsLeftEmpty) {
  EXPECT_EQ(Trim(), "Trimming New-User File...\nNew User File is empty. Aborting...\n");
  EXPECT_EQ(std::filesystem::file_size(kNewUserFileInTrim.text()), 0u);
}

TEST_F(TrimTest, AScratchFileLeftFromBeforeNeverCounts) {
  WriteBatch(kNewUserFileLower.text(), Numbered(3));
  WriteBatch("QLTEMP.DAT", {Batch("STRAY")});
  std::string partial = BatchBytes(Numbered(3)) + std::string(50, 'x');
  WriteFileBytes(kNewUserFileLower.text(), partial);  // and a trailing part-record
  Trim();
  EXPECT_EQ(ReadFileBytes(kNewUserFileLower.text()), BatchBytes(Numbered(3)));
  // It may be the only copy of an old interrupted trim: left for the sysop.
  EXPECT_EQ(ReadFileBytes("QLTEMP.DAT"), BatchBytes({Batch("STRAY")}));
}

// A night with both steps on saves newuser.dat once: the pack pending in the
// group is cut to its last ten records, and nothing is replaced before the
// group is committed.
TEST_F(TrimTest, APackPendingInTheGroupIsTrimmedBeforeItsSave) {
  const std::vector<BatchRecord> allDropped = {Batch("GONE 1", "D"), Batch("GONE 2", "d")};
  struct Case {
    std::vector<BatchRecord> all;
    const char* said;
  } cases[] = {{Numbered(25), "Trimming New-User File...\n"},
               {Numbered(8), "Trimming New-User File...\n"},
               {allDropped, "Trimming New-User File...\nNew User File is empty. Aborting...\n"}};
  // The night's way: the pack writes only the ten the trim keeps, and says
  // how many it left out for the trim. The file and the counts are the same.
  for (const bool packKeepsTen : {false, true}) {
    for (const Case& c : cases) {
      const std::vector<BatchRecord>& all = c.all;
      WriteBatch(kNewUserFile.text(), all);
      std::vector<BatchRecord> kept;
      for (const BatchRecord& r : all)
        if (!MarkedForRemoval(r)) kept.push_back(r);
      const auto dropped = static_cast<std::int64_t>(all.size() - kept.size());
      const auto trimmed = static_cast<std::int64_t>(kept.size() > 10 ? kept.size() - 10 : 0);
      if (kept.size() > 10) kept.erase(kept.begin(), kept.end() - 10);
      std::ostringstream tape;
      BulletinConsole console(tape, false);
      ChangingLock lock(testing::ContextHere());
      SaveGroup saves(lock);
      const GroupedPack packed =
          PackOneBatchFileInGroup(saves, kNewUserFile, {}, packKeepsTen ? kNewUsersKept : -1);
      EXPECT_EQ(packed.dropped, dropped);
      EXPECT_EQ(packed.cut, packKeepsTen ? trimmed : 0) << all.size();
      EXPECT_EQ(TrimNewUserFile(console, saves) + packed.cut, trimmed) << all.size();
      EXPECT_EQ(tape.str(), c.said) << all.size();
      EXPECT_EQ(ReadFileBytes(kNewUserFile.text()), BatchBytes(all)) << all.size();
      saves.Commit();
      EXPECT_EQ(ReadFileBytes(kNewUserFile.text()), BatchBytes(kept)) << all.size();
    }
  }
}

TEST_F(TrimTest, PackRunsTheFilesInTheGeneratorsOrder) {
  WriteBatch(kPrintQueueLower.text(), {Batch("A"), Batch("B", "d"), Batch("C")});
  WriteBatch(kNewUserFileLower.text(), {Batch("X", "D"), Batch("Y", " ")});
  std::ostringstream tape;
  BulletinConsole console(tape, false);
  {
    ChangingLock lock(testing::ContextHere());
    SaveGroup saves(lock);
    PackBatchFiles(console, saves);
    saves.Commit();
  }
  std::string expected;
  for (std::string name :
       {"QLBULL-A.DAT", "QLBULL-B.DAT", "QLPRINT.DAT", "QLPHONE.DAT", "NEWUSER.DAT"})
    expected += "Sorting " + name + "\nPacking...\n";
  EXPECT_EQ(tape.str(), expected);
  EXPECT_EQ(ReadFileBytes(kPrintQueueLower.text()), BatchBytes({Batch("A"), Batch("C")}));
  EXPECT_EQ(ReadFileBytes(kNewUserFileLower.text()), BatchBytes({Batch("Y", " ")}));
  for (std::string_view name : {kBulletinListA.text(), kBulletinListB.text(), kPhoneBook.text()})
    EXPECT_EQ(std::filesystem::file_size(name), 0u) << name;
  EXPECT_FALSE(std::filesystem::exists("tempfile.tmp"));
}

}  // namespace
}  // namespace quillet::testing
