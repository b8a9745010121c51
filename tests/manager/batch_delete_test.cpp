// Delete Batch: each key empties its file, the others stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "manager/screens.h"
#include "tests/manager/batch_steps.h"
#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

// The five files as the setup utility names them on disk.
const std::vector<std::string_view> kOnDisk = {kBulletinListALower.text(),
                                               kBulletinListBLower.text(), kPhoneBookLower.text(),
                                               kPrintQueueLower.text(), kNewUserFileLower.text()};

// Name and size of every file in the directory.
std::map<std::string, std::uintmax_t> Listing() {
  std::map<std::string, std::uintmax_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    out[entry.path().filename().string()] = entry.file_size();
  out.erase("quillet.lck");  // the working-directory lock, no batch file
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class BatchDeleteTest : public ManagerTest {
 protected:
  void WriteAllFive() {
    for (std::size_t i = 0; i < kOnDisk.size(); ++i) {
      std::vector<BatchRecord> records;
      for (std::size_t k = 0; k <= i; ++k)
        records.push_back(MakeBatchRecord(SampleUser("Name", "Handle" + std::to_string(k)), 1));
      WriteBatchFile(kOnDisk[i], records);
    }
  }
};

struct DeleteCase {
  std::string keys;  // ignored keys first, then the choice
  std::string file;  // as the screen names it
};

TEST_F(BatchDeleteTest, EachKeyEmptiesItsOwnFileOnly) {
  // "P" is the phone book here and "L" the print queue; "N" is taken
  // although the select line does not list it; lower case acts as upper.
  const DeleteCase cases[] = {
      {"a", "QLBULL-A.DAT"}, {"xB", "QLBULL-B.DAT"}, {"p", "QLPHONE.DAT"},
      {"L", "QLPRINT.DAT"},  {"n", "NEWUSER.DAT"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.file);
    WriteAllFive();
    const auto before = Listing();
    console.pauses.clear();
    manager.PurgePending = PurgeFlag::kYes;
    KeySteps steps(console, {c.keys});

    BatchDeletion(manager);

    EXPECT_EQ(manager.CurrentBatchFile, c.file);
    EXPECT_EQ(manager.PurgePending, PurgeFlag::kYes);
    // The chosen file is there with length 0, whatever its letter case; the
    // others are as they were.
    auto after = Listing();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, size] : after) {
      if (Lower(name) == Lower(c.file))
        EXPECT_EQ(size, 0u) << name;
      else
        EXPECT_EQ(size, before.at(name)) << name;
    }
    // The message during the two-second pause.
    ASSERT_EQ(console.pauses.size(), 1u);
    const Screen& shown = console.pauses[0];
    EXPECT_EQ(ShownRowTrimmed(shown, 21),
              std::string(24, ' ') + c.file + " Sucessfully Deleted...");
    EXPECT_EQ(ColourRuns(shown, 21, 25, 24 + static_cast<int>(c.file.size()) + 23),
              "25-" + std::to_string(24 + c.file.size() + 23) + ":14/0");
  }
}

TEST_F(BatchDeleteTest, ShowsChoiceAndWipesItOnReturn) {
  console.WriteAt(20, 33, kWhite, kBlack, "Select 1-5 [2]:");
  KeySteps steps(console, {"A"});

  BatchDeletion(manager);

  const Screen& asked = steps.shown.at(0);
  EXPECT_EQ(ShownRowTrimmed(asked, 20), "");
  EXPECT_EQ(ShownRowTrimmed(asked, 21),
            "  Delete ([A]Bulletin-A,[B]Bulletin-B,[P]hone-List,[L]Print,[N]ew-User,[Q]uit)");
  EXPECT_EQ(ColourRuns(asked, 21, 3, 78),
            "3-11:15/0 12:14/0 13-25:15/0 26:14/0 27-39:15/0 40:14/0 41-52:15/0 53:14/0 "
            "54-61:15/0 62:14/0 63-72:15/0 73:14/0 74-78:15/0");
  EXPECT_EQ(ShownRowTrimmed(asked, 23), std::string(28, ' ') + "Select A,B,L,P,Q [|]:");

  for (int row = 20; row <= 23; ++row) EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
  EXPECT_EQ(std::filesystem::file_size(ResolveDosPath(testing::ContextHere(), kBulletinListA)), 0u);
}

TEST_F(BatchDeleteTest, MissingFileIsCreatedEmptyAndReported) {
  KeySteps steps(console, {"b"});
  BatchDeletion(manager);
  ASSERT_TRUE(DosFileExists(testing::ContextHere(), kBulletinListB));
  EXPECT_EQ(std::filesystem::file_size(ResolveDosPath(testing::ContextHere(), kBulletinListB)), 0u);
  ASSERT_EQ(console.pauses.size(), 1u);
  EXPECT_EQ(ShownRowTrimmed(console.pauses[0], 21),
            std::string(24, ' ') + "QLBULL-B.DAT Sucessfully Deleted...");
}

TEST_F(BatchDeleteTest, FileThatCannotBeOpenedGoesToTheCallerNamed) {
  // A directory by the file's name cannot be opened as a batch file.
  std::filesystem::create_directory(kPhoneBookLower.text());
  WriteFileBytes("qlphone.dat/keep", "x");
  KeySteps steps(console, {"P"});
  EXPECT_THROW(BatchDeletion(manager), DosError);
  EXPECT_EQ(manager.CurrentBatchFile, "QLPHONE.DAT");
  EXPECT_EQ(ReadFileBytes("qlphone.dat/keep"), "x");
}

TEST_F(BatchDeleteTest, QuitChangesNoFileAndShowsNoMessage) {
  WriteAllFive();
  const auto before = Listing();
  KeySteps steps(console, {"q"});
  BatchDeletion(manager);
  EXPECT_EQ(Listing(), before);
  EXPECT_TRUE(console.pauses.empty());
  EXPECT_EQ(manager.CurrentBatchFile, "");
}

}  // namespace
}  // namespace quillet::testing
