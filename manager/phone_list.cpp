// PhoneListPrint: QLPHONE.DAT on the line printer, in file order.
#include "manager/phone_list.h"

#include <vector>

#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/number_text.h"
#include "common/text/cp437.h"
#include "common/text/text.h"
#include "manager/abort_key.h"
#include "manager/printing.h"
#include "manager/screens.h"

namespace quillet {
namespace {

// The ready box, white on blue, with the prompt's brackets on its right.
constexpr int kBoxCol = 10;
constexpr std::size_t kBoxInside = 60;
constexpr int kBoxTextCol = 17;
constexpr int kSpinnerRow = 11;
constexpr int kSpinnerCol = 64;

// The column choice.
constexpr int kChoiceRow = 10;
constexpr int kChoiceCol = 18;
constexpr int kChoiceSpinnerCol = 54;

// The empty phone book.
constexpr int kEmptyRow = 10;
constexpr int kEmptyBlanksCol = 10;
constexpr int kEmptyBlanks = 47;
constexpr int kEmptyCol = 27;
constexpr std::string_view kEmptyText = "The Phone-Book is Empty...";

// The list's geometry.
constexpr std::size_t kPageWidth = 79;
constexpr std::int64_t kRecordsPerPage = 58;
constexpr std::size_t kNumberWidth = 5;
constexpr std::size_t kNameWidth = 40;
constexpr std::size_t kSecurityWidth = 6;
constexpr std::string_view kRule =
    "______________________________________________________________________________";
constexpr std::string_view kColumnTail =
    "                                   Sec:   H-Phone:     D-Phone:  ";
constexpr std::string_view kFormFeed = "\f";

// The box text is drawn in the box's colours, the keys in yellow.
void WriteOnBlue(Console& console, int fg, std::string_view text) {
  console.SetColour(fg, kBlue);
  console.Write(text);
}

std::string BoxLine(char left, char fill, char right) {
  return left + std::string(kBoxInside, fill) + right;
}

void PrintHeader(Manager& manager, PhoneColumn column, std::int64_t page) {
  PrintLine(manager, PhoneListTitle(manager.settings.BbsName, manager.clock.DateText(), page));
  PrintLine(manager, kRule);
  PrintLine(manager, std::string("#    ") + (column == PhoneColumn::kHandle ? "Handle" : "Name") +
                         std::string(kColumnTail));
  PrintLine(manager, kRule);
}

// The list, in one job; a key pressed between two records ends it early,
// the page ejected.
void PrintPages(Manager& manager, const std::vector<BatchRecord>& book, PhoneColumn column) {
  std::int64_t page = 1;
  std::int64_t nextBreak = kRecordsPerPage;
  PrintHeader(manager, column, page);
  for (std::int64_t r = 1; r <= static_cast<std::int64_t>(book.size()); ++r) {
    if (AbortKeyPressed(manager.console)) break;
    const BatchRecord& record = book[static_cast<std::size_t>(r - 1)];
    if (r == nextBreak) {
      ++page;
      nextBreak = r + kRecordsPerPage;
      PrintLine(manager, kFormFeed);
      PrintHeader(manager, column, page);
    }
    PrintLine(manager, PhoneListLine(record, column));
  }
  PrintLine(manager, kFormFeed);
}

}  // namespace

std::string PhoneListTitle(std::string_view bbsName, std::string_view date, std::int64_t page) {
  std::string title =
      "Phone-List for: " + std::string(bbsName) + " Printed: " + std::string(date) + "  Page:";
  std::size_t indent = 0;
  if (title.size() <= kPageWidth) {
    std::size_t spare = kPageWidth - title.size();
    indent = spare / 2;
    // A half goes to the even count.
    if (spare % 2 == 1 && indent % 2 == 1) ++indent;
  }
  return std::string(indent, ' ') + title + NumberText(page);
}

std::string PhoneListLine(const BatchRecord& record, PhoneColumn column) {
  std::string line = PadRight(record.UserNumber.Trimmed(), kNumberWidth);
  if (column == PhoneColumn::kName) {
    line += PadRight(record.Name.Trimmed(), kNameWidth);
  } else {
    line += PadRight(record.Handle.Trimmed(), kNameWidth) + "  ";
  }
  line += PadRight(TrimBlanks(NumberText(record.Security)), kSecurityWidth);
  std::string home = record.HomePhone.Trimmed();
  std::string data = record.DataPhone.Trimmed();
  line += home;
  if (home != data) line += " " + data;
  // The fields are user data: no control byte reaches the printer.
  return BlankControlBytes(line);
}

void PhoneListPrint(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.WriteAt(10, kBoxCol, kWhite, kBlue,
                  BoxLine(kDoubleBarTopLeft, kDoubleHorizontal, kDoubleBarTopRight));
  console.WriteAt(11, kBoxCol, kWhite, kBlue, BoxLine(kThinVertical, ' ', kThinVertical));
  console.WriteAt(12, kBoxCol, kWhite, kBlue,
                  BoxLine(kDoubleBarBottomLeft, kDoubleHorizontal, kDoubleBarBottomRight));
  console.Locate(11, kBoxTextCol);
  WriteOnBlue(console, kWhite, "Hit [");
  WriteOnBlue(console, kYellow, "1");
  WriteOnBlue(console, kWhite, "] if Printer is Ready, or ");
  WriteOnBlue(console, kYellow, "[2");
  WriteOnBlue(console, kWhite, "] to Abort");
  console.WriteAt(kSpinnerRow, kSpinnerCol - 1, kWhite, kBlue, "[");
  console.WriteAt(kSpinnerRow, kSpinnerCol + 1, kWhite, kBlue, "]");
  KeyPromptOptions inBox;
  inBox.spinnerBackground = kBlue;
  if (KeyPrompt(console, kSpinnerRow, kSpinnerCol, "12", KeyKind::kDigit, inBox) == '2') return;

  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.Locate(kChoiceRow, kChoiceCol);
  HotKeyLabel(console, {"Print [", "H", "]andles, [", "N", "]ames or [", "Q", "]uit [ ]:"});
  char choice = KeyPrompt(console, kChoiceRow, kChoiceSpinnerCol, "HNQ", KeyKind::kLetter);
  if (choice == 'Q') return;
  PhoneColumn column = choice == 'H' ? PhoneColumn::kHandle : PhoneColumn::kName;

  manager.CurrentBatchFile = kPhoneBook.str();
  // Read whole before printing: no file stays open while the printer, or
  // the sysop at a printer fault, keeps the list waiting.
  std::vector<BatchRecord> book;
  {
    ChangingLock lock(manager.context);
    BatchFile file(manager.context, kPhoneBook);
    const std::int64_t count = file.Count();
    for (std::int64_t r = 1; r <= count; ++r) book.push_back(file.Read(r));
  }
  if (book.empty()) {
    console.WriteAt(kEmptyRow, kEmptyBlanksCol, kLightRed, kBlack, std::string(kEmptyBlanks, ' '));
    console.WriteAt(kEmptyRow, kEmptyCol, kLightRed, kBlack, kEmptyText);
    TimedPause(console, 2);
    return;
  }

  try {
    manager.printer.NameJobs("phone-list", std::nullopt);
    PrintPages(manager, book, column);
    EndPrintJob(manager);
  } catch (const PrintRunAbandoned&) {
    // Given up at a printer fault: nothing more is sent.
  }
}

}  // namespace quillet
