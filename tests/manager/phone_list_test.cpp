// The printed phone book: header centring, page breaks, columns, the empty
// book, quitting and the key that stops the list.
#include "manager/phone_list.h"

#include <gtest/gtest.h>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "manager/screens.h"
#include "tests/manager/print_fixture.h"
#include "tests/support/recording_printer.h"

namespace quillet::testing {
namespace {

const std::string kRule(78, '_');
const std::string kTitle =
    "Phone-List for: Quill Board Printed: 03-15-1994  Page:";  // 54: 12 blanks
const std::string kNameColumns =
    "#    Name                                   Sec:   H-Phone:     D-Phone:  ";
const std::string kHandleColumns =
    "#    Handle                                   Sec:   H-Phone:     D-Phone:  ";

std::vector<std::string> Header(std::string columns, int page) {
  return {std::string(12, ' ') + kTitle + " " + std::to_string(page), kRule, columns, kRule};
}

std::string Numbered(int r) { return "User " + std::to_string(r); }

std::string NameLine(int r) {
  return Pad(std::to_string(r), 5) + Pad(Numbered(r) + " Smith", 40) + Pad("10", 6) +
         "513-555-0101 513-555-0199";
}

void WriteNumberedBook(int count) {
  std::vector<BatchRecord> records;
  for (int r = 1; r <= count; ++r)
    records.push_back(
        Person(std::to_string(r), Numbered(r) + " Smith", "Handle" + std::to_string(r)));
  WriteBatchFile(kPhoneBook.text(), records);
}

using PhoneListTest = PrintTest;

TEST(PhoneListTitleTest, CentresIn79ColumnsWithHalvesToEven) {
  // The title without the BBS name is 43 characters.
  struct Case {
    std::size_t nameLength;
    std::size_t indent;
  } cases[] = {{5, 16}, {6, 15}, {7, 14}, {8, 14}, {36, 0}, {37, 0}, {60, 0}};
  for (const Case& c : cases) {
    std::string name(c.nameLength, 'B');
    std::string title = "Phone-List for: " + name + " Printed: 01-02-1995  Page:";
    EXPECT_EQ(PhoneListTitle(name, "01-02-1995", 3), std::string(c.indent, ' ') + title + " 3")
        << "title of " << title.size();
  }
}

TEST_F(PhoneListTest, PagesHold57ThenEvery58Records) {
  for (int count : {57, 58, 116}) {
    printer = RecordingPrinter();
    WriteNumberedBook(count);
    Script({Keys("1"), Keys("n")});
    PhoneListPrint(manager);

    std::vector<std::string> expected = Header(kNameColumns, 1);
    for (int r = 1; r <= count; ++r) {
      if (r == 58 || r == 116) {
        expected.push_back("\f");
        Append(expected, Header(kNameColumns, r == 58 ? 2 : 3));
      }
      expected.push_back(NameLine(r));
    }
    expected.push_back("\f");
    SCOPED_TRACE(count);
    ExpectPrinted(expected);
  }
  EXPECT_EQ(manager.CurrentBatchFile, "QLPHONE.DAT");
}

TEST_F(PhoneListTest, ColumnsForHandlesAndNamesAndThePhones) {
  BatchRecord same = Person("12", "  Ann Lee  ", "  Annie  ", 255);
  same.DataPhone.Assign("513-555-0101");
  BatchRecord noData = Person("345", "Bo Diddley", "Bo", -5);
  noData.DataPhone.Assign("");
  BatchRecord printed = Person("6", "Cy Young", "Pitcher", 0);
  printed.Mark.Assign("D");
  WriteBatchFile(kPhoneBook.text(), {same, noData, printed});

  Script({Keys("1"), Keys("H")});
  PhoneListPrint(manager);
  std::vector<std::string> expected = Header(kHandleColumns, 1);
  Append(expected,
         {Pad("12", 5) + Pad("Annie", 42) + Pad("255", 6) + "513-555-0101",
          Pad("345", 5) + Pad("Bo", 42) + Pad("-5", 6) + "513-555-0101 ",
          Pad("6", 5) + Pad("Pitcher", 42) + Pad("0", 6) + "513-555-0101 513-555-0199", "\f"});
  ExpectPrinted(expected);

  printer = RecordingPrinter();
  Script({Keys("1"), Keys("N")});
  PhoneListPrint(manager);
  expected = Header(kNameColumns, 1);
  Append(expected,
         {Pad("12", 5) + Pad("Ann Lee", 40) + Pad("255", 6) + "513-555-0101",
          Pad("345", 5) + Pad("Bo Diddley", 40) + Pad("-5", 6) + "513-555-0101 ",
          Pad("6", 5) + Pad("Cy Young", 40) + Pad("0", 6) + "513-555-0101 513-555-0199", "\f"});
  ExpectPrinted(expected);
  // Printing leaves the book as it was.
  EXPECT_EQ(Marks(kPhoneBook.text()), "PPD");
}

// The screen as it stands when the procedure next waits for a key, then `keys`.
Step Snapshot(Screen& into, std::string keys) {
  return [&into, keys](ScriptedConsole& c) {
    into = c.screen();
    c.Type(keys);
  };
}

TEST(PhoneListLineTest, ControlBytesOfTheRecordArePrintedAsBlanks) {
  BatchRecord r = Person("7\x1B", "Ann\x1B(s3B Lee", "An\x0Cnie");
  r.HomePhone.Assign(
      "513\x07"
      "555");
  r.DataPhone.Assign(
      "513\x07"
      "555");
  EXPECT_EQ(PhoneListLine(r, PhoneColumn::kName),
            "7    " + Pad("Ann (s3B Lee", 40) + "10    513 555");
  EXPECT_EQ(PhoneListLine(r, PhoneColumn::kHandle), "7    " + Pad("An nie", 42) + "10    513 555");
}

TEST_F(PhoneListTest, ReadyBoxAndColumnChoiceScreens) {
  WriteNumberedBook(1);
  Screen ready, choice;
  // A key that is not accepted lets the spinner draw its first frame.
  Script({Keys("x"), Snapshot(ready, "1"), Keys("x"), Snapshot(choice, "Q")});
  PhoneListPrint(manager);

  EXPECT_EQ(ShownRowTrimmed(ready, 10), std::string(9, ' ') + "╒" + Repeat("═", 60) + "╕");
  EXPECT_EQ(ShownRowTrimmed(ready, 11),
            std::string(9, ' ') + "│      Hit [1] if Printer is Ready, or [2] to Abort  [|]     │");
  EXPECT_EQ(ShownRowTrimmed(ready, 12), std::string(9, ' ') + "╘" + Repeat("═", 60) + "╛");
  EXPECT_EQ(ColourRuns(ready, 11, 10, 71),
            "10-21:15/1 22:14/1 23-48:15/1 49-50:14/1 51-63:15/1 64:2/1 65-71:15/1");

  EXPECT_EQ(ShownRowTrimmed(choice, 10),
            std::string(17, ' ') + "Print [H]andles, [N]ames or [Q]uit [|]:");
  EXPECT_EQ(
      ColourRuns(choice, 10, 18, 57),
      "18-24:15/0 25:14/0 26-35:15/0 36:14/0 37-46:15/0 47:14/0 48-53:15/0 54:2/0 55-57:15/0");
  EXPECT_EQ(ShownRowTrimmed(choice, 11), "");  // the box was cleared away
  EXPECT_EQ(printer.Output(), "");
}

TEST_F(PhoneListTest, AbortAtTheBoxOrEmptyBookPrintsNothing) {
  Script({Keys("2")});
  PhoneListPrint(manager);
  EXPECT_EQ(printer.Sends(), 0);

  Script({Keys("1"), Keys("N")});
  PhoneListPrint(manager);
  EXPECT_EQ(printer.Sends(), 0);
  ASSERT_FALSE(console.pauses.empty());
  const Screen& shown = console.pauses.back();
  EXPECT_EQ(ShownRowTrimmed(shown, 10), std::string(26, ' ') + "The Phone-Book is Empty...");
  EXPECT_EQ(ColourRuns(shown, 10, 10, 56), "10-56:12/0");
  EXPECT_GE(console.Elapsed(), std::chrono::seconds(2));
  // The missing book was created empty.
  EXPECT_TRUE(DosFileExists(testing::ContextHere(), kPhoneBook));
}

TEST_F(PhoneListTest, KeyStopsBeforeTheNextRecordAndEjectsThePage) {
  WriteNumberedBook(5);
  Script({Keys("1"), KeysThenAbort("N", 2)});
  PhoneListPrint(manager);
  std::vector<std::string> expected = Header(kNameColumns, 1);
  Append(expected, {NameLine(1), NameLine(2), "\f"});
  ExpectPrinted(expected);
  EXPECT_EQ(console.PendingKeys(), 0u);  // the key was taken
}

TEST_F(PhoneListTest, APrintCommandGetsTheListAsOneJobAndEscGivesItUp) {
  WriteNumberedBook(5);
  printer = RecordingPrinter(RecordingPrinter::Kind::kCommand);
  Script({Keys("1"), Keys("N")});
  PhoneListPrint(manager);
  std::vector<std::string> expected = Header(kNameColumns, 1);
  for (int r = 1; r <= 5; ++r) expected.push_back(NameLine(r));
  expected.push_back("\f");
  ExpectPrinted(expected);
  EXPECT_EQ(printer.JobEnds().size(), 1u);

  // The job fails; Esc at the fault screen: nothing is delivered and nothing
  // more is sent, not even the form feed.
  printer = RecordingPrinter(RecordingPrinter::Kind::kCommand);
  printer.FailJobs(1, 1);
  Script({Keys("1"), Keys("N"), Keys("\x1B")});
  PhoneListPrint(manager);
  EXPECT_EQ(printer.Output(), "");
  EXPECT_EQ(printer.Sends(), 4 + 5 + 1);
}

}  // namespace
}  // namespace quillet::testing
