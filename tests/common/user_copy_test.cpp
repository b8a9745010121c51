#include "common/formats/user_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/files/work_lock.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST(UserCopyCommand, SpelledAsEachProgramSpellsIt) {
  EXPECT_EQ(UserCopyCommand("copy", DosName("C:\\VBBS")),
            "copy C:\\VBBS\\userfile.dat qletdata.dat");
  EXPECT_EQ(UserCopyCommand("Copy", DosName("D:\\BBS\\DATA")),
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
  UserCopyOutcome out = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("B:\\DATA"));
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
    UserCopyOutcome out = CopyUserFile(ChangingLock(testing::ContextHere()), DosName(c.dir));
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
    UserCopyOutcome out = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"));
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
    ASSERT_TRUE(CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs")).copied);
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
    UserCopyOutcome out = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"));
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
      UserCopyOutcome out = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"));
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
  ASSERT_TRUE(CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs")).copied);
  std::string expected = users_ + std::string(size - users_.size(), '\0');
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), expected);
}

TEST_F(UserCopy, AMissingUserFileSaysWhetherAnEarlierCopyIsThere) {
  fs::create_directory("bbs");
  UserCopyOutcome none = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"));
  EXPECT_FALSE(none.copied);
  EXPECT_FALSE(none.previousCopy);
  EXPECT_EQ(none.error, 53);
  EXPECT_FALSE(fs::exists("qletdata.dat"));
  WriteFileBytes("qletdata.dat", "previous night");
  UserCopyOutcome kept = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"));
  EXPECT_FALSE(kept.copied);
  EXPECT_TRUE(kept.previousCopy);
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), "previous night");
}

// A BBS that writes its user file while it is copied, through the copy's
// seam: `change` runs between the two looks at the user file of each try.
class UserCopyWhileWritten : public UserCopy {
 protected:
  void SetUp() override {
    fs::create_directory("bbs");
    WriteFileBytes("bbs/USERFILE.DAT", std::string(1048 * 2, 'A'));
    WriteFileBytes("qletdata.dat", "last night");
  }
  UserCopyTiming Timing(std::function<void(int)> change) {
    UserCopyTiming timing;
    timing.sleep = [this](std::chrono::milliseconds wait) { waits.push_back(wait.count()); };
    timing.betweenStats = [this, change] { change(++tries); };
    return timing;
  }
  int tries = 0;
  std::vector<long> waits;
};

// The user file one record longer, or with the same bytes and a new time.
void AddRecord() {
  std::ofstream("bbs/USERFILE.DAT", std::ios::binary | std::ios::app) << std::string(1048, 'N');
}
void NewTime() {
  struct stat st {};
  ASSERT_EQ(::stat("bbs/USERFILE.DAT", &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, "bbs/USERFILE.DAT", times, 0), 0);
}

TEST_F(UserCopyWhileWritten, ACopyIsMadeAgainUntilTheUserFileHoldsStill) {
  struct Case {
    const char* what;
    void (*change)();
    int changingTries;
  } cases[] = {
      {"a record added", AddRecord, 1},
      {"records added on four tries", AddRecord, 4},
      {"a new modification time", NewTime, 2},
      {"new on five tries of six", NewTime, 5},
  };
  for (const Case& c : cases) {
    SetUp();
    tries = 0;
    waits.clear();
    UserCopyOutcome out = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"),
                                       kUserCopyFile, Timing([&](int attempt) {
                                         if (attempt <= c.changingTries) c.change();
                                       }));
    EXPECT_TRUE(out.copied) << c.what;
    EXPECT_EQ(out.copies, c.changingTries + 1) << c.what;
    EXPECT_EQ(waits, std::vector<long>(static_cast<std::size_t>(c.changingTries), 400)) << c.what;
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), ReadFileBytes("bbs/USERFILE.DAT")) << c.what;
  }
}

TEST_F(UserCopyWhileWritten, AUserFileThatNeverHoldsStillLeavesNoCopy) {
  try {
    CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"), kUserCopyFile,
                 Timing([](int) { AddRecord(); }));
    ADD_FAILURE() << "the copy held";
  } catch (const UserFileKeptChanging& e) {
    EXPECT_STREQ(e.what(), "the user file kept changing while it was copied: bbs\\userfile.dat");
  }
  EXPECT_EQ(tries, 6);
  EXPECT_EQ(waits, std::vector<long>(5, 400));  // two seconds in all
  EXPECT_FALSE(fs::exists("qletdata.dat"));
}

