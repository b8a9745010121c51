// The wait for the working-directory lock as a screen shows it, in this
// process: another descriptor holds quillet.lck, the take shows the wait on
// the bottom row and reads the keyboard between tries, and Esc gives up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "common/console/lock_wait_line.h"
#include "common/files/atomic_save.h"
#include "common/files/work_lock.h"
#include "tests/support/run_context.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

// Another run's hold on the lock: a descriptor of its own, its holder line
// naming this (live) process.
class OtherHolder {
 public:
  OtherHolder() : fd_(::open("quillet.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0660)) {
    const std::string line = "qlbull " + std::to_string(::getpid()) + "\n";
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0 ||
        ::pwrite(fd_, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size()))
      ADD_FAILURE() << "the other hold was not taken";
  }
  ~OtherHolder() { ::close(fd_); }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

 private:
  int fd_;
};

TEST(LockWaitTest, EscDuringTheWaitGivesUpWithNothingChangedAndNoKeyWaitUnderTheLock) {
  testing::TempDir dir;
  testing::WriteFileBytes("QLSET.CFG", "as it was");
  ScriptedConsole console;
  console.WriteAt(25, 1, kWhite, kBlue, "the screen's own bottom row");
  // Two tries find no key, the third finds Esc. A key wait with the lock
  // held would throw KeyWaitUnderLock instead of giving up.
  console.Idle(2);
  console.Press(kEscKey);
  bool heldWhileWaiting = true;
  std::string shownWhileWaiting;
  WorkLockWaitNotice notice = BottomRowWaitNotice(console);
  auto giveUp = notice.giveUp;
  notice.giveUp = [&](std::chrono::milliseconds wait) {
    heldWhileWaiting = WorkLockHeld();
    shownWhileWaiting = console.screen().TextAt(25, 1, 80);
    return giveUp(wait);
  };
  RunContext context = testing::TestRunContext("qlet", std::move(notice));
  const OtherHolder other;

  try {
    const ChangingLock lock(context);
    ReplaceFileAtomically(lock, DosName("QLSET.CFG"), "changed");
    ADD_FAILURE() << "the lock was taken though another holds it";
  } catch (const WorkLockGivenUp& given) {
    EXPECT_STREQ(given.what(), ("quillet.lck is held by qlbull " + std::to_string(::getpid()) +
                                "; gave up at Esc, nothing changed")
                                   .c_str());
  }

  EXPECT_FALSE(heldWhileWaiting);
  EXPECT_FALSE(WorkLockHeld());
  EXPECT_EQ(console.PendingKeys(), 0u);
  const std::string waiting =
      "Waiting for qlbull " + std::to_string(::getpid()) + "... (Esc gives up)";
  EXPECT_EQ(shownWhileWaiting, waiting + std::string(80 - waiting.size(), ' '));
  // The bottom row is the screen's again, and the file as it was.
  EXPECT_EQ(console.screen().TextAt(25, 1, 27), "the screen's own bottom row");
  EXPECT_EQ(testing::ReadFileBytes("QLSET.CFG"), "as it was");
}

}  // namespace
}  // namespace quillet
