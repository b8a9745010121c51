#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/user_copy.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST(UserCopyCommand, SpelledAsEachProgramSpellsIt) {
  EXPECT_EQ(UserCopyCommand("copy", "C:\\VBBS"), "copy C:\\VBBS\\userfile.dat qletdata.dat");
  EXPECT_EQ(UserCopyCommand("Copy", "D:\\BBS\\DATA"), "Copy D:\\BBS\\DATA\\userfile.dat qletdata.dat");
}

class UserCopy : public InTempDir {
 protected:
  void TearDown() override { ::unsetenv("QUILLET_DRIVE_B"); }
};

TEST_F(UserCopy, CopiesTheUserFileWholeFromADriveDirectory) {
  fs::create_directories("bbs/Data");
  std::string users(1048 * 3 + 10, '\x01');
  WriteFileBytes("bbs/Data/USERFILE.DAT", users);
  ::setenv("QUILLET_DRIVE_B", (fs::current_path() / "bbs").c_str(), 1);
  UserCopyOutcome out = CopyUserFile("B:\\DATA");
  EXPECT_TRUE(out.copied);
  EXPECT_EQ(out.message, "        1 file(s) copied");
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), users);
}

TEST_F(UserCopy, FailureLeavesThePreviousCopy) {
  WriteFileBytes("qletdata.dat", "previous night");
  fs::create_directory("empty");
  struct Case {
    std::string dir;
    std::string message;
  } cases[] = {
      {"empty", "File not found - USERFILE.DAT"},
      {"nowhere\\data", "Path not found"},
      {"B:\\DATA", "Path not found"},  // drive not mapped
      // A directory name is only ever a name: nothing in it runs.
      {"empty; touch pwned #", "Path not found"},
  };
  for (const auto& c : cases) {
    UserCopyOutcome out = CopyUserFile(c.dir);
    EXPECT_FALSE(out.copied) << c.dir;
    EXPECT_EQ(out.message, c.message) << c.dir;
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), "previous night");
  }
  EXPECT_FALSE(fs::exists("pwned"));
  // Nothing but the copy and the directory is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace quillet
