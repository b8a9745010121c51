// QLBULL, the nightly bulletin generator: qlbull SETTINGS.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "common/terminal/broken_pipe.h"
#include "common/terminal/closing_pause.h"
#include "bulletins/nightly.h"
#include "common/clock.h"
#include "common/dos_error.h"
#include "common/work_lock.h"

namespace {
// EX_TEMPFAIL: another program held the working directory; try again later.
constexpr int kExitTryAgainLater = 75;
}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  // The progress lines are for whoever watches; a log pipe that closes must
  // not stop the night halfway.
  IgnoreBrokenPipe();
  BulletinConsole console(std::cout, ::isatty(STDOUT_FILENO) != 0, &std::cerr);
  SystemClock clock;
  SetWorkLockOwner("qlbull", {[](std::string_view holder) {
    std::cerr << "qlbull: waiting for " << kWorkLockFile << ", held by "
              << (holder.empty() ? std::string_view("another program") : holder) << '\n';
  }, {}});
  try {
    // The steps depend on each other, from the user-file copy on: the night
    // holds the working directory throughout.
    WorkLock lock;
    NightlyRun run = StartNightlyRun(CommandTail(argc, argv), console, clock);
    RunNightlySequence(run);
  } catch (const WorkLockTimeout& e) {
    console.Finish();
    std::cerr << "qlbull: " << e.what() << '\n';
    return kExitTryAgainLater;
  } catch (const DosError& e) {
    console.Finish();
    std::cerr << "qlbull: " << FormatDosError(e, ErrorStyle::kNightLog) << '\n';
    return 1;
  } catch (const std::exception& e) {
    console.Finish();
    std::cerr << "qlbull: " << e.what() << '\n';
    return 1;
  }
  ClosingPause(2);
  console.ClearScreen();
  console.Finish();
  return 0;
}
