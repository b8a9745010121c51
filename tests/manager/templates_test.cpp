// Letters and post-card backs: template lines, form lengths, salutations,
// template choice, aborts and faults.
#include "manager/templates.h"

#include <gtest/gtest.h>

#include "common/files/dos_error.h"
#include "manager/error_handler.h"
#include "manager/screens.h"
#include "tests/manager/print_fixture.h"
#include "tests/support/recording_printer.h"

namespace quillet::testing {
namespace {

// The margin stands in front of template text but not in front of the greeting, which has ten
// blanks of its own.
const std::string kMargin(5, ' ');

// The number in the text makes a lost, repeated or swapped line show up in a comparison. A count
// of 0 gives an empty template.
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back("Line " + std::to_string(k) + " of the text.");
  return lines;
}

void WriteTemplate(std::string_view name, const std::vector<std::string>& lines) {
  WriteFileBytes(std::string(name), JoinLines(lines));
}

// One form as printed: greeting, two margin lines, the template behind the
// margin, then empty lines until the form is `length` lines long.
std::vector<std::string> Form(std::string_view salutation, const std::vector<std::string>& lines,
                              std::size_t length) {
  // The greeting and two margin lines come to three lines, so a template of n lines makes a form
  // of n + 3 before padding. An empty salutation leaves a bare comma behind the ten blanks.
  std::vector<std::string> form = {std::string(10, ' ') + std::string(salutation) + ",", kMargin,
                                   kMargin};
  for (const auto& line : lines) form.push_back(kMargin + line);
  // A form already at or past `length` is neither padded nor cut, and the test also keeps the
  // unsigned subtraction from wrapping. A length of 0 therefore describes a form that was broken
  // off.
  if (form.size() < length) Append(form, EmptyLines(static_cast<int>(length - form.size())));
  return form;
}

// The records of a batch file as a run prints them.
std::vector<PrintedRecord> RunRecords(std::string_view file) {
  // Numbers count from 1 in file order, and records are taken whatever their mark.
  std::vector<PrintedRecord> records;
  std::int64_t r = 0;
  for (const BatchRecord& record : ReadBatchRecords(file)) records.push_back({++r, record});
  return records;
}

// Starts each test with two queued records marked "P", so a test can tell from the marks "PP",
// "DP" or "DD" which of them a run counted as printed. Tests that need other names write the queue
// again.
class TemplatesTest : public PrintTest {
 protected:
  TemplatesTest() {
    WriteBatchFile(kPrintQueue.text(),
                   {Person("1", "Ann Lee", "Annie"), Person("2", "Bo Diddley", "Bo")});
  }
};

TEST(SalutationTest, FirstWordOfTheTrimmedName) {
  // The salutation is what stands before the first blank once the outer blanks are gone. A name of
  // one word has no such blank and gives an empty salutation, so "Cher" is not greeted by name.
  struct Case {
    const char* name;
    const char* salutation;
  } cases[] = {{"John Quincy Adams", "John"},
               {"Cher", ""},
               {"   Mary Ann  ", "Mary"},
               {"", ""},
               {"  Prince  ", ""}};
  for (const Case& c : cases) {
    BatchRecord r;
    r.Name.Assign(c.name);
    EXPECT_EQ(Salutation(r), c.salutation) << '"' << c.name << '"';
  }
}

TEST_F(TemplatesTest, LetterAndCardBackLengthsByTemplateSize) {
  // Padding starts only when a form is at least two lines short of 66 for a letter or 24 for a
  // card back. With 61 lines a letter has 3 + 61 = 64 and is filled to 66, but with 62 it has 65
  // and stays so. Card backs do the same at 19 lines (22, filled to 24) and 20 lines (23, left
  // alone).
  struct Case {
    int templateLines;
    std::size_t letter;
    std::size_t cardBack;
  } cases[] = {{0, 66, 24}, {19, 66, 24}, {20, 66, 23}, {61, 66, 64}, {62, 65, 65}, {63, 66, 66}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateLines);
    std::vector<std::string> lines = NumberedLines(c.templateLines);
    WriteTemplate("QLTEXT.DAT", lines);
    WriteTemplate("QLCARD.DAT", lines);

    BatchRecord one = Person("1", "Ann Lee", "Annie");
    WriteBatchFile(kPrintQueue.text(), {one});
    // A fresh recorder makes the line counts below those of one run.
    printer = RecordingPrinter();
    Script({Keys("P"), Keys("T"), Keys("D"), Keys("\r"), Keys("N")});
    FormPrinting(manager);
    ExpectPrinted(Form("Ann", lines, c.letter));
    EXPECT_EQ(printer.Lines().size(), c.letter);

    // The letter run has changed the record's mark, so the queue is written anew for the card run.
    WriteBatchFile(kPrintQueue.text(), {one});
    printer = RecordingPrinter();
    Script({Keys("P"), Keys("C"), Keys("0\r"), Keys("Y"), Keys("D"), Keys("\r"), Keys("N")});
    FormPrinting(manager);
    std::vector<std::string> printed = printer.Lines();
    // The card front takes the first 24 lines. The check has to stop the test here, because the
    // iterator at 24 would pass the end of a shorter output.
    ASSERT_EQ(printed.size(), 24 + c.cardBack);
    std::vector<std::string> back(printed.begin() + 24, printed.end());
    EXPECT_EQ(back, Form("Ann", lines, c.cardBack));
  }
}