TEST_F(UserCopyWhileWritten, AShortCopyIsConfirmedByCopiesASecondApart) {
  struct Case {
    std::vector<int> records;  // the user file at each confirming copy; -1: gone
    bool confirmed;
    std::int64_t recordsLeft;
  } cases[] = {
      {{2, 2, 2}, true, 2}, {{2, 3, 2}, false, 2}, {{3, 2, 2}, false, 2},
      {{2, 5}, false, 5},   {{6}, false, 6},       {{2, -1}, false, 2},
  };
  for (const Case& c : cases) {
    WriteFileBytes("bbs/USERFILE.DAT", std::string(1048 * 2, 'A'));
    ASSERT_TRUE(CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs")).copied);
    std::size_t next = 0;
    UserCopyTiming timing;
    timing.sleep = [&](std::chrono::milliseconds wait) {
      EXPECT_EQ(wait.count(), 1000);
      const int records = c.records.at(next++);
      if (records < 0)
        fs::remove("bbs/USERFILE.DAT");
      else
        WriteFileBytes("bbs/USERFILE.DAT",
                       std::string(1048 * static_cast<std::size_t>(records), 'B'));
    };
    ShortCopyCheck check = ConfirmShortCopy(ChangingLock(testing::ContextHere()), DosName("bbs"), 5,
                                            kUserCopyFile, timing);
    EXPECT_EQ(check.confirmed, c.confirmed) << c.records.size() << " " << c.records[0];
    EXPECT_EQ(check.records, c.recordsLeft) << c.records.size();
    EXPECT_EQ(check.copies, static_cast<int>(c.records.size()));
  }
}

// A user record whose handle and name are all `c`: its fingerprint is 80 of them.
std::string RecordOf(char c) { return std::string(80, c) + std::string(968, 'x'); }
std::string PrintOf(int record, char c) {
  return std::string{static_cast<char>(record), '\0'} + std::string(80, c);
}
// qlfinger.dat with these records, going with a count of 0 (no control.dat).
std::string Kept(const std::string& records) { return std::string(2, '\0') + records; }

TEST_F(UserCopyWhileWritten, ACopyKeepsTheHandleAndNameOfEachUserItLosesBeforeItCutsThem) {
  const std::string before = RecordOf('a') + RecordOf('b') + RecordOf('c') + RecordOf('d');
  struct Case {
    const char* what;
    std::string userFile;
    std::string prints;  // qlfinger.dat after the copy; "-": none made
  } cases[] = {
      {"two users fewer", RecordOf('A') + RecordOf('B'), Kept(PrintOf(3, 'c') + PrintOf(4, 'd'))},
      // The third record, part-written, is lost too: its bytes were read first.
      {"a part of a record past the second", RecordOf('A') + RecordOf('B') + std::string(100, 'C'),
       Kept(PrintOf(3, 'c') + PrintOf(4, 'd'))},
      {"as long as before", RecordOf('A') + RecordOf('B') + RecordOf('C') + RecordOf('D'), "-"},
      {"longer", before + RecordOf('E'), "-"},
  };
  for (const Case& c : cases) {
    fs::remove("qlfinger.dat");
    WriteFileBytes("qletdata.dat", before);
    WriteFileBytes("bbs/USERFILE.DAT", c.userFile);
    ASSERT_TRUE(CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs")).copied)
        << c.what;
    EXPECT_EQ(ReadFileBytes("qletdata.dat"), c.userFile) << c.what;
    EXPECT_EQ(fs::exists("qlfinger.dat") ? ReadFileBytes("qlfinger.dat") : "-", c.prints) << c.what;
  }

  // Added to those kept before, a later one of the same record in its place.
  WriteFileBytes("qlfinger.dat", Kept(PrintOf(2, 'z') + PrintOf(9, 'q')));
  WriteFileBytes("qletdata.dat", before);
  WriteFileBytes("bbs/USERFILE.DAT", RecordOf('A'));
  ASSERT_TRUE(CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs")).copied);
  EXPECT_EQ(ReadFileBytes("qlfinger.dat"),
            Kept(PrintOf(2, 'b') + PrintOf(3, 'c') + PrintOf(4, 'd') + PrintOf(9, 'q')));

  // Where they cannot be kept, the earlier copy is not touched.
  fs::remove("qlfinger.dat");
  fs::create_directory("qlfinger.dat");
  WriteFileBytes("qletdata.dat", before);
  const UserCopyOutcome failed = CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"));
  EXPECT_FALSE(failed.copied);
  EXPECT_TRUE(failed.previousCopy);
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), before);
  fs::remove("qlfinger.dat");

  // A copy that goes (the user file never held still) leaves its users kept.
  WriteFileBytes("qletdata.dat", before);
  WriteFileBytes("bbs/USERFILE.DAT", before);
  EXPECT_THROW(CopyUserFile(ChangingLock(testing::ContextHere()), DosName("bbs"), kUserCopyFile,
                            Timing([](int) { NewTime(); })),
               UserFileKeptChanging);
  EXPECT_FALSE(fs::exists("qletdata.dat"));
  EXPECT_EQ(ReadFileBytes("qlfinger.dat"),
            Kept(PrintOf(1, 'a') + PrintOf(2, 'b') + PrintOf(3, 'c') + PrintOf(4, 'd')));
}

}  // namespace
}  // namespace quillet
