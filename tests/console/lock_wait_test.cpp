// The wait for the working-directory lock as a screen shows it, in this
// process: another process holds quillet.lck, the take shows the wait on
// the bottom row and reads the keyboard between tries, and Esc gives up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "common/console/lock_wait_line.h"
#include "common/files/atomic_save.h"
#include "common/files/work_lock.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_context.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

// Another run's hold on the lock: a child process holding quillet.lck as a
// program does, its holder line naming it.
class OtherHolder {
 public:
  OtherHolder() : pid_(testing::HoldLockInChild("qlbull")) {}
  ~OtherHolder() { testing::KillChild(pid_); }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;
  std::string name() const { return "qlbull " + std::to_string(pid_); }

 private:
  pid_t pid_;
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
    EXPECT_EQ(std::string(given.what()),
              "quillet.lck is held by " + other.name() + "; gave up at Esc, nothing changed");
  }

  EXPECT_FALSE(heldWhileWaiting);
  EXPECT_FALSE(WorkLockHeld());
  EXPECT_EQ(console.PendingKeys(), 0u);
  const std::string waiting = "Waiting for " + other.name() + "... (Esc gives up)";
  EXPECT_EQ(shownWhileWaiting, waiting + std::string(80 - waiting.size(), ' '));
  // The bottom row is the screen's again, and the file as it was.
  EXPECT_EQ(console.screen().TextAt(25, 1, 27), "the screen's own bottom row");
  EXPECT_EQ(testing::ReadFileBytes("QLSET.CFG"), "as it was");
}

}  // namespace
}  // namespace quillet
