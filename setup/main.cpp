// QLETINIT, the setup utility: makes the working files, then runs the menu
// until Esc. A file error ends the run with the platform's message.
#include <exception>
#include <iostream>

#include "common/dos_error.h"
#include "common/lock_wait_line.h"
#include "common/work_lock.h"
#include "common/terminal/terminal.h"
#include "setup/setup_menu.h"

int main() {
  using namespace quillet;
  try {
    auto console = OpenTerminalConsole();
    SetWorkLockOwner("qletinit", BottomRowWaitNotice(*console));
    {
      WorkLock lock;
      EnsureWorkingFiles();
    }
    Setup setup(*console);
    SetupMenu(setup);
    return 0;
  } catch (const DosError& error) {
    RestoreTerminal();
    std::cerr << "qletinit: " << FormatDosError(error, ErrorStyle::kAfterScreen) << '\n';
    return 1;
  } catch (const std::exception& error) {
    RestoreTerminal();
    std::cerr << "qletinit: " << error.what() << '\n';
    return 1;
  }
}
