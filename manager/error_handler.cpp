// The manager's one error handler. Each path shows its screen; printer
// faults wait for the sysop and hand back, so the routine that sent to the
// printer (printing.cpp) sends the same bytes again.
#include "manager/error_handler.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/console/screen.h"
#include "common/files/dos_error.h"
#include "common/formats/number_text.h"

namespace quillet {
namespace {

struct Placed {
  int row;
  int col;
  std::string_view text;
};

// The heading every path starts with.
constexpr int kErrorRow = 2, kErrorCol = 35;
constexpr std::string_view kErrorLabel = "Error: ";
constexpr int kErrorBlanks = 22;

// Missing-file screen (53), from row 5, column 1.
constexpr int kMissingFirstRow = 5;
constexpr std::string_view kMissingIntro =
    "        Quillet can not find one or more files... It's possible that";
constexpr std::string_view kMissingNameLead = "        the filename is: ";
constexpr std::string_view kMissingNameJoin = ", or : ";
constexpr std::string_view kMissingPathAdvice[] = {
    "        You may also want to verify that you have the correct path to your",
    "        VBBS Data Directory. This is the format you should have in your",
    "        QLSET.CFG file:  X:\\path    Where X is the drive, and path is the",
    "        Path to the USERFILE.DAT file. NOTE: The last character in your ",
    "        path statement must NOT be a '\\'...",
};
constexpr std::string_view kMissingTemplateAdvice[] = {
    "        If Your are Printing A Template, and using The [D]efault Template,",
    "        Make sure that 'QLTEXT.DAT' (8 1/2 X 11 Template) and 'QLCARD.DAT'",
    "        (4 X 6 Post-Card Template Exist. If You are importing a template,",
    "        verify that the path AND filename are correct... ",
};
constexpr Placed kMissingEnd = {23, 1, "Hit a key to end..."};
constexpr int kMissingPause = 100;

// Printer fault (25, 27, 57), in 12/0.
constexpr Placed kPrinterFault[] = {
    {12, 30, "Printer Error!"},
    {13, 10, "Check Your Printer for Paper and make sure it's Online..."},
    {14, 20, "Then Hit Enter Until Printing Resumes..."},
};
// How to give up, under them.
constexpr Placed kPrinterGiveUp = {15, 20, "Or Hit Esc to Give Up Printing..."};
// What a failed print command said, one line a row.
constexpr int kPrinterDetailRow = 16, kPrinterDetailCol = 2;
// Removed in this order once the sysop has pressed a key.
constexpr int kPrinterBlankRows[] = {14, 12, 13, 15};
constexpr int kPrinterBlankCol = 10, kPrinterBlanks = 64;

// Problem report (55), then the main menu.
constexpr int kProblemRow = 14, kProblemCol = 40;
constexpr std::string_view kProblemLabel = "ERROR: ";
constexpr int kProblemFileRow = 16, kProblemFileCol = 40;
constexpr Placed kProblemReport[] = {
    {18, 10, "Please fill out the BUG.RPT and send it to the Author via"},
    {20, 10, "Report it on the Quillet issue page (see README)"},
};
constexpr int kProblemPause = 5;

// No-printer screen (68).
constexpr Placed kNoPrinter[] = {
    {10, 20, "The Output Device does not Exist..."},
    {11, 16, "The printer must be connected to a LPT Port"},
};
constexpr int kNoPrinterPause = 5;

// General report (any other number).
constexpr int kGeneralRow = 9, kGeneralCol = 30;
constexpr std::string_view kGeneralLabel = "     Error: ";
constexpr Placed kGeneralReport[] = {
    {11, 23, "Report Error Number to Author: "},
    {12, 10, "If your Printer was not in ready mode, then there is nothing"},
    {13, 10, "           I can do about this error at this time...."},
    {15, 10, "If you were not accessing a printer fuction, then write down the"},
};
// Written on the line after the last one above, from column 1.
constexpr std::string_view kGeneralLastLine =
    "       error and send the bug report to the Autor...";
constexpr int kGeneralPause = 5;

void WriteAll(Console& console, std::span<const Placed> lines) {
  for (const auto& line : lines) {
    console.Locate(line.row, line.col);
    console.Write(line.text);
  }
}

std::string ExitReport(const DosError& error) {
  return "qlet: " + ReportDosError(error, ErrorStyle::kNumbered);
}

// The platform's message and the file, shown beside the error number.
std::string Cause(const DosError& error) { return FormatDosError(error, ErrorStyle::kNightLog); }

// Each screen that ends the work returns what the handler throws next.
ManagerExit MissingFileScreen(Manager& manager, const DosError& error) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.Locate(kMissingFirstRow, 1);
  console.Write(kMissingIntro);
  console.EndLine();
  console.Write(kMissingNameLead);
  console.SetColour(kLightRed, kBlack);
  // With neither name known (QLSET.CFG at start-up), the file that was not
  // found stands in the first place, so the screen names the cause.
  const bool namesKnown = !manager.CurrentBatchFile.empty() || !manager.CurrentTemplateFile.empty();
  console.Write(namesKnown ? manager.CurrentBatchFile : error.file());
  console.SetColour(kWhite, kBlack);
  console.Write(kMissingNameJoin);
  console.SetColour(kLightRed, kBlack);
  console.Write(manager.CurrentTemplateFile);
  console.EndLine();
  console.EndLine();
  console.SetColour(kYellow, kBlack);
  for (auto line : kMissingPathAdvice) {
    console.Write(line);
    console.EndLine();
  }
  console.EndLine();
  for (auto line : kMissingTemplateAdvice) {
    console.Write(line);
    console.EndLine();
  }
  console.SetColour(kWhite, kBlack);
  console.WriteAt(kMissingEnd.row, kMissingEnd.col, kWhite, kBlack, kMissingEnd.text);
  TimedPause(console, kMissingPause);
  console.Clear();
  console.Refresh();
  return ManagerExit{kExitMissingFile, ExitReport(error)};
}

// Returns once the sysop has pressed a key, over a cleared screen; Esc
// gives the job up instead.
void PrinterFaultScreen(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kLightRed, kBlack);
  WriteAll(console, kPrinterFault);
  WriteAll(console, {&kPrinterGiveUp, 1});
  const std::vector<std::string> details = manager.printer.FaultDetails();
  console.SetColour(kWhite, kBlack);
  for (std::size_t i = 0; i < details.size() && i < kFaultDetailLines; ++i)
    console.WriteAt(kPrinterDetailRow + static_cast<int>(i), kPrinterDetailCol, kWhite, kBlack,
                    details[i]);
  std::optional<Key> key;
  while (!(key = console.ReadKey(std::chrono::milliseconds(1000)))) {
  }
  const std::string blanks(kPrinterBlanks, ' ');
  for (int row : kPrinterBlankRows) {
    console.Locate(row, kPrinterBlankCol);
    console.Write(blanks);
  }
  for (std::size_t i = 0; i < details.size() && i < kFaultDetailLines; ++i)
    console.WriteAt(kPrinterDetailRow + static_cast<int>(i), kPrinterDetailCol, kWhite, kBlack,
                    std::string(kFaultDetailWidth, ' '));
  console.Locate(kErrorRow, kErrorCol);
  console.Write(std::string(kErrorBlanks, ' '));
  console.SetColour(kWhite, kBlack);
  if (key == kEscKey) {
    manager.printer.AbandonJob();
    throw PrintRunAbandoned{};
  }
}

