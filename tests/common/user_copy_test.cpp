#include "common/formats/user_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/files/work_lock.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST(UserCopyCommand, SpelledAsEachProgramSpellsIt) {
  EXPECT_EQ(UserCopyCommand("copy", "C:\\VBBS"), "copy C:\\VBBS\\userfile.dat qletdata.dat");
  EXPECT_EQ(UserCopyCommand("Copy", "D:\\BBS\\DATA"),
            "Copy D:\\BBS\\DATA\\userfile.dat qletdata.dat");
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
  UserCopyOutcome out = CopyUserFile(WorkLock(), "B:\\DATA");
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
    UserCopyOutcome out = CopyUserFile(WorkLock(), c.dir);
    EXPECT_FALSE(out.copied) << c.dir;
    EXPECT_EQ(out.message, c.message) << c.dir;
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), "previous night");
  }
  EXPECT_FALSE(fs::exists("pwned"));
  // Nothing but the copy, the directory and the lock's file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

mode_t ModeOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path, &st), 0) << path;
  return st.st_mode & 07777;
}

ino_t InodeOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path, &st), 0) << path;
  return st.st_ino;
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

class UserCopyModes : public UserCopy {
 protected:
  void SetUp() override {
    fs::create_directory("bbs");
    WriteFileBytes("bbs/USERFILE.DAT", users_);
  }
  const std::string users_ = std::string(1048 * 2, 'U');
};

// The copy holds the callers' names, addresses and phone numbers: it is never
// readable by more accounts than the BBS's own file, whatever the umask, and
// it never passes through a wider mode on its way.
TEST_F(UserCopyModes, TakesThePermissionBitsOfTheUserFile) {
  struct Case {
    mode_t source;
    mode_t mask;
    std::optional<mode_t> previous;  // mode of an earlier copy, if any
  } cases[] = {
      {0600, 022, std::nullopt}, {0600, 022, 0644}, {0640, 077, std::nullopt},
      {0640, 077, 0666},         {0644, 0, 0600},   {0400, 022, 0644},
  };
  for (const Case& c : cases) {
    fs::remove("qletdata.dat");
    if (c.previous) {
      WriteFileBytes("qletdata.dat", "an older, longer copy of the user file " + users_);
      ASSERT_EQ(::chmod("qletdata.dat", *c.previous), 0);
    }
    ASSERT_EQ(::chmod("bbs/USERFILE.DAT", c.source), 0);
    Umask mask(c.mask);
    UserCopyOutcome out = CopyUserFile(WorkLock(), "bbs");
    EXPECT_TRUE(out.copied) << out.message;
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), users_);
    EXPECT_EQ(ModeOf("qletdata.dat"), c.source)
        << std::oct << "source " << c.source << " umask " << c.mask;
  }
  // bbs, the copy and the lock's file.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

// The copy of every night after the first reuses the copy it finds: it is
// overwritten where it stands and cut to the new length.
TEST_F(UserCopyModes, AnEarlierCopyIsOverwrittenWhereItStands) {
  for (std::string previous : {std::string(1048 * 5, 'o'), std::string(10, 'o'), std::string()}) {
    WriteFileBytes("qletdata.dat", previous);
    const ino_t before = InodeOf("qletdata.dat");
    ASSERT_TRUE(CopyUserFile(WorkLock(), "bbs").copied);
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), users_);
    EXPECT_EQ(InodeOf("qletdata.dat"), before) << previous.size();
  }
}

// What stands at qletdata.dat is never written through: a second name of
// another file, a symbolic link, a FIFO are replaced by a copy of their own.
TEST_F(UserCopyModes, NothingIsWrittenThroughWhatStandsAtTheCopysName) {
  WriteFileBytes("elsewhere", "not the copy's to change");
  struct Case {
    const char* what;
    void (*plant)();
  } cases[] = {
      {"hard link", [] { ASSERT_EQ(::link("elsewhere", "qletdata.dat"), 0); }},
      {"symbolic link", [] { ASSERT_EQ(::symlink("elsewhere", "qletdata.dat"), 0); }},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("qletdata.dat", 0600), 0); }},
  };
  for (const Case& c : cases) {
    fs::remove("qletdata.dat");
    c.plant();
    UserCopyOutcome out = CopyUserFile(WorkLock(), "bbs");
    EXPECT_TRUE(out.copied) << c.what << ": " << out.message;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("qletdata.dat"))) << c.what;
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), users_) << c.what;
    EXPECT_EQ(ReadFileBytes("elsewhere"), "not the copy's to change") << c.what;
  }
  // bbs, the copy, elsewhere and the lock's file.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 4);
}

// A user file that is no regular file is refused at once, without reading it
// or waiting on it, and the earlier copy stays.
TEST_F(UserCopyModes, AUserFileThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* what;
    void (*plant)();
  } cases[] = {
      {"symbolic link to /dev/zero",
       [] { ASSERT_EQ(::symlink("/dev/zero", "bbs/USERFILE.DAT"), 0); }},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("bbs/USERFILE.DAT", 0600), 0); }},
      {"directory", [] { fs::create_directory("bbs/USERFILE.DAT"); }},
  };
  for (bool previous : {true, false}) {
    for (const Case& c : cases) {
      fs::remove_all("bbs/USERFILE.DAT");
      fs::remove("qletdata.dat");
      if (previous) WriteFileBytes("qletdata.dat", "previous night");
      c.plant();
      UserCopyOutcome out = CopyUserFile(WorkLock(), "bbs");
      EXPECT_FALSE(out.copied) << c.what;
      EXPECT_EQ(out.previousCopy, previous) << c.what;
      EXPECT_EQ(out.error, 75) << c.what;
      EXPECT_EQ(out.message, "Path/File access error - USERFILE.DAT is not a regular file")
          << c.what;
      EXPECT_EQ(fs::exists("qletdata.dat"), previous) << c.what;
      if (previous) {
        EXPECT_EQ(ReadFileBytes("qletdata.dat"), "previous night") << c.what;
      }
      // bbs and the lock's file, and the copy when there was one.
      EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()),
                previous ? 3 : 2);
    }
  }
}

// A sparse user file is copied by its size: bounded, its holes read as zeros.
TEST_F(UserCopyModes, ASparseUserFileIsCopiedByItsSize) {
  const std::size_t size = 1048 * 4096;
  fs::resize_file("bbs/USERFILE.DAT", size);
  ASSERT_TRUE(CopyUserFile(WorkLock(), "bbs").copied);
  std::string expected = users_ + std::string(size - users_.size(), '\0');
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), expected);
}

TEST_F(UserCopy, AMissingUserFileSaysWhetherAnEarlierCopyIsThere) {
  fs::create_directory("bbs");
  UserCopyOutcome none = CopyUserFile(WorkLock(), "bbs");
  EXPECT_FALSE(none.copied);
  EXPECT_FALSE(none.previousCopy);
  EXPECT_EQ(none.error, 53);
  EXPECT_FALSE(fs::exists("qletdata.dat"));
  WriteFileBytes("qletdata.dat", "previous night");
  UserCopyOutcome kept = CopyUserFile(WorkLock(), "bbs");
  EXPECT_FALSE(kept.copied);
  EXPECT_TRUE(kept.previousCopy);
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), "previous night");
}

}  // namespace
}  // namespace quillet
