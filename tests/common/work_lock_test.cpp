#include "common/files/work_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/scratch_file.h"
#include "common/files/syscalls.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::HoldLockInChild;
using testing::InTempDir;
using testing::KillChild;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// A pid no process can have (past the kernel's largest), as a killed run's
// looks once the pid is free: a just-ended child's pid might be reused by a
// busy machine before the check.
long DeadPid() {
  long max = 4194304;
  std::ifstream("/proc/sys/kernel/pid_max") >> max;
  return max + 1;
}

class WorkLockTest : public InTempDir {
 protected:
  void TearDown() override { ::unsetenv("QUILLET_LOCK_WAIT"); }
  std::vector<std::string> waits;
  int waitEnds = 0;
  RunContext context = testing::TestRunContext(
      "qltest",
      {[this](std::string_view h) { waits.emplace_back(h); }, [this] { ++waitEnds; }, {}});
};

TEST_F(WorkLockTest, HolderNamesItselfAndNestedGuardsShareOneLock) {
  {
    ChangingLock outer(context);
    EXPECT_TRUE(WorkLockHeld());
    // One blank-padded line of 32 bytes, written over the last holder's.
    std::string line = "qltest " + std::to_string(::getpid());
    EXPECT_EQ(ReadFileBytes("quillet.lck"), line + std::string(31 - line.size(), ' ') + "\n");
    {
      ChangingLock inner(context);  // would deadlock if it took a second flock
    }
    EXPECT_TRUE(WorkLockHeld());
    // Another descriptor (another run) cannot have it now.
    int fd = ::open("quillet.lck", O_RDWR);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }
  EXPECT_FALSE(WorkLockHeld());
  // Blanked at release: no name is left of a run that holds nothing.
  EXPECT_EQ(ReadFileBytes("quillet.lck"), std::string(31, ' ') + "\n");
  int fd = ::open("quillet.lck", O_RDWR);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  EXPECT_TRUE(waits.empty());
}

TEST_F(WorkLockTest, AChangingLockInsideAReadingOneIsAFaultAndReadingNestsInChanging) {
  {
    const ReadingLock reading(context);
    EXPECT_THROW(ChangingLock inner(context), std::logic_error);
    EXPECT_TRUE(reading.Held());
  }
  EXPECT_FALSE(WorkLockHeld());
  const ChangingLock changing(context);
  {
    const ReadingLock inner(context);
    EXPECT_TRUE(inner.Held());
  }
  EXPECT_TRUE(changing.Held());
}

