// Letters and post-card backs merged from a text template.
#include "manager/templates.h"

#include <chrono>
#include <optional>

#include "common/file_io.h"
#include "common/text.h"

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

// The template's lines, read when the first form opens the file and kept for
// the rest of the run: every form prints the same lines.
class TemplateLines {
 public:
  explicit TemplateLines(std::string name) : name_(std::move(name)) {}
  const std::vector<std::string>& Get() {
    if (!lines_) lines_ = SplitDosLines(ReadWholeFile(name_));
    return *lines_;
  }

 private:
  std::string name_;
  std::optional<std::vector<std::string>> lines_;
};

// Prints one form; false when a key ended it before its last template line.
bool PrintForm(Manager& manager, const BatchRecord& record, TemplateLines& lines,
               int lineCounter, int limit) {
  PrintLine(manager, std::string(kMargin) + std::string(kMargin) + Salutation(record) + ",");
  PrintLine(manager, kMargin);
  PrintLine(manager, kMargin);
  for (const std::string& line : lines.Get()) {
    if (AbortKeyPressed(manager.console)) return false;
    PrintLine(manager, std::string(kMargin) + line);
    ++lineCounter;
  }
  if (lineCounter < limit) {
    for (int k = lineCounter; k <= limit; ++k) PrintLine(manager, "");
  }
  return true;
}

}  // namespace

std::string Salutation(const BatchRecord& record) {
  std::string name = record.Name.Trimmed();
  auto blank = name.find(' ');
  if (blank == std::string::npos) return {};
  return name.substr(0, blank);
}

bool AbortKeyPressed(Console& console) {
  if (!console.KeyWaiting(std::chrono::milliseconds(0))) return false;
  console.ReadKey(std::chrono::milliseconds(0));
  return true;
}

bool ChooseTemplate(Manager& manager, TemplateUse use) {
  Console& console = manager.console;
  console.WriteAt(kChoiceBlankRow, kChoiceBlankCol, kWhite, kBlack, Blanks(kChoiceBlanks));
  console.WriteAt(kChoiceRow, kChoiceBlankCol, kWhite, kBlack, Blanks(kChoiceBlanks));
  console.Locate(kChoiceRow, kChoiceCol);
  HotKeyLabel(console, {kChoicePieces[0], kChoicePieces[1], kChoicePieces[2], kChoicePieces[3],
                        kChoicePieces[4], kChoicePieces[5], kChoicePieces[6]});
  char key = KeyPrompt(console, kChoiceRow, kChoiceSpinnerCol, "DCQ", KeyKind::kLetter);
  if (key == 'Q') return false;
  if (key == 'C') {
    console.WriteAt(kChoiceRow, kClearCol, kWhite, kBlack, Blanks(53));
    console.Locate(kChoiceRow, kImportCol);
    manager.CurrentTemplateFile = LineEntry(console, kImportPrompt, {.questionMark = false});
    console.WriteAt(kChoiceRow, kImportCol, kWhite, kBlack, Blanks(48));
    console.WriteAt(kChoiceRow, kClearCol, kWhite, kBlack, Blanks(52));
    return true;
  }
  manager.CurrentTemplateFile =
      std::string(use == TemplateUse::kLetter ? kDefaultLetterTemplate : kDefaultCardTemplate);
  console.WriteAt(kChoiceRow, kClearCol, kWhite, kBlack, Blanks(53));
  return true;
}

void PrintLetters(Manager& manager, BatchFile& batch, std::int64_t count) {
  Console& console = manager.console;
  console.SetColour(kLightGreen, kBlack);
  console.Locate(kChoiceRow, kClearCol);
  LineEntry(console, kAlignPrompt);
  console.WriteAt(kChoiceRow, kClearCol, kLightGreen, kBlack, Blanks(60));
  console.WriteAt(kChoiceRow, kLetterNoticeCol, kYellow, kBlack, kLetterNotice);
  TemplateLines lines(manager.CurrentTemplateFile);
  for (std::int64_t r = 1; r <= count; ++r) {
    BatchRecord record = batch.Read(r);
    // A letter cut short by the abort key is not marked: it was not printed.
    if (!PrintForm(manager, record, lines, kLetterFirstLine, kLetterLimit)) return;
    record.Mark.Assign("D");
    batch.Write(r, record);
  }
}

void PrintCardBacks(Manager& manager, BatchFile& batch, std::int64_t count) {
  Console& console = manager.console;
  console.WriteAt(kChoiceRow, kCardPromptCol, kYellow, kBlack, kCardPrompt);
  console.Locate(kChoiceRow, kCardEntryCol);
  LineEntry(console, "");
  console.WriteAt(kChoiceRow, kCardPromptCol, kYellow, kBlack, kCardNotice);
  TemplateLines lines(manager.CurrentTemplateFile);
  for (std::int64_t r = 1; r <= count; ++r) {
    if (AbortKeyPressed(console)) return;
    if (!PrintForm(manager, batch.Read(r), lines, kCardFirstLine, kCardLimit)) return;
  }
}

}  // namespace quillet