TEST_F(TemplatesTest, LettersMarkEveryRecordAndGreetByFirstName) {
  // The blank line is expected as a bare margin, the byte B3 unchanged, and the Ctrl-Z as no line
  // at all.
  std::vector<std::string> lines = {"Welcome to the board.", "", "\xB3 The Sysop"};
  // Edited on Linux: LF line ends and a Ctrl-Z at the end.
  WriteFileBytes("qltext.dat", "Welcome to the board.\n\n\xB3 The Sysop\n\x1A");
  WriteBatchFile(kPrintQueue.text(),
                 {Person("1", "  John Quincy Adams", "JQ"), Person("2", "Cher", "Cher")});
  Script({Keys("P"), Keys("T"), Keys("d"), Keys("\r"), Keys("N")});
  FormPrinting(manager);
  std::vector<std::string> expected = Form("John", lines, 66);
  Append(expected, Form("", lines, 66));
  ExpectPrinted(expected);
  // The first letter fills indexes 0 to 65, so index 66 is the greeting of the second, where the
  // one-word name leaves just the comma.
  EXPECT_EQ(printer.Lines()[66], std::string(10, ' ') + ",");
  EXPECT_EQ(Marks(kPrintQueue.text()), "DD");
  EXPECT_EQ(manager.CurrentTemplateFile, "qltext.dat");
}

TEST_F(TemplatesTest, CustomTemplateByName) {
  std::filesystem::create_directory("notes");
  // The name on disk differs in case and separator from the one typed below, so the run has to
  // find the file through a DOS spelling. The manager still keeps the name as it was typed.
  WriteTemplate("notes/Welcome.TXT", {"Custom."});
  Screen choice, import;
  // A key that is not accepted lets the spinner draw its first frame.
  Script({Keys("P"), Keys("T"), Keys("x"),
          [&](ScriptedConsole& c) {
            // The screen is copied before the next key is typed, since that key replaces the
            // prompt.
            choice = c.screen();
            c.Type("c");
          },
          [&](ScriptedConsole& c) {
            import = c.screen();
            c.Type("notes\\welcome.txt\r");
          },
          Keys("\r"), Keys("N")});
  FormPrinting(manager);
  EXPECT_EQ(ShownRowTrimmed(choice, 12),
            std::string(15, ' ') + "Use [D]efault, [C]ustom Text-File, or [Q]uit [|]:");
  // Runs read first-last column:foreground/background. The single columns 21, 32 and 55 are the
  // letters D, C and Q, and 62 is the spinner's frame.
  EXPECT_EQ(ColourRuns(choice, 12, 16, 62),
            "16-20:15/0 21:14/0 22-31:15/0 32:14/0 33-54:15/0 55:14/0 56-61:15/0 62:2/0");
  EXPECT_EQ(ShownRowTrimmed(import, 12), std::string(19, ' ') + "Filename to Import:");
  EXPECT_EQ(manager.CurrentTemplateFile, "notes\\welcome.txt");
  std::vector<std::string> expected = Form("Ann", {"Custom."}, 66);
  Append(expected, Form("Bo", {"Custom."}, 66));
  ExpectPrinted(expected);
}

TEST_F(TemplatesTest, QuitAtTheTemplatePromptPrintsNothingAndStillAsks) {
  // Stays false if the run ends without reaching the purge question, so a missing prompt fails the
  // test too.
  bool asked = false;
  Script({Keys("P"), Keys("T"), Keys("Q"), [&](ScriptedConsole& c) {
            asked = ShownRowTrimmed(c.screen(), 16) ==
                    std::string(21, ' ') + "  Purge Printed records? (Y/N):";
            c.Type("N");
          }});
  FormPrinting(manager);
  EXPECT_TRUE(asked);
  EXPECT_EQ(printer.Sends(), 0);
  EXPECT_EQ(Marks(kPrintQueue.text()), "PP");
}

