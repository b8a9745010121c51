// FormPrinting: every record of the new-user file or the print queue as a
// label, a post-card or a letter, then the purge question.
#include "manager/form_printing.h"

#include <cmath>
#include <optional>

#include "common/batch.h"
#include "common/text.h"
#include "manager/screens.h"
#include "manager/templates.h"

namespace quillet {
namespace {

// The file choice.
constexpr int kPromptRow = 10;
constexpr int kFileCol = 11;
constexpr int kFileSpinnerCol = 64;
constexpr int kFileBlanks = 57;
constexpr std::string_view kNewUserFile = "Newuser.Dat";
constexpr std::string_view kPrintQueue = "QLPRINT.DAT";

// The form choice.
constexpr int kFormTitleCol = 18;
constexpr std::string_view kFormTitle = "Please Enter the Type of Form to be Printed:";
constexpr int kFormRow = 12;
constexpr int kFormCol = 10;
constexpr int kFormSpinnerCol = 68;
constexpr std::string_view kLetterTemplate = "QLTEXT.DAT";
constexpr std::string_view kCardTemplate = "QLCARD.DAT";

// The empty file.
constexpr int kEmptyRow = 14;
constexpr int kEmptyCol = 22;
constexpr std::string_view kEmptyText = "The Batch-File is Empty - Aborting...";

// Labels, on row 16.
constexpr int kStatusRow = 16;
constexpr int kLabelCountCol = 22;
constexpr int kLabelEntryCol = 55;
constexpr double kLabelTestLimit = 11;
constexpr std::string_view kTestingNotice = "      Printing Test patterns....                   ";
constexpr int kAlignCol = 6;
constexpr int kAlignBlanks = 72;
constexpr int kLabelNoticeCol = 25;
constexpr std::string_view kLabelNotice = "Printing... Hit any key to Abort...";

// Post-cards, on row 16.
constexpr int kCardCountCol = 25;
constexpr int kCardEntryCol = 49;
constexpr double kCardTestLimit = 10;
constexpr int kCardNoticeCol = 22;
constexpr std::string_view kCardNotice = "Printing... Hit <CR> to abort...";
constexpr int kReverseCol = 20;
constexpr std::string_view kReverseQuestion = "    Print text on reverse side? (Y/N):";
constexpr int kReverseBlanks = 41;

// The end of the run.
constexpr int kEndBlanksCol = 10;
constexpr int kEndBlanks = 58;
constexpr int kPurgeCol = 22;
constexpr std::string_view kPurgeQuestion = "  Purge Printed records? (Y/N): ";

// The forms.
constexpr std::string_view kTestLine = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kCardIndent = "              ";
constexpr std::size_t kCardLength = 24;
constexpr std::size_t kCardAddressLine = 9;  // line 10, counted from 0

// The number of forms "for k = 1 to t" prints.
int TestPatternCount(double t) { return t >= 1 ? static_cast<int>(std::floor(t)) : 0; }

void PrintLines(Manager& manager, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) PrintLine(manager, line);
}

std::string CityLine(const BatchRecord& record) {
  return record.City.Trimmed() + " , " + record.State.Str();
}

// Asks at the same place until the number is below `limit`.
double TestPatternEntry(Console& console, int col, double limit) {
  for (;;) {
    console.Locate(kStatusRow, col);
    double t = NumberEntry(console, "");
    if (t < limit) return t;
  }
}

void PrintLabels(Manager& manager, BatchFile& batch, std::int64_t count) {
  Console& console = manager.console;
  console.WriteAt(kStatusRow, kLabelCountCol, kYellow, kBlack, "Number of test-patterns");
  console.SetColour(kLightRed, kBlack);
  console.Write(" (MAX 10):");
  console.EndLine();
  double t = TestPatternEntry(console, kLabelEntryCol, kLabelTestLimit);
  console.WriteAt(kStatusRow, kLabelCountCol, kYellow, kBlack, kTestingNotice);
  for (int k = 0; k < TestPatternCount(t); ++k) PrintLines(manager, TestLabelLines());
  TimedPause(console, 3);
  console.Locate(kStatusRow, kAlignCol);
  HotKeyLabel(console, {"Re-Align Labels if Neccessary, Hit ", "SPACE ", "to Print Labels, or [",
                        "Q", "]uit..."});
  char key = WaitForKey(console, " Q");
  console.WriteAt(kStatusRow, kAlignCol, kWhite, kBlack, Blanks(kAlignBlanks));
  console.WriteAt(kStatusRow, kLabelNoticeCol, kYellow, kBlack, kLabelNotice);
  if (key == 'Q') return;
  for (std::int64_t r = 1; r <= count; ++r) {
    if (AbortKeyPressed(console)) return;
    BatchRecord record = batch.Read(r);
    PrintLines(manager, LabelLines(record));
    // Marked only once the label has gone to the printer.
    record.Mark.Assign("D");
    batch.Write(r, record);
  }
}

void PrintCards(Manager& manager, BatchFile& batch, std::int64_t count) {
  Console& console = manager.console;
  console.WriteAt(kStatusRow, kCardCountCol, kWhite, kBlack, "Number of test-patterns:");
  double t = TestPatternEntry(console, kCardEntryCol, kCardTestLimit);
  console.WriteAt(kStatusRow, kCardNoticeCol, kWhite, kBlack, kCardNotice);
  if (t < 0) return;
  for (int k = 0; k < TestPatternCount(t); ++k)
    PrintLines(manager, TestCardLines(manager.settings));
  for (std::int64_t r = 1; r <= count; ++r) {
    if (AbortKeyPressed(console)) return;
    BatchRecord record = batch.Read(r);
    PrintLines(manager, CardFrontLines(manager.settings, record));
    record.Mark.Assign("D");
    batch.Write(r, record);
  }
  console.WriteAt(kStatusRow, kReverseCol, kWhite, kBlack, kReverseQuestion);
  char key = WaitForKey(console, "YN");
  console.WriteAt(kStatusRow, kReverseCol, kWhite, kBlack, Blanks(kReverseBlanks));
  if (key == 'N') return;
  if (ChooseTemplate(manager, TemplateUse::kCardBack)) PrintCardBacks(manager, batch, count);
}

// Everything before the end of the run; the batch file is closed on return.
void RunForms(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.Locate(kPromptRow, kFileCol);
  HotKeyLabel(console, {"Select: [", "N", "]ew User-File, or [", "P", "]rint-Queue or [", "Q",
                        "]uit [ ]:"});
  char file = KeyPrompt(console, kPromptRow, kFileSpinnerCol, "NPQ", KeyKind::kLetter);
  if (file == 'Q') return;
  manager.CurrentBatchFile = std::string(file == 'N' ? kNewUserFile : kPrintQueue);

  console.WriteAt(kPromptRow, kFileCol, kWhite, kBlack, Blanks(kFileBlanks));
  console.WriteAt(kPromptRow, kFormTitleCol, kWhite, kBlack, kFormTitle);
  console.Locate(kFormRow, kFormCol);
  HotKeyLabel(console, {"[", "C", "]ards, [", "L", "]abels, [", "T",
                        "]emplate(8-1/2 X 11 Letter), [", "Q", "]uit [ ]:"});
  char form = KeyPrompt(console, kFormRow, kFormSpinnerCol, "CLTQ", KeyKind::kLetter);
  if (form == 'Q') return;
  if (form == 'T') manager.CurrentTemplateFile = std::string(kLetterTemplate);
  if (form == 'C') manager.CurrentTemplateFile = std::string(kCardTemplate);

  BatchFile batch(manager.CurrentBatchFile);
  std::int64_t count = batch.Count();
  if (count == 0) {
    manager.PurgePending = "N";
    console.WriteAt(kEmptyRow, kEmptyCol, kLightRed, kBlack, kEmptyText);
    TimedPause(console, 2);
    return;
  }
  manager.PurgePending = "Y";
  if (form == 'L') {
    PrintLabels(manager, batch, count);
  } else if (form == 'C') {
    PrintCards(manager, batch, count);
  } else if (ChooseTemplate(manager, TemplateUse::kLetter)) {
    PrintLetters(manager, batch, count);
  }
}

}  // namespace

