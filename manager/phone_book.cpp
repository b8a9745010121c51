// View Phone Book: lists the phone book on the screen page by page, all
// records or only those of one security level. The file is only read: whole,
// under the lock, before the first page, so no file stays open while the
// sysop reads a page.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/number_text.h"
#include "manager/screens.h"

namespace quillet {
namespace {

// The question, on row 21 of the quilldesk menu's screen.
constexpr int kQuestionRow = 21;
constexpr int kQuestionCol = 19;
constexpr int kLevelCol = 24;
constexpr std::string_view kLevelPrompt = "Security level to search for: ";
constexpr std::string_view kNotValid = " Is not a valid number, please retry";
constexpr int kNotValidPauseSeconds = 2;

constexpr int kEmptyRow = 23;
constexpr int kEmptyCol = 28;
constexpr std::string_view kEmpty = "The Phone-Book is Empty...";
constexpr int kEmptyPauseSeconds = 2;

// The page header, rows 1 to 4.
constexpr std::string_view kTitle = "         Selected Phone-List for: ";
constexpr std::string_view kRule =
    "_____________________________________________________________________________";
constexpr std::string_view kColumns =
    " #     Name:                 Handle:             H-Phone:       D-Phone:";

// A record line: each field at its full width, a later one overwriting
// what an earlier one left in its columns.
constexpr int kFirstRecordRow = 6;
constexpr int kNumberCol = 1;
constexpr int kNameCol = 8;
constexpr int kHandleCol = 30;
constexpr int kHomePhoneCol = 50;
constexpr int kDataPhoneCol = 65;

// The first page holds 16 lines, every later one 18.
constexpr std::int64_t kFirstPageBreak = 17;
constexpr std::int64_t kPageLength = 18;
constexpr int kPageRow = 24;
constexpr int kPageCol = 14;
constexpr int kPageSpinnerCol = 56;

constexpr int kEndRow = 24;
constexpr int kEndCol = 18;
constexpr std::string_view kEndPrompt = "    End of Data - Hit return to exit";

// 0 for all records, otherwise the level from 1 to 999.
int ChooseSearchLevel(Console& console) {
  for (;;) {
    console.Locate(kQuestionRow, kQuestionCol);
    HotKeyLabel(console, {"  Enter Search Criteria: [", "A", "]ll, [", "S", "]ecurity "});
    std::string answer = LineEntry(console, "");
    WriteBlanks(console, kQuestionRow, kQuestionCol, 46);
    if (answer != "S" && answer != "s") return 0;

    console.Locate(kQuestionRow, kLevelCol);
    // The sysop's entry is a single-precision number.
    auto level = static_cast<float>(NumberEntry(console, kLevelPrompt));
    if (level >= 1 && level <= 999 && std::floor(level) == level) return static_cast<int>(level);
    console.Locate(kQuestionRow, kQuestionCol);
    console.Write(PrintedSingle(level) + std::string(kNotValid));
    TimedPause(console, kNotValidPauseSeconds);
  }
}

void DrawPageHeader(Manager& manager) {
  Console& console = manager.console;
  console.Clear();
  console.WriteAt(
      1, 1, kLightCyan, kBlack,
      std::string(kTitle) + manager.settings.BbsName + " Printed: " + manager.clock.DateText());
  console.EndLine();
  console.WriteAt(2, 1, kYellow, kBlack, kRule);
  console.EndLine();
  console.WriteAt(3, 1, kWhite, kBlack, kColumns);
  console.EndLine();
  console.WriteAt(4, 1, kYellow, kBlack, kRule);
  console.EndLine();
  console.SetColour(kWhite, kBlack);
}

// Each field is a line of its own: the cursor goes to the next row after it.
void PrintField(Console& console, int row, int col, std::string_view text) {
  console.Locate(row, col);
  console.Write(text);
  console.EndLine();
}

void PrintRecordLine(Console& console, int row, const BatchRecord& record) {
  PrintField(console, row, kNumberCol, record.UserNumber.View());
  PrintField(console, row, kNameCol, record.Name.View());
  PrintField(console, row, kHandleCol, record.Handle.View());
  PrintField(console, row, kHomePhoneCol, record.HomePhone.View());
  if (record.DataPhone != record.HomePhone) {
    PrintField(console, row, kDataPhoneCol, record.DataPhone.View());
  }
}

// True for the next page, false when the sysop quits.
bool PagePrompt(Console& console) {
  console.WriteAt(kPageRow, kPageCol, kLightGreen, kBlack, "Hit Space-Bar to coninue, or [");
  console.SetColour(kYellow, kBlack);
  console.Write("Q");
  console.SetColour(kLightGreen, kBlack);
  console.Write("] to quit [ ]:");
  return KeyPrompt(console, kPageRow, kPageSpinnerCol, " Q", KeyKind::kLetter) == ' ';
}

std::vector<BatchRecord> ReadBook(BatchFile& book) {
  std::vector<BatchRecord> records;
  const std::int64_t count = book.Count();
  records.reserve(static_cast<std::size_t>(count));
  for (std::int64_t r = 1; r <= count; ++r) records.push_back(book.Read(r));
  return records;
}

// The phone book's records as they stand now. A missing book is made empty,
// as every screen makes a batch file it opens, under the changing lock.
std::vector<BatchRecord> PhoneBookNow(const RunContext& context) {
  {
    const ReadingLock lock(context);
    if (DosFileExists(context, kPhoneBookInViewer)) {
      BatchFile book(context, kPhoneBookInViewer);
      return ReadBook(book);
    }
  }
  const ChangingLock lock(context);
  BatchFile book(context, kPhoneBookInViewer);
  return ReadBook(book);
}

}  // namespace

void PhoneBookViewer(Manager& manager) {
  Console& console = manager.console;
  const int level = ChooseSearchLevel(console);

  const std::vector<BatchRecord> book = PhoneBookNow(manager.context);
  const auto count = static_cast<std::int64_t>(book.size());
  if (count == 0) {
    console.WriteAt(kEmptyRow, kEmptyCol, kYellow, kBlack, kEmpty);
    TimedPause(console, kEmptyPauseSeconds);
    console.SetColour(kWhite, kBlack);
    return;
  }

  DrawPageHeader(manager);
  int row = kFirstRecordRow;
  std::int64_t nextBreak = kFirstPageBreak;
  for (std::int64_t r = 1; r <= count; ++r) {
    const BatchRecord& record = book[static_cast<std::size_t>(r - 1)];
    if (r == nextBreak) {
      nextBreak = r + kPageLength;
      if (!PagePrompt(console)) return;
      console.SetColour(kYellow, kBlack);
      DrawPageHeader(manager);
      row = kFirstRecordRow;
    }
    // A record of another level takes no row, so the break moves one later.
    if (level > 0 && level != record.Security) {
      ++nextBreak;
      continue;
    }
    PrintRecordLine(console, row, record);
    ++row;
  }
  console.SetColour(kLightRed, kBlack);
  console.Locate(kEndRow, kEndCol);
  LineEntry(console, kEndPrompt, {.questionMark = false});
}

}  // namespace quillet
