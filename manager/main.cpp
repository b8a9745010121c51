// QLET, the interactive manager: the terminal, the printer and the clock
// wired to the manager's state, and the exit code of the way it ended.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <variant>

#include "common/console/clock.h"
#include "common/console/command_line.h"
#include "common/console/lock_wait_line.h"
#include "common/console/printer.h"
#include "common/console/shared_reads.h"
#include "common/console/terminal/broken_pipe.h"
#include "common/console/terminal/charset.h"
#include "common/console/terminal/terminal.h"
#include "common/files/dos_error.h"
#include "common/files/privilege.h"
#include "common/process/environment.h"
#include "manager/error_handler.h"
#include "manager/manager.h"
#include "manager/start_menus.h"

namespace {

// The print command of a job still open is ended while the terminal's
// signal handling still covers it; what is to be said, once the terminal is
// the sysop's again.
void SayEndOfPrinting(const std::string& said) {
  if (!said.empty()) std::fprintf(stderr, "qlet: %s\n", said.c_str());
}

// Everything QLET reads: its help is made from this table.
constexpr quillet::HelpEntry kReads[] = {
    quillet::kDriveEntry,
    {"QUILLET_PRINTER",
     "where printing goes: a file or device (appended to),\n"
     "or |command (piped to it); unset: /dev/lp0"},
    {"QUILLET_PRINTER_CHARSET",
     "what a |command is sent: cp437 (default, the bytes as\n"
     "printed) or utf-8 (for a CUPS queue whose filter reads\n"
     "UTF-8; qlet(1) says what each kind of queue needs); a\n"
     "file or device always gets cp437"},
    {"QUILLET_PRINTER_WAIT",
     "seconds a print command or printer may take without\n"
     "progress before it is a printer fault",
     &quillet::kPrinterWaitSetting},
    quillet::kLockWaitEntry,
    quillet::kScreenCharsetEntry,
    quillet::kScreenLocaleEntry,
    quillet::kScreenTermEntry,
    quillet::kScreenNoColourEntry,
};

constexpr quillet::ProgramHelp kHelp = {
    "qlet",
    "qlet",
    R"(Quillet's interactive manager, on an 80x25 terminal. Started in the Quillet
working directory, it copies the BBS user file USERFILE.DAT to qletdata.dat,
shows the number of new users since the last nightly run of qlbull (and
clears it), and opens the main menu: the Quill Vaded-Ede to search and browse
the users and collect them into batches, the printer menu (phone lists,
labels, post-cards, letters), the batch utilities and the Quilldesk phone
book. It takes no arguments.
)",
    kReads,
    R"(Files (in the working directory):
  QLSET.CFG            manager settings, written by qletinit
  control.dat          the new-user count shown at start-up
  qletdata.dat         the copy of USERFILE.DAT, made afresh at every start
  QLPRINT.DAT, QLPHONE.DAT, NEWUSER.DAT, QLBULL-A.DAT, QLBULL-B.DAT
                       batch files of 207-byte records
  QLTEXT.DAT, QLCARD.DAT
                       the default letter and post-card templates
)",
    R"(Exit status:
  0   quit
  1   general report, not a terminal, lock failure
  2   missing-file screen
  3   no-printer screen
  64  usage
)"};

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  const CommandLine line = ParseCommandLine(argc, argv, kHelp, 0, 0);
  if (line.exitStatus) return *line.exitStatus;
  if (!PrinterCharsetSetting()) {
    std::fprintf(stderr, "qlet: QUILLET_PRINTER_CHARSET must be cp437 or utf-8, not \"%s\"\n",
                 ReadEnvironment("QUILLET_PRINTER_CHARSET"));
    return kExitUsage;
  }
  if (const auto status = RefuseBadNumberSettings(kHelp)) return *status;
  // Before any file is opened: root becomes the working directory's owner.
  auto settled = SettlePrivilege("qlet");
  if (const int* status = std::get_if<int>(&settled)) return *status;
  RunContext& context = std::get<RunContext>(settled);
  // A print command that goes away fails its job; it never ends QLET.
  IgnoreBrokenPipe();
  std::unique_ptr<Console> console;
  try {
    console = OpenTerminalConsole();
  } catch (const NotATerminal& error) {
    std::fprintf(stderr, "qlet: %s\n", error.what());
    return kExitGeneralError;
  } catch (const BadCharsetSetting& error) {
    std::fprintf(stderr, "qlet: %s\n", error.what());
    return kExitUsage;
  } catch (const DosError& error) {
    std::fprintf(stderr, "qlet: %s\n", error.what());
    return kExitGeneralError;
  }
  context.lockWait = BottomRowWaitNotice(*console);
  std::unique_ptr<Printer> printer = OpenLinePrinter();
  SystemClock clock;
  Manager manager(*console, *printer, clock, context);
  try {
    StartManager(manager);
  } catch (const ManagerExit& exit) {
    const std::string said = printer->EndSession();
    console.reset();
    if (!exit.report.empty()) std::fprintf(stderr, "%s\n", exit.report.c_str());
    SayEndOfPrinting(said);
    return exit.code;
  } catch (const std::exception& error) {
    const std::string said = printer->EndSession();
    console.reset();
    std::fprintf(stderr, "qlet: %s\n", error.what());
    SayEndOfPrinting(said);
    return kExitGeneralError;
  }
}
