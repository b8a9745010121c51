// QLET, the interactive manager: the terminal, the printer and the clock
// wired to the manager's state, and the exit code of the way it ended.
#include <cstdio>
#include <exception>
#include <memory>

#include "common/clock.h"
#include "common/dos_error.h"
#include "common/lock_wait_line.h"
#include "common/printer.h"
#include "common/terminal/broken_pipe.h"
#include "common/terminal/terminal.h"
#include "manager/error_handler.h"
#include "manager/manager.h"
#include "manager/start_menus.h"

int main() {
  using namespace quillet;
  // A print command that goes away fails its job; it never ends QLET.
  IgnoreBrokenPipe();
  std::unique_ptr<Console> console;
  try {
    console = OpenTerminalConsole();
  } catch (const DosError& error) {
    std::fprintf(stderr, "qlet: %s\n", error.what());
    return kExitGeneralError;
  }
  SetWorkLockOwner("qlet", BottomRowWaitNotice(*console));
  std::unique_ptr<Printer> printer = OpenLinePrinter();
  SystemClock clock;
  Manager manager(*console, *printer, clock);
  try {
    StartManager(manager);
  } catch (const ManagerExit& exit) {
    console.reset();
    RestoreTerminal();
    if (!exit.report.empty()) std::fprintf(stderr, "%s\n", exit.report.c_str());
    // A print command still running is given its time, then ended, with
    // the terminal already the sysop's.
    printer.reset();
    return exit.code;
  } catch (const std::exception& error) {
    console.reset();
    RestoreTerminal();
    std::fprintf(stderr, "qlet: %s\n", error.what());
    printer.reset();
    return kExitGeneralError;
  }
}