std::vector<std::string> LabelLines(const BatchRecord& record) {
  return {record.Name.Str(), record.Address.Str(), CityLine(record), record.Zip.Str(), "", ""};
}

std::vector<std::string> TestLabelLines() {
  std::string x(kTestLine);
  return {x, x, x, x, "", ""};
}

std::vector<std::string> CardFrontLines(const ManagerSettings& bbs, const BatchRecord& record) {
  std::vector<std::string> lines(kCardLength);
  lines[0] = bbs.BbsName;
  lines[1] = bbs.BbsAddress;
  lines[2] = bbs.BbsCity + "," + bbs.BbsState + " " + bbs.BbsZip;
  std::string indent(kCardIndent);
  lines[kCardAddressLine] = indent + record.Name.Str();
  lines[kCardAddressLine + 1] = indent + record.Address.Str();
  lines[kCardAddressLine + 2] = indent + CityLine(record);
  lines[kCardAddressLine + 3] = indent + record.Zip.Str();
  return lines;
}

std::vector<std::string> TestCardLines(const ManagerSettings& bbs) {
  std::vector<std::string> lines(kCardLength);
  lines[0] = bbs.BbsName;
  lines[1] = bbs.BbsAddress;
  lines[2] = bbs.BbsCity + "," + bbs.BbsState;
  lines[3] = bbs.BbsZip;
  std::string x = std::string(kCardIndent) + std::string(kTestLine);
  for (std::size_t i = 0; i < 3; ++i) lines[kCardAddressLine + i] = x;
  return lines;
}

void FormPrinting(Manager& manager) {
  RunForms(manager);
  Console& console = manager.console;
  console.WriteAt(kStatusRow, kEndBlanksCol, kWhite, kBlack, Blanks(kEndBlanks));
  if (manager.PurgePending != "Y") return;
  console.WriteAt(kStatusRow, kPurgeCol, kWhite, kBlack, kPurgeQuestion);
  if (WaitForKey(console, "YN") == 'Y') PackBatchFiles(manager);
}

}  // namespace quillet
