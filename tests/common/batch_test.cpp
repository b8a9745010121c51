#include "common/formats/batch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/work_lock.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;

// One pack as the manager makes it, under a lock taken for it alone.
std::int64_t Pack(const DosName& dosName, const std::function<void()>& beforeReplace = {}) {
  ChangingLock lock(testing::ContextHere());
  return PackOneBatchFile(lock, dosName, beforeReplace);
}
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Names in `dir` that are scratch files.
std::vector<std::string> ScratchIn(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(".quillet-scratch.")) found.push_back(name);
  }
  return found;
}

BatchRecord Numbered(int n, std::string_view mark) {
  BatchRecord r;
  r.Name.Assign("User " + std::to_string(n));
  r.Handle.Assign("H" + std::to_string(n));
  r.Security = static_cast<std::int16_t>(n);
  r.Mark.Assign(mark);
  r.UserNumber.Assign(" " + std::to_string(n));
  return r;
}

std::string Bytes207(const BatchRecord& r) {
  Bytes b = r.Encode();
  return std::string(b.begin(), b.end());
}

// A batch file of the given marks, and the bytes a pack must leave of it.
struct Fixture {
  std::string original;
  std::string packed;
};

Fixture MakeBatchBytes(const std::vector<std::string>& marks) {
  Fixture f;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    std::string rec = Bytes207(Numbered(static_cast<int>(i + 1), marks[i]));
    f.original += rec;
    if (marks[i] != "D" && marks[i] != "d") f.packed += rec;
  }
  return f;
}

class BatchFiles : public InTempDir {};

TEST_F(BatchFiles, CountReadWriteAppendMark) {
  EXPECT_EQ(BatchRecordCount(testing::ContextHere(), kPrintQueue), 0);  // created empty
  EXPECT_TRUE(fs::exists(kPrintQueue.text()));
  BatchFile f(testing::ContextHere(), kPrintQueueLower);
  f.Append(testing::LockHere(), Numbered(1, "P"));
  f.Append(testing::LockHere(), Numbered(2, "P"));
  EXPECT_EQ(f.Count(), 2);
  f.Mark(testing::LockHere(), 2, "D");
  EXPECT_EQ(f.Read(2).Mark.View(), "D");
  EXPECT_EQ(f.Read(2).Name, Numbered(2, "P").Name);
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()),
            Bytes207(Numbered(1, "P")) + Bytes207(Numbered(2, "D")));
  EXPECT_EQ(f.Read(3), BatchRecord::Decode(Bytes(207, 0)));  // past the end: zero bytes
}

TEST_F(BatchFiles, PackKeepsEverythingButD) {
  struct Case {
    std::vector<std::string> marks;
  } cases[] = {
      {{"P", "D", "P"}},                 // records 1 and 3 become 1 and 2
      {{"d", "P", " ", "X", "p", "D"}},  // small d goes; blank and other letters stay
      {{"D", "D"}},                      // all gone: an empty file stays
      {{}},
  };
  for (const auto& c : cases) {
    Fixture f = MakeBatchBytes(c.marks);
    WriteFileBytes(kPhoneBook.text(), f.original);
    int calls = 0;
    Pack(kPhoneBookLower, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ReadFileBytes(kPhoneBook.text()), f.packed);
    EXPECT_TRUE(ScratchIn(".").empty());
  }
}

TEST_F(BatchFiles, PartialTrailingRecordIsNotCarriedOver) {
  Fixture f = MakeBatchBytes({"P", "P", "P", "P"});
  WriteFileBytes(kNewUserFile.text(), f.original + std::string(100, 'x'));
  EXPECT_EQ(BatchRecordCount(testing::ContextHere(), DosName("Newuser.Dat")), 4);
  Pack(kNewUserFile);
  EXPECT_EQ(ReadFileBytes(kNewUserFile.text()), f.original);
}

