// QLBULL, the nightly bulletin generator: qlbull SETTINGS.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>

#include "bulletins/bulletin_console.h"
#include "bulletins/nightly.h"
#include "bulletins/preview.h"
#include "common/console/clock.h"
#include "common/console/command_line.h"
#include "common/console/shared_reads.h"
#include "common/console/terminal/broken_pipe.h"
#include "common/console/terminal/closing_pause.h"
#include "common/console/version.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/privilege.h"
#include "common/files/work_lock.h"
#include "common/process/environment.h"

namespace quillet {
namespace {

// The statuses of the one table every manual and the README repeat.
constexpr int kExitNight = 0;
// Also the status for any other exception that ends the night, not for file errors alone.
constexpr int kExitFileError = 1;
constexpr int kExitPreviousCopy = 3;
// EX_TEMPFAIL: another program held the working directory; try again later.
constexpr int kExitTryAgainLater = 75;

// Everything QLBULL reads: its help is made from this table.
constexpr HelpEntry kReads[] = {
    {"--preview DIR",
     "write into DIR (an existing directory, not the\n"
     "bulletin directory) the bulletins the night would\n"
     "write now, print what it would do, and change nothing\n"
     "in the working or the bulletin directory"},
    kDriveEntry,
    kLockWaitEntry,
    {"NO_COLOR", "set and not empty: the progress screen has no colour"},
    {"TMPDIR", "where --preview makes its private directory (/tmp)"},
};

// The exit statuses in this text are typed by hand, so a change to the kExit constants needs the
// same change here.
constexpr ProgramHelp kHelp = {
    "qlbull",
    "qlbull [--preview DIR] [--] SETTINGS",
    R"(Quillet's nightly bulletin generator. Run from the Quillet working directory
(the one holding QLSET.CFG and control.dat), it copies the BBS user file
USERFILE.DAT to qletdata.dat, appends the users who joined since the last
night to NEWUSER.DAT, writes the ANSI bulletins switched on in the bulletin
settings file SETTINGS into the BBS bulletin directory, and packs and trims
the batch files as those settings ask. SETTINGS is a DOS name, matched in any
letter case; several arguments are joined by blanks into one name. A name
that starts with '-' is given as ./-name or after --.
)",
    kReads,
    R"(Files (in the working directory unless a path is given):
  QLSET.CFG            manager settings: the BBS data directory (line 5)
  SETTINGS             bulletin settings (15 lines), written by qletinit
  control.dat          the user count of the last night and the new users
  qletdata.dat         the copy of USERFILE.DAT, made afresh every night
  NEWUSER.DAT, QLBULL-A.DAT, QLBULL-B.DAT, QLPRINT.DAT, QLPHONE.DAT
                       batch files of 207-byte records
  USERFILE.DAT, statvbbs.dat
                       the BBS's user and statistics files, read only
  qlnewusr.ans, qlleech.ans, qlbestul.ans, qlstats.ans, qlbull-a.ans,
  qlbull-b.ans         the bulletins, in the bulletin directory
)",
    R"(Output: on a terminal, the progress screen and a pause of 2 seconds (a key
ends it). Otherwise plain lines for a log: a first line with the date, time,
version and settings file, and a last summary line.

Exit status:
  0   night completed
  1   file error or lock failure
  3   completed on the previous copy (the user file could not be copied)
  64  usage
  75  the lock was not obtained in time, nothing changed
)"};

