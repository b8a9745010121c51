// Letters and post-card backs merged from a text template.
#include "manager/templates.h"

#include <optional>

#include "common/files/file_io.h"
#include "common/text/text.h"
#include "manager/abort_key.h"
#include "manager/printing.h"

namespace quillet {
namespace {

// The template choice, on rows 10 and 12.
constexpr int kChoiceRow = 12;
constexpr int kChoiceBlankRow = 10;
constexpr int kChoiceBlankCol = 10;
constexpr int kChoiceBlanks = 54;
constexpr int kChoiceCol = 16;
constexpr std::string_view kChoicePieces[] = {
    "Use [", "D", "]efault, [", "C", "]ustom Text-File, or [", "Q", "]uit [ ]:           "};
constexpr int kChoiceSpinnerCol = 62;
constexpr int kClearCol = 12;
constexpr int kImportCol = 20;
constexpr std::string_view kImportPrompt = "Filename to Import: ";

// Letters: the paper prompt and the printing notice.
constexpr std::string_view kAlignPrompt = "Align 8 1/2 X 11 Paper at top-of-form and hit Return...";
constexpr int kLetterNoticeCol = 25;
constexpr std::string_view kLetterNotice = "Printing... Hit any key to abort";

// Card backs: the forms prompt and the printing notice.
constexpr int kCardPromptCol = 22;
constexpr std::string_view kCardPrompt = "Ready forms and printer, then hit <CR>:";
constexpr int kCardEntryCol = 62;
constexpr std::string_view kCardNotice = "  Printing... Hit <CR> to abort...       ";

// One form: the margin, where the line counter starts and the length limit.
constexpr std::string_view kMargin = "     ";
constexpr int kLetterFirstLine = 3;
constexpr int kLetterLimit = 65;
constexpr int kCardFirstLine = 1;
constexpr int kCardLimit = 21;

// Prints one form; false when a key ended it before its last template line.
bool PrintForm(Manager& manager, const BatchRecord& record, const std::vector<std::string>& lines,
               int lineCounter, int limit) {
  // The name is user data, blanked of control bytes; the template is the
  // sysop's own and goes as it is, its printer codes meant.
  PrintLine(manager, std::string(kMargin) + std::string(kMargin) +
                         BlankControlBytes(Salutation(record)) + ",");
  PrintLine(manager, kMargin);
  PrintLine(manager, kMargin);
  for (const std::string& line : lines) {
    if (AbortKeyPressed(manager.console)) return false;
    PrintLine(manager, std::string(kMargin) + line);
    ++lineCounter;
  }
  if (lineCounter < limit) {
    for (int k = lineCounter; k <= limit; ++k) PrintLine(manager, "");
  }
  return true;
}

// The lines of one form: the greeting, two margin lines, the template, and
// the empty lines from the counter up to the limit.
int FormLength(const std::vector<std::string>& lines, int lineCounter, int limit) {
  const int counted = lineCounter + static_cast<int>(lines.size());
  return 3 + static_cast<int>(lines.size()) + (counted < limit ? limit - counted + 1 : 0);
}

}  // namespace

std::string Salutation(const BatchRecord& record) {
  std::string name = record.Name.Trimmed();
  auto blank = name.find(' ');
  if (blank == std::string::npos) return {};
  return name.substr(0, blank);
}

std::optional<std::vector<std::string>> ChooseTemplate(Manager& manager, TemplateUse use) {
  Console& console = manager.console;
  console.WriteAt(kChoiceBlankRow, kChoiceBlankCol, kWhite, kBlack, Blanks(kChoiceBlanks));
  console.WriteAt(kChoiceRow, kChoiceBlankCol, kWhite, kBlack, Blanks(kChoiceBlanks));
  console.Locate(kChoiceRow, kChoiceCol);
  HotKeyLabel(console, {kChoicePieces[0], kChoicePieces[1], kChoicePieces[2], kChoicePieces[3],
                        kChoicePieces[4], kChoicePieces[5], kChoicePieces[6]});
  char key = KeyPrompt(console, kChoiceRow, kChoiceSpinnerCol, "DCQ", KeyKind::kLetter);
  if (key == 'Q') return std::nullopt;
  if (key == 'C') {
    console.WriteAt(kChoiceRow, kClearCol, kWhite, kBlack, Blanks(53));
    console.Locate(kChoiceRow, kImportCol);
    manager.CurrentTemplateFile = LineEntry(console, kImportPrompt, {.questionMark = false});
    console.WriteAt(kChoiceRow, kImportCol, kWhite, kBlack, Blanks(48));
    console.WriteAt(kChoiceRow, kClearCol, kWhite, kBlack, Blanks(52));
  } else {
    manager.CurrentTemplateFile =
        (use == TemplateUse::kLetter ? kDefaultLetterTemplate : kDefaultCardTemplate).str();
    console.WriteAt(kChoiceRow, kClearCol, kWhite, kBlack, Blanks(53));
  }
  // Every form prints the same lines: read once, now.
  // Typed or chosen, the template is named as a DOS name.
  return SplitDosLines(ReadWholeFile(manager.context, DosName(manager.CurrentTemplateFile)));
}

void PrintLetters(Manager& manager, const std::vector<PrintedRecord>& records,
                  const std::vector<std::string>& lines, PrintJob& job) {
  Console& console = manager.console;
  console.SetColour(kLightGreen, kBlack);
  console.Locate(kChoiceRow, kClearCol);
  LineEntry(console, kAlignPrompt);
  console.WriteAt(kChoiceRow, kClearCol, kLightGreen, kBlack, Blanks(60));
  console.WriteAt(kChoiceRow, kLetterNoticeCol, kYellow, kBlack, kLetterNotice);
  manager.printer.NameJobs("letters", FormLength(lines, kLetterFirstLine, kLetterLimit));
  for (const PrintedRecord& printed : records) {
    // A letter cut short by the abort key is not marked: it was not printed.
    if (!PrintForm(manager, printed.record, lines, kLetterFirstLine, kLetterLimit)) break;
    job.Printed(printed);
  }
  job.End();
}

void PrintCardBacks(Manager& manager, const std::vector<PrintedRecord>& records,
                    const std::vector<std::string>& lines) {
  Console& console = manager.console;
  console.WriteAt(kChoiceRow, kCardPromptCol, kYellow, kBlack, kCardPrompt);
  console.Locate(kChoiceRow, kCardEntryCol);
  LineEntry(console, "");
  console.WriteAt(kChoiceRow, kCardPromptCol, kYellow, kBlack, kCardNotice);
  manager.printer.NameJobs("card-backs", FormLength(lines, kCardFirstLine, kCardLimit));
  for (const PrintedRecord& printed : records) {
    if (AbortKeyPressed(console)) break;
    if (!PrintForm(manager, printed.record, lines, kCardFirstLine, kCardLimit)) break;
  }
  EndPrintJob(manager);
}

}  // namespace quillet