TEST_F(TemplatesTest, CardBacksLeaveTheMarksAsTheyAre) {
  WriteTemplate("qlcard.dat", {"See you online."});
  // The direct call skips the template prompt, which is what sets this name in a run from the
  // menu.
  manager.CurrentTemplateFile = "qlcard.dat";
  Script({Keys("\r")});
  // Marks belong to the printing of the fronts, so a run of backs alone must leave "PP".
  PrintCardBacks(manager, RunRecords(kPrintQueue.text()), {"See you online."});
  std::vector<std::string> expected = Form("Ann", {"See you online."}, 24);
  Append(expected, Form("Bo", {"See you online."}, 24));
  ExpectPrinted(expected);
  EXPECT_EQ(Marks(kPrintQueue.text()), "PP");
}

TEST_F(TemplatesTest, KeyEndsTheRunBeforeTheNextLineOrRecord) {
  std::vector<std::string> lines = NumberedLines(5);
  WriteTemplate("QLTEXT.DAT", lines);
  // Five looks during the first letter, two during the second.
  Script({Keys("P"), Keys("T"), Keys("D"), KeysThenAbort("\r", 7), Keys("N")});
  FormPrinting(manager);
  std::vector<std::string> expected = Form("Ann", lines, 66);
  Append(expected, Form("Bo", {lines[0], lines[1]}, 0));
  ExpectPrinted(expected);
  // The letter cut short was not printed, so it stays to be printed again.
  EXPECT_EQ(Marks(kPrintQueue.text()), "DP");

  // Card backs look before each record and each line.
  WriteTemplate("QLCARD.DAT", {"One line."});
  manager.CurrentTemplateFile = "QLCARD.DAT";
  printer = RecordingPrinter();
  // The two looks are spent before Ann's record and before its one line. The third comes before
  // Bo's record, so Ann's form is complete and Bo's is not begun.
  Script({KeysThenAbort("\r", 2)});
  PrintCardBacks(manager, RunRecords(kPrintQueue.text()), {"One line."});
  ExpectPrinted(Form("Ann", {"One line."}, 24));
}

// A letter run fails with an empty printer and unchanged marks. A card run finds out about its
// back template after the fronts are printed, so those stay marked "D".
TEST_F(TemplatesTest, MissingTemplateIsReportedWhenChosenBeforeAnythingIsSent) {
  struct Case {
    const char* keys;   // form, template choice, typed name
    const char* named;  // the name the screen shows
    bool fronts;        // card fronts printed (and marked) before the choice
  } cases[] = {{"TD", "qltext.dat", false},
               {"TCno-such.txt\r", "no-such.txt", false},
               {"C0\r", "qlcard.dat", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteBatchFile(kPrintQueue.text(),
                   {Person("1", "Ann Lee", "Annie"), Person("2", "Bo Diddley", "Bo")});
    printer = RecordingPrinter();
    // Pauses of the case before would otherwise satisfy the check on the last one below.
    console.pauses.clear();
    // Card fronts: the reverse side and the default template after them.
    Script({Keys(std::string("P") + c.keys), Keys(c.fronts ? "YD" : "\r"), Keys("\r")});
    // As from the printer menu: the failure goes to the handler.
    EXPECT_THROW(RunHandled(manager, [&] { FormPrinting(manager); }), ManagerExit);
    // Card fronts may have been sent, so the greeting is looked for instead of an empty output.
    EXPECT_EQ(printer.Output().find("Ann,"), std::string::npos) << "a greeting was sent";
    EXPECT_EQ(printer.Output().empty(), !c.fronts);
    EXPECT_EQ(Marks(kPrintQueue.text()), c.fronts ? "DD" : "PP");
    ASSERT_FALSE(console.pauses.empty());
    EXPECT_EQ(ShownRowTrimmed(console.pauses.back(), 6),
              std::string("        the filename is: QLPRINT.DAT, or : ") + c.named);
  }
}

TEST_F(TemplatesTest, PrinterFaultInALetterRetriesTheLine) {
  std::vector<std::string> lines = NumberedLines(3);
  WriteTemplate("QLTEXT.DAT", lines);
  printer.FailSends(70, kDeviceFault);  // the 4th line of the second letter
  Script({Keys("P"), Keys("T"), Keys("D"), Keys("\r"), Keys(" "), Keys("N")});
  FormPrinting(manager);
  std::vector<std::string> expected = Form("Ann", lines, 66);
  Append(expected, Form("Bo", lines, 66));
  // The blank typed at the fault resumes the run, and the failed line must appear once, neither
  // lost nor doubled.
  ExpectPrinted(expected);
  EXPECT_EQ(Marks(kPrintQueue.text()), "DD");
}

}  // namespace
}  // namespace quillet::testing