TEST_F(BatchFiles, PackingFiveMissingFilesLeavesFiveEmptyFiles) {
  const std::string_view names[] = {kPrintQueue.text(), kPhoneBook.text(), kBulletinListA.text(),
                                    kBulletinListB.text(), kNewUserFile.text()};
  for (std::string_view n : names) Pack(DosName(n));
  for (std::string_view n : names) EXPECT_EQ(ReadFileBytes(n), "") << n;
  // The five, and the working-directory lock.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 6);
  EXPECT_TRUE(fs::exists("quillet.lck"));
}

TEST_F(BatchFiles, SecondPackChangesNothing) {
  Fixture f = MakeBatchBytes({"P", "D", "P", "P", "d"});
  WriteFileBytes(kBulletinListA.text(), f.original);
  Pack(kBulletinListA);
  auto inode = fs::hard_link_count(kBulletinListA.text());
  struct stat before {};
  ::stat(fs::path(kBulletinListA.text()).c_str(), &before);
  Pack(kBulletinListALower);
  struct stat after {};
  ::stat(fs::path(kBulletinListA.text()).c_str(), &after);
  EXPECT_EQ(ReadFileBytes(kBulletinListA.text()), f.packed);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten
  EXPECT_EQ(inode, 1u);
}

TEST_F(BatchFiles, StrayAndLeftoverScratchNeverCount) {
  Fixture f = MakeBatchBytes({"P", "D", "P"});
  const std::string stray = Bytes207(Numbered(99, "P")) + Bytes207(Numbered(98, "P")) + "tail";
  // Past the kernel's largest pid: as a killed run's, no live process has it.
  long dead = 4194304;
  std::ifstream("/proc/sys/kernel/pid_max") >> dead;
  ++dead;
  const std::string leftover = ".quillet-scratch." + std::to_string(dead) + ".1.QLPRINT.DAT";
  WriteFileBytes(kPrintQueue.text(), f.original);
  // The old fixed scratch name, a link there, and a killed run's scratch.
  WriteFileBytes("tempfile.tmp", stray);
  WriteFileBytes("elsewhere", "keep");
  fs::create_symlink("elsewhere", "TEMPFILE.TMP");
  WriteFileBytes(leftover, stray);
  Pack(kPrintQueue);
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), f.packed);
  EXPECT_EQ(ReadFileBytes("tempfile.tmp"), stray);
  EXPECT_EQ(ReadFileBytes("elsewhere"), "keep");
  EXPECT_TRUE(fs::is_symlink("TEMPFILE.TMP"));
  EXPECT_EQ(ScratchIn("."), std::vector<std::string>{});  // the dead run's went
}

TEST_F(BatchFiles, PackKeepsOwnerAndModeOfTheBatchFile) {
  Fixture f = MakeBatchBytes({"D", "P"});
  WriteFileBytes(kPrintQueue.text(), f.original);
  ASSERT_EQ(::chmod(fs::path(kPrintQueue.text()).c_str(), 0660), 0);
  struct stat before {};
  ASSERT_EQ(::stat(fs::path(kPrintQueue.text()).c_str(), &before), 0);
  mode_t old = ::umask(077);
  Pack(kPrintQueue);
  ::umask(old);
  struct stat after {};
  ASSERT_EQ(::stat(fs::path(kPrintQueue.text()).c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), f.packed);
}

// A file the pack would not change is left exactly as it is: not rewritten,
// no scratch file made (a leftover one is not touched either).
TEST_F(BatchFiles, AFileWithNothingToDropIsLeftAsItIs) {
  Fixture f = MakeBatchBytes({"P", " ", "X", "P"});
  for (std::string bytes : {f.original, std::string()}) {
    WriteFileBytes(kPrintQueue.text(), bytes);
    WriteFileBytes("tempfile.tmp", "junk");
    struct stat before {};
    ASSERT_EQ(::stat(fs::path(kPrintQueue.text()).c_str(), &before), 0);
    bool scratchSeen = true;
    Pack(kPrintQueue, [&] { scratchSeen = !ScratchIn(".").empty(); });
    struct stat after {};
    ASSERT_EQ(::stat(fs::path(kPrintQueue.text()).c_str(), &after), 0);
    EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), bytes);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(scratchSeen);
    EXPECT_EQ(ReadFileBytes("tempfile.tmp"), "junk");
  }
}

