// QLETINIT, the setup utility: makes the working files, then runs the menu
// until Esc. A file error ends the run with the platform's message.
#include <exception>
#include <iostream>
#include <variant>

#include "common/console/command_line.h"
#include "common/console/lock_wait_line.h"
#include "common/console/shared_reads.h"
#include "common/console/terminal/charset.h"
#include "common/console/terminal/terminal.h"
#include "common/files/dos_error.h"
#include "common/files/privilege.h"
#include "common/files/work_lock.h"
#include "setup/setup_menu.h"

namespace {

// Everything QLETINIT reads: its help is made from this table.
constexpr quillet::HelpEntry kReads[] = {
    quillet::kDriveEntry,        quillet::kLockWaitEntry,   quillet::kScreenCharsetEntry,
    quillet::kScreenLocaleEntry, quillet::kScreenTermEntry, quillet::kScreenNoColourEntry,
};

constexpr quillet::ProgramHelp kHelp = {
    "qletinit",
    "qletinit",
    R"(Quillet's setup utility, on an 80x25 terminal. Started in the Quillet working
directory, it first creates whatever working file is missing (control.dat,
the five batch files and an empty qlset.cfg; existing files are never
changed), then shows its menu: Tab moves between "Configure QLET" (the
manager settings QLSET.CFG) and "Configure QLBULL" (a bulletin settings file
of any name), Enter starts the highlighted editor, Esc leaves. It takes no
arguments.
)",
    kReads,
    R"(Files (in the working directory):
  QLSET.CFG            manager settings (11 lines)
  a bulletin settings file, any name (15 lines), for qlbull
  control.dat, QLPRINT.DAT, QLPHONE.DAT, NEWUSER.DAT, QLBULL-A.DAT,
  QLBULL-B.DAT         created empty when missing
)",
    R"(Exit status:
  0   Esc
  1   file error, not a terminal, lock failure
  64  usage
)"};

}  // namespace

// Command line, number settings and privilege are settled in that order, each able to end the run
// with its own status before the terminal is opened. After that, failures arrive as exceptions and
// become status 1, or kExitUsage for a bad charset setting.
int main(int argc, char** argv) {
  using namespace quillet;
  const CommandLine line = ParseCommandLine(argc, argv, kHelp, 0, 0);
  if (line.exitStatus) return *line.exitStatus;
  if (const auto status = RefuseBadNumberSettings(kHelp)) return *status;
  // Before any file is opened: root becomes the working directory's owner.
  auto settled = SettlePrivilege("qletinit");
  if (const int* status = std::get_if<int>(&settled)) return *status;
  // A reference into settled, which must stay in place as long as the context is used.
  RunContext& context = std::get<RunContext>(settled);
  try {
    auto console = OpenTerminalConsole();
    // Set before the first lock is taken, so a wait at startup has its notice too.
    context.lockWait = BottomRowWaitNotice(*console);
    {
      // Held for this block only: the menu waits on the user, and SaveIfUnchanged takes a lock of
      // its own.
      ChangingLock lock(context);
      // HoldsNoSettings reads qlset.cfg without asking whether it exists, so this has to run
      // before the menu.
      EnsureWorkingFiles(lock);
    }
    Setup setup(*console, context);
    SetupMenu(setup);
    // SetupMenu returns only on Esc; an error inside it leaves by exception.
    return 0;
  } catch (const NotATerminal& error) {
    std::cerr << "qletinit: " << error.what() << '\n';
    return 1;
  } catch (const BadCharsetSetting& error) {
    std::cerr << "qletinit: " << error.what() << '\n';
    return kExitUsage;
  } catch (const DosError& error) {
    // Unwinding the try block has already destroyed the console, so the message is written after
    // it is gone.
    std::cerr << "qletinit: " << ReportDosError(error, ErrorStyle::kAfterScreen) << '\n';
    return 1;
  } catch (const std::exception& error) {
    // Handlers are tried in order, so the general one stays last; placed earlier it would also
    // take the errors derived from it.
    std::cerr << "qletinit: " << error.what() << '\n';
    return 1;
  }
}
