// QLBULL, the nightly bulletin generator: qlbull SETTINGS.
#include <unistd.h>

#include <exception>
#include <iostream>

#include "bulletins/bulletin_console.h"
#include "common/terminal/broken_pipe.h"
#include "common/terminal/closing_pause.h"
#include "bulletins/nightly.h"
#include "common/clock.h"
#include "common/dos_error.h"

int main(int argc, char** argv) {
  using namespace quillet;
  // The progress lines are for whoever watches; a log pipe that closes must
  // not stop the night halfway.
  IgnoreBrokenPipe();
  BulletinConsole console(std::cout, ::isatty(STDOUT_FILENO) != 0, &std::cerr);
  SystemClock clock;
  try {
    NightlyRun run = StartNightlyRun(CommandTail(argc, argv), console, clock);
    RunNightlySequence(run);
  } catch (const DosError& e) {
    console.Finish();
    std::cerr << "qlbull: " << DosErrorMessage(e.number());
    if (!e.file().empty()) std::cerr << ": " << e.file();
    std::cerr << '\n';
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