// Gives an empty string when the local time cannot be worked out, because text starts empty and is
// filled only on success.
std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (::localtime_r(&now, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The first line of a nightly job's log, so nights stand apart in >>qlbull.log.
void PrintLogHeader(std::string_view settingsName) {
  // Flushed at once, so the header is in the log before anything the night writes to standard
  // error, even when both streams go to one file.
  std::cout << LocalTimeNow() << " qlbull " << kVersion << " night, settings "
            << (settingsName.empty() ? "(none)" : settingsName) << '\n'
            << std::flush;
}

// The last line of a nightly job's log.
void PrintLogSummary(const NightSummary& summary, int status,
                     std::chrono::steady_clock::time_point started) {
  // The steady clock keeps the duration right when the wall clock is set during the night; the
  // time at the start of the line comes from the wall clock.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char took[32];
  std::snprintf(took, sizeof took, "%.1f s", seconds);
  std::cout << LocalTimeNow() << " qlbull summary: " << summary.newUsers << " new users, "
            << summary.bulletinsWritten << " bulletins written, " << summary.recordsPacked
            << " records packed, exit " << status << ", " << took << '\n'
            << std::flush;
}

// `previewDir`: empty for the night itself.
int Night(RunContext& context, const std::string& tail, BulletinConsole& console,
          NightSummary& summary, const std::string& previewDir) {
  // Declared before run and outside the try block, so the clock handed to the night's start lives
  // longer than the run made with it.
  SystemClock clock;
  // The waiting message goes to standard error, so it is seen even when the progress lines are
  // discarded. An empty holder means the name is not known, and the message then says "another
  // process".
  context.lockWait = {[](std::string_view holder) {
                        std::cerr << "qlbull: waiting for " << kWorkLockFile << ", held by "
                                  << (holder.empty() ? std::string_view("another process") : holder)
                                  << '\n';
                      },
                      {},
                      {}};
  // Kept outside the try block so that the handlers can read the counts of a night that broke off,
  // and the code after it can read the result. It stays empty until the start has succeeded.
  std::optional<NightlyRun> run;
  // The night holds the working directory: each directory is listed once.
  DosListingCache listings;
  try {
    // The steps depend on each other, from the user-file copy on: the night
    // holds the working directory throughout.
    RequireWorkingDirectory(context);
    if (!previewDir.empty()) {
      // A preview takes no ChangingLock here.
      run.emplace(PreviewNight(context, tail, previewDir, console, clock, std::cerr));
    } else {
      // The lock object spans both the start and the sequence, and is gone before the closing
      // pause, so that pause does not keep other programs waiting.
      ChangingLock lock(context);
      // The run is stored before the sequence begins; if a later step throws, the handlers still
      // find the counts reached so far.
      run.emplace(StartNightlyRun(tail, console, clock, std::cerr, lock));
      RunNightlySequence(*run, lock);
    }
    summary = run->summary;
  } catch (const WorkLockTimeout& e) {
    // Finish comes before the message in each handler: it ends a progress line left open and
    // resets the colours, so the error starts on a line of its own.
    console.Finish();
    std::cerr << "qlbull: " << e.what() << '\n';
    return kExitTryAgainLater;
  } catch (const NoUserFileCopy& none) {
    // Handlers are tried in order, so the specific ones stand before std::exception. This one
    // leaves summary as the caller made it.
    console.Finish();
    std::cerr << "qlbull: no copy of the user file: "
              << ReportDosError(none.error, ErrorStyle::kNightLog) << '\n';
    return kExitFileError;
  } catch (const DosError& e) {
    // run is empty when the start itself failed, and then the caller's summary stays as it was.
    // Otherwise the log line reports the work done before the error.
    if (run) summary = run->summary;
    console.Finish();
    std::cerr << "qlbull: " << ReportDosError(e, ErrorStyle::kNightLog) << '\n';
    return kExitFileError;
  } catch (const std::exception& e) {
    if (run) summary = run->summary;
    console.Finish();
    std::cerr << "qlbull: " << e.what() << '\n';
    return kExitFileError;
  }
  // The pause comes before the clear, or the last progress lines would vanish from a terminal at
  // once.
  ClosingPause(2);
  console.ClearScreen();
  console.Finish();
  // Printed after the clear, which would otherwise wipe it. run is filled here, since each handler
  // above returns.
  if (!previewDir.empty()) PrintPreviewSummary(std::cout, *run, previewDir);
  return run->onPreviousCopy ? kExitPreviousCopy : kExitNight;
}

}  // namespace
}  // namespace quillet

// The order matters: arguments and number settings are checked first, then the privilege is
// settled, and only then is the preview directory examined. The console is made last, once no
// usage error can follow.
int main(int argc, char** argv) {
  using namespace quillet;
  std::string previewDir;
  const CommandOption options[] = {{"--preview",
                                    [&previewDir](std::string_view dir) {
                                      previewDir = dir;
                                      // An empty directory is refused because an empty previewDir
                                      // stands for the real night: --preview "" would otherwise
                                      // change the files it was meant to spare.
                                      return !dir.empty();
                                    },
                                    "--preview takes a directory"}};
  // argc as the upper bound cannot be exceeded, since argv[0] is not an operand; a settings name
  // may therefore be spread over any number of arguments.
  const CommandLine line =
      ParseCommandLine(argc, argv, kHelp, 1, static_cast<std::size_t>(argc), options);
  if (line.exitStatus) return *line.exitStatus;
  if (const auto status = RefuseBadNumberSettings(kHelp)) return *status;
  // Before any file is opened: root becomes the working directory's owner.
  auto settled = SettlePrivilege("qlbull");
  // settled holds either an exit status or the context of the run. The reference taken next points
  // into it, so settled has to live until main ends.
  if (const int* status = std::get_if<int>(&settled)) return *status;
  RunContext& context = std::get<RunContext>(settled);
  // CommandTail takes arguments laid out like argv, so the program name goes first. The pointers
  // refer to the strings in line.operands, which must stay unchanged until the tail is built. The
  // operands MY and SET.CFG give the one name "MY SET.CFG".
  std::vector<const char*> operands{argv[0]};
  for (const std::string& operand : line.operands) operands.push_back(operand.c_str());
  const std::string tail = CommandTail(static_cast<int>(operands.size()), operands.data());
  if (!previewDir.empty())
    if (const std::string why = PreviewDirectoryRefusal(context, tail, previewDir); !why.empty())
      return ReportUsageError(kHelp, why);

  // The progress lines are for whoever watches; a log pipe that closes must
  // not stop the night halfway.
  IgnoreBrokenPipe();
  const auto started = std::chrono::steady_clock::now();
  // Decides both the form of the output and the extra log lines: the header and the summary are
  // printed only when standard output is not a terminal.
  const bool onTerminal = ::isatty(STDOUT_FILENO) != 0;
  if (!onTerminal) PrintLogHeader(tail);
  BulletinConsole console(std::cout, onTerminal, &std::cerr, !NoColourAsked());
  NightSummary summary;
  const int status = Night(context, tail, console, summary, previewDir);
  // Printed for failed nights too, so the log shows the status the program is about to return.
  if (!onTerminal) PrintLogSummary(summary, status, started);
  return status;
}