BackToMainMenu ProblemReport(Manager& manager, const DosError& error) {
  Console& console = manager.console;
  console.Clear();
  console.Locate(kProblemRow, kProblemCol);
  console.Write(std::string(kProblemLabel) + PrintedNumber(error.number()));
  console.EndLine();
  console.Locate(kProblemFileRow, kProblemFileCol);
  console.Write(manager.CurrentBatchFile);
  WriteAll(console, kProblemReport);
  TimedPause(console, kProblemPause);
  return BackToMainMenu{};
}

ManagerExit NoPrinterScreen(Manager& manager, const DosError& error) {
  Console& console = manager.console;
  console.Clear();
  WriteAll(console, kNoPrinter);
  TimedPause(console, kNoPrinterPause);
  console.Clear();
  console.Refresh();
  return ManagerExit{kExitNoPrinter, ExitReport(error)};
}

ManagerExit GeneralReport(Manager& manager, const DosError& error) {
  Console& console = manager.console;
  console.Clear();
  console.Locate(kGeneralRow, kGeneralCol);
  const std::string heading = std::string(kGeneralLabel) + PrintedNumber(error.number());
  console.Write(heading);
  // What went wrong, as far as the row holds it; stderr has it whole after.
  const std::size_t room =
      static_cast<std::size_t>(Screen::kCols - kGeneralCol + 1) - heading.size();
  console.Write(Cause(error).substr(0, room));
  console.EndLine();
  WriteAll(console, kGeneralReport);
  console.EndLine();
  console.Write(kGeneralLastLine);
  TimedPause(console, kGeneralPause);
  return ManagerExit{kExitGeneralError, ExitReport(error)};
}

}  // namespace

bool IsPrinterFault(const DosError& error) {
  if (error.device() != ErrorDevice::kPrinter) return false;
  const int number = error.number();
  return number == kDeviceFault || number == kOutOfPaper || number == kDeviceIoError;
}

void ManagerErrorHandler(Manager& manager, const DosError& error) {
  // The files of the failed work close as its stack unwinds; on a printer
  // fault nothing unwinds, so the work goes on with its files open.
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.Locate(kErrorRow, kErrorCol);
  console.Write(std::string(kErrorLabel) + PrintedNumber(error.number()));
  console.EndLine();
  // A file's input/output error is 57 as well, and takes the general report.
  if (IsPrinterFault(error)) {
    PrinterFaultScreen(manager);
    return;
  }
  switch (error.number()) {
    case kFileNotFound: throw MissingFileScreen(manager, error);
    case kFileAlreadyOpen: throw ProblemReport(manager, error);
    case kDeviceUnavailable: throw NoPrinterScreen(manager, error);
    default: throw GeneralReport(manager, error);
  }
}

void RunHandled(Manager& manager, const std::function<void()>& work) {
  // The handler's problem report throws from inside the catch, hence two levels.
  try {
    try {
      work();
    } catch (const DosError& error) {
      // PrintText retries the printer's faults where they happen; one that
      // reaches here has left its work unwound, so no retry can finish it.
      if (IsPrinterFault(error)) {
        manager.console.SetColour(kWhite, kBlack);
        throw GeneralReport(manager, error);
      }
      ManagerErrorHandler(manager, error);
    }
  } catch (const BackToMainMenu&) {
  } catch (const PrintRunAbandoned&) {
    // A print run that did not end its own way: back to the menu.
  }
}

}  // namespace quillet