// The lock of another directory (by its descriptor) is a lock of its own:
// held beside the working directory's, its lock file in that directory.
TEST_F(WorkLockTest, AnotherDirectorysLockIsHeldBesideTheWorkingOne) {
  fs::create_directory("batches");
  const int other = ::open("batches", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  {
    const ReadingLock here(context);
    const ChangingLock there(context, other, "batches/quillet.lck");
    EXPECT_TRUE(here.Held());
    EXPECT_TRUE(there.Held());
    const int fd = ::open("batches/quillet.lck", O_RDONLY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }
  ::close(other);
  EXPECT_FALSE(WorkLockHeld());
}

TEST_F(WorkLockTest, HolderLineLeavesNoStaleBytesOfALongerOne) {
  WriteFileBytes("quillet.lck", "a-much-longer-program-name-than-any 1234567\nmore\n");
  ChangingLock lock(context);
  std::string line = "qltest " + std::to_string(::getpid());
  EXPECT_EQ(ReadFileBytes("quillet.lck"), line + std::string(31 - line.size(), ' ') + "\n");
}

TEST_F(WorkLockTest, LockFileOpensOnlyToTheDirectorysOwnerAndGroup) {
  mode_t old = ::umask(0);
  { ChangingLock lock(context); }
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat("quillet.lck", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  // One of ours that others can read, as older runs left it, is narrowed.
  ASSERT_EQ(::chmod("quillet.lck", 0644), 0);
  { ChangingLock lock(context); }
  ASSERT_EQ(::stat("quillet.lck", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// What a child running as `uid` (never root again) makes of the lock in the
// current directory: its exit status, or 99 when it could not become uid.
template <typename Act>
int AsStranger(uid_t uid, Act act) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(99);
    ::_exit(act());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr uid_t kStranger = 54321;

TEST_F(WorkLockTest, AStrangerCannotOpenTheLockSoCannotHoldIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another account";
  ASSERT_EQ(::chmod(".", 0755), 0);
  { ChangingLock lock(context); }
  // flock needs no more than a read-only descriptor: not even that opens.
  EXPECT_EQ(AsStranger(kStranger,
                       [] {
                         const int fd = ::open("quillet.lck", O_RDONLY);
                         if (fd >= 0) return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 2 : 3;
                         return errno == EACCES ? 0 : 4;
                       }),
            0);
}

TEST_F(WorkLockTest, ALockFileLeftByRootStillLocksForTheOwnerOfTheDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another account";
  WriteFileBytes("quillet.lck", "qlbull 14540\n");
  ASSERT_EQ(::chmod("quillet.lck", 0644), 0);
  ASSERT_EQ(::chown(".", kStranger, kStranger), 0);
  int held[2], done[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  if (child == 0) {
    const int status = AsStranger(kStranger, [&] {
      try {
        ChangingLock lock(context);
        (void)!::write(held[1], "x", 1);
        char c;
        (void)!::read(done[0], &c, 1);
        return 0;
      } catch (const std::exception&) {
        return 5;
      }
    });
    ::_exit(status);
  }
  ::close(held[1]);
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1) << "the sysop's run could not take the lock";
  // A real lock meanwhile: another descriptor cannot have it.
  const int fd = ::open("quillet.lck", O_RDONLY);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Kept as it was: no holder line, not removed, not root's to change.
  EXPECT_EQ(ReadFileBytes("quillet.lck"), "qlbull 14540\n");
  struct stat st {};
  ASSERT_EQ(::stat("quillet.lck", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Another process holding the lock through this layer, as qlbull does: a
// preview's reading take, or a night's changing one. Returns once it holds.
pid_t TakeInChild(WorkLock::Use use) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    (void)::prctl(PR_SET_NAME, "qlbull", 0, 0, 0);
    try {
      const RunContext context = testing::TestRunContext("qlbull");
      auto keep = [&] {
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
      };
      if (use == WorkLock::Use::kReading) {
        const ReadingLock lock(context);
        keep();
      }
      const ChangingLock lock(context);
      keep();
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(ready[1]);
  char c = 0;
  const bool held = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (!held) throw std::runtime_error("the child did not take the lock");
  return pid;
}

// /proc as a sandboxed unit may show it: no other process to be seen.
int (*gOpen)(const char*, int, mode_t) = nullptr;
int OpenWithoutProc(const char* path, int flags, mode_t mode) {
  if (std::string_view(path).starts_with("/proc/")) {
    errno = ENOENT;
    return -1;
  }
  return gOpen(path, flags, mode);
}

// The waiter asks the kernel which process holds the lock (its record lock)
// and names it by its holder line where that line is the process's own, or
// by what /proc calls it; a holder line alone names nobody.
TEST_F(WorkLockTest, PastTheBoundGivesUpNamingOnlyTheProcessThatHoldsTheLock) {
  using testing::HeldAs;
  // A live process (this test's) that holds nothing, as a qlet at its menu.
  const std::string stale = "qlet " + std::to_string(::getpid()) + "\n";
  struct Case {
    const char* what;
    std::string found;  // the lock file before the holder takes it
    std::function<pid_t()> hold;
    bool procHidden;
    const char* named;  // the program named, the holder's pid after it; null for nobody
    const char* after = "";
  } cases[] = {
      {"a night", "", [] { return TakeInChild(WorkLock::Use::kChanging); }, false, "qlbull"},
      {"a night, no /proc", "", [] { return TakeInChild(WorkLock::Use::kChanging); }, true,
       "qlbull"},
      {"a preview behind a stale line", stale, [] { return TakeInChild(WorkLock::Use::kReading); },
       false, "qlbull", " (a preview)"},
      {"a preview, no /proc", stale, [] { return TakeInChild(WorkLock::Use::kReading); }, true,
       nullptr},
      {"another program's own line", "", [] { return HoldLockInChild("qlet"); }, true, "qlet"},
      {"flock alone, a stale line", stale,
       [] { return HoldLockInChild("flock", HeldAs::kFlockOnly); }, false, nullptr},
      {"flock alone, a dead run's line", "qlbull " + std::to_string(DeadPid()) + "\n",
       [] { return HoldLockInChild("flock", HeldAs::kFlockOnly); }, false, nullptr},
  };
  ::setenv("QUILLET_LOCK_WAIT", "1", 1);
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("quillet.lck");
    if (!c.found.empty()) WriteFileBytes("quillet.lck", c.found);
    waits.clear();
    waitEnds = 0;
    // The first waits $QUILLET_LOCK_WAIT's second; the others a bound of the
    // run's own, in milliseconds, which the message gives in whole seconds.
    using std::chrono::milliseconds;
    context.lockWaitBound = first ? std::nullopt : std::optional(milliseconds(100));
    const pid_t child = c.hold();
    const std::string named =
        c.named ? std::string(c.named) + " " + std::to_string(child) + c.after : "";
    std::optional<ReplacedSyscall<decltype(Syscalls::open)>> noProc;
    if (c.procHidden) {
      noProc.emplace(&Syscalls::open, &OpenWithoutProc);
      gOpen = noProc->original();
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      ChangingLock lock(context);
      ADD_FAILURE() << "taken while held";
    } catch (const WorkLockTimeout& e) {
      EXPECT_EQ(e.holder(), named);
      EXPECT_EQ(std::string(e.what()),
                "quillet.lck is held by " + (named.empty() ? "another process" : named) +
                    "; gave up after " + (first ? "1" : "0") + " seconds, nothing changed");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              context.lockWaitBound.value_or(milliseconds(1000)) * 9 / 10);
    noProc.reset();
    KillChild(child);
    EXPECT_FALSE(WorkLockHeld());
    EXPECT_EQ(waits, std::vector<std::string>{named});
    EXPECT_EQ(waitEnds, 1);
    first = false;
  }
}

TEST_F(WorkLockTest, WaitEndsWhenTheHolderIsKilled) {
  pid_t child = HoldLockInChild("qlet");
  const std::string holder = "qlet " + std::to_string(child);
  ::setenv("QUILLET_LOCK_WAIT", "60", 1);
  // Killed once the take has found it held and waits.
  context.lockWait.begin = [&](std::string_view h) {
    waits.emplace_back(h);
    ::kill(child, SIGKILL);
  };
  {
    ChangingLock lock(context);
    // One blank-padded line of 32 bytes, written over the last holder's.
    std::string line = "qltest " + std::to_string(::getpid());
    EXPECT_EQ(ReadFileBytes("quillet.lck"), line + std::string(31 - line.size(), ' ') + "\n");
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(waits, std::vector<std::string>{holder});
  EXPECT_EQ(waitEnds, 1);
}

TEST_F(WorkLockTest, WaitBoundFromTheEnvironment) {
  struct Case {
    const char* value;
    long seconds;
  } cases[] = {
      {nullptr, 600}, {"", 600},   {"0", 0},    {"45", 45},     {"86400", 86400},
      {"x", 600},     {"-3", 600}, {"5s", 600}, {"86401", 600}, {"9223372036854775807", 600}};
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("QUILLET_LOCK_WAIT", c.value, 1);
    else
      ::unsetenv("QUILLET_LOCK_WAIT");
    EXPECT_EQ(WorkLockWaitBound().count(), c.seconds) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(WorkLockTest, PlantedLinkOrFifoAtTheLockNameIsRefusedWithoutHanging) {
  WriteFileBytes("elsewhere", "keep");
  fs::create_symlink("elsewhere", "quillet.lck");
  EXPECT_THROW(ChangingLock lock(context), WorkLockUnavailable);
  EXPECT_EQ(ReadFileBytes("elsewhere"), "keep");
  fs::remove("quillet.lck");
  ASSERT_EQ(::mkfifo("quillet.lck", 0666), 0);
  try {
    ChangingLock lock(context);
    ADD_FAILURE() << "locked a FIFO";
  } catch (const WorkLockUnavailable& e) {
    EXPECT_STREQ(e.what(), "cannot lock quillet.lck: not a regular file");
  }
  EXPECT_FALSE(WorkLockHeld());
}

TEST_F(WorkLockTest, TakeRemovesOnlyTheScratchOfDeadRuns) {
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  WriteFileBytes("target", "outside");
  WriteFileBytes(".quillet-scratch." + dead + ".1.QLPRINT.DAT", "half");
  fs::create_symlink("target", ".quillet-scratch." + dead + ".2.control.dat");
  WriteFileBytes(".quillet-scratch." + live + ".1.QLPRINT.DAT", "live");
  WriteFileBytes(".quillet-scratch." + own + ".9.QLPRINT.DAT", "mine");
  WriteFileBytes(".quillet-scratch.x.1.QLPRINT.DAT", "not a pid");
  WriteFileBytes("tempfile.tmp", "not ours");
  { ChangingLock lock(context); }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept{".quillet-scratch." + live + ".1.QLPRINT.DAT",
                                ".quillet-scratch." + own + ".9.QLPRINT.DAT",
                                ".quillet-scratch.x.1.QLPRINT.DAT",
                                "quillet.lck",
                                "target",
                                "tempfile.tmp"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(ReadFileBytes("target"), "outside");
}

using ScratchFileTest = InTempDir;

TEST_F(ScratchFileTest, PlantedNamesArePassedOverAndTheModeIsTheReplacedFiles) {
  WriteFileBytes("QLPRINT.DAT", "old");
  ASSERT_EQ(::chmod("QLPRINT.DAT", 0640), 0);
  WriteFileBytes("victim", "keep");
  const std::string pid = std::to_string(::getpid());
  // Whatever this run's next names are, something is planted there.
  for (int n = 1; n <= 3; ++n) {
    fs::path name = ".quillet-scratch." + pid + "." + std::to_string(n) + ".QLPRINT.DAT";
    if (n == 1) fs::create_symlink("victim", name);
    if (n == 2) fs::create_hard_link("victim", name);
    if (n == 3) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    }
  }
  {
    ScratchFile scratch(testing::ContextHere(), DosName("QLPRINT.DAT"), "QLPRINT.DAT");
    EXPECT_EQ(scratch.path().filename().string().rfind(".quillet-scratch." + pid + ".", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::fstat(scratch.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::string bytes = "new";
    scratch.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    scratch.Commit();
  }
  EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), "new");
  EXPECT_EQ(ReadFileBytes("victim"), "keep");
  struct stat st {};
  ASSERT_EQ(::stat("QLPRINT.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ScratchFileTest, CommitReplacesASymlinkAtTheRealNameNotItsTarget) {
  WriteFileBytes("outside", "keep");
  fs::create_symlink("outside", "control.dat");
  {
    ScratchFile scratch(testing::ContextHere(), DosName("control.dat"), "control.dat");
    scratch.Write(reinterpret_cast<const std::uint8_t*>("0123"), 4);
    scratch.Commit();
  }
  EXPECT_FALSE(fs::is_symlink("control.dat"));
  EXPECT_EQ(ReadFileBytes("control.dat"), "0123");
  EXPECT_EQ(ReadFileBytes("outside"), "keep");
}

TEST_F(ScratchFileTest, UncommittedScratchGoes) {
  WriteFileBytes("NEWUSER.DAT", "old");
  { ScratchFile scratch(testing::ContextHere(), DosName("NEWUSER.DAT"), "NEWUSER.DAT"); }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"NEWUSER.DAT"});
}

}  // namespace
}  // namespace quillet