TEST_F(BatchFiles, ScratchFileLiesBesideTheBatchFile) {
  fs::create_directory("Sub");
  Fixture f = MakeBatchBytes({"D", "P"});
  WriteFileBytes("Sub/qlprint.dat", f.original);
  Pack(DosName("SUB\\QLPRINT.DAT"), [] {
    EXPECT_EQ(ScratchIn("Sub").size(), 1u);
    EXPECT_TRUE(ScratchIn(".").empty());
  });
  EXPECT_EQ(ReadFileBytes("Sub/qlprint.dat"), f.packed);
  EXPECT_TRUE(ScratchIn("Sub").empty());
}

TEST_F(BatchFiles, DiskFullDuringThePackKeepsTheBatchFile) {
  std::vector<std::string> marks(600, "P");
  marks[0] = "D";
  Fixture f = MakeBatchBytes(marks);
  WriteFileBytes(kPrintQueue.text(), f.original);
  // A file-size limit makes the scratch writes fail as a full disk would.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 50000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const int number = testing::ErrorOf([] { Pack(kPrintQueue); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(number, kDiskFull);
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), f.original);
  EXPECT_TRUE(ScratchIn(".").empty());
}

// ---- A pack killed at many points never loses a record. ----

// When the test program is started with this variable set, it packs
// QLPRINT.DAT in that directory and ends, before any test runs: this is the
// process that the interruption test kills.
constexpr const char* kChildDirVariable = "QUILLET_PACK_CHILD_DIR";

[[maybe_unused]] const bool kPackChild = [] {
  const char* dir = std::getenv(kChildDirVariable);
  if (dir == nullptr) return false;
  try {
    // By its full name, so strace can follow every call on the two files.
    Pack(DosName(std::string(dir) + "/QLPRINT.DAT"));
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(0);
}();

bool StraceWorks() { return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// How many calls of `syscall` a run of `command` makes.
int CountCalls(const std::string& env, const std::string& self, const std::string& syscall) {
  const std::string log = (fs::current_path() / "strace.log").string();
  std::string command = env + " strace -f -qq -o '" + log + "' -e trace=" + syscall + " '" + self +
                        "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return 0;
  std::string text = ReadFileBytes(log);
  fs::remove(log);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(BatchFiles, PackKilledAtEveryCallLosesNoRecord) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  std::vector<std::string> marks;
  for (int i = 0; i < 3000; ++i) marks.push_back(i % 3 == 1 ? "D" : "P");
  Fixture f = MakeBatchBytes(marks);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string env = std::string(kChildDirVariable) + "='" + fs::current_path().string() + "'";
  int points = 0;
  int leftScratch = 0;
  for (const char* syscall :
       {"openat", "flock", "pwrite64", "fchmod", "fsync", "close", "renameat"}) {
    WriteFileBytes(kPrintQueue.text(), f.original);
    const int calls = CountCalls(env, self, syscall);
    EXPECT_GT(calls, 0) << syscall;
    for (int k = 1; k <= calls; ++k, ++points) {
      WriteFileBytes(kPrintQueue.text(), f.original);
      std::string command = env + " strace -f -qq -o /dev/null -e trace=" + syscall +
                            " -e inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(k) +
                            " '" + self + "' >/dev/null 2>&1";
      EXPECT_NE(std::system(command.c_str()), 0) << syscall << " #" << k << ": not killed";
      std::string after = ReadFileBytes(kPrintQueue.text());
      EXPECT_TRUE(after == f.original || after == f.packed)
          << syscall << " #" << k << ": " << after.size() << " bytes";
      leftScratch += !ScratchIn(".").empty();
      // The next pack completes and clears what the killed one left.
      Pack(kPrintQueue);
      EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), f.packed) << syscall << " #" << k;
      EXPECT_TRUE(ScratchIn(".").empty()) << syscall << " #" << k;
    }
  }
  EXPECT_GT(points, 10);
  EXPECT_GT(leftScratch, 3);  // the next pack really had leftovers to clear
}

}  // namespace
}  // namespace quillet
