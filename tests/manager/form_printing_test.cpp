// Print All Pending: labels, post-card fronts, their test patterns, the
// purge question, aborts and printer faults.
#include "manager/form_printing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"
#include "manager/print_job.h"
#include "manager/screens.h"
#include "tests/manager/print_fixture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/recording_printer.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

using namespace std::string_literals;

const std::string kX(32, 'X');
const std::string kIndent(14, ' ');

// A label is six lines, four of text and two blank. A test label must have the same height, or the
// labels after it would start at the wrong place.
std::vector<std::string> TestLabel() { return {kX, kX, kX, kX, "", ""}; }

// Says what should reach the paper without calling the code under test. City and state are trimmed
// before they are joined, so "  New Carlisle  " gives "New Carlisle , OH ", with the state padded
// to three characters.
std::vector<std::string> Label(const BatchRecord& r) {
  return {Pad(r.Name.Trimmed(), 40),
          Pad(r.Address.Trimmed(), 40),
          r.City.Trimmed() + " , " + Pad(r.State.Trimmed(), 3),
          Pad(r.Zip.Trimmed(), 10),
          "",
          ""};
}

// 4 sender lines, 5 blank, 3 of pattern and 12 blank make 24 lines, the height of a real front.
// The pattern starts on the tenth line, where a front has the name, so it can be used to line up
// the cards.
std::vector<std::string> TestCard() {
  std::vector<std::string> card = {"Quill Board", "1 Main St", "Dayton,OH", "45402"};
  Append(card, EmptyLines(5));
  Append(card, {kIndent + kX, kIndent + kX, kIndent + kX});
  Append(card, EmptyLines(12));
  return card;
}

// 3 + 6 + 4 + 11 lines, again 24. The sender's zip code shares a line with the city here, unlike
// on the test card, and one more blank line makes up for it.
std::vector<std::string> CardFront(const BatchRecord& r) {
  std::vector<std::string> card = {"Quill Board", "1 Main St", "Dayton,OH 45402"};
  Append(card, EmptyLines(6));
  Append(card, {kIndent + Pad(r.Name.Trimmed(), 40), kIndent + Pad(r.Address.Trimmed(), 40),
                kIndent + r.City.Trimmed() + " , " + Pad(r.State.Trimmed(), 3),
                kIndent + Pad(r.Zip.Trimmed(), 10)});
  Append(card, EmptyLines(11));
  return card;
}

class FormPrintingTest : public PrintTest {
 protected:
  // Three records waiting to be printed, two of them awkward: a city with blanks around it, and a
  // state of one character, which has to be padded to three.
  FormPrintingTest() {
    queue = {Person("1", "Ann Lee", "Annie"), Person("2", "Bo Diddley", "Bo"),
             Person("3", "Cy Young", "Pitcher")};
    queue[1].City.Assign("  New Carlisle  ");
    queue[2].State.Assign("K");
    WriteBatchFile(kPrintQueue.text(), queue);
  }
  std::vector<std::string> Labels(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) Append(out, Label(queue[i]));
    return out;
  }
  std::vector<std::string> Fronts(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) Append(out, CardFront(queue[i]));
    return out;
  }
  std::vector<BatchRecord> queue;
};

TEST_F(FormPrintingTest, LabelsMarkEveryRecordAndThePurgeEmptiesTheQueue) {
  Script({Keys("p"), Keys("l"), Keys("2.5\r"), Keys(" "), Keys("y")});
  FormPrinting(manager);
  std::vector<std::string> expected = TestLabel();
  Append(expected, TestLabel());
  Append(expected, Labels(3));
  ExpectPrinted(expected);
  // The city stored with blanks around it gives one blank before the comma.
  EXPECT_EQ(printer.Lines()[12 + 6 + 2], "New Carlisle , OH ");
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), "");
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
  EXPECT_EQ(manager.CurrentBatchFile, "NEWUSER.DAT");  // the pack's last pass
}

// 11 is refused and asked again; 10 is the highest count taken. A fraction is cut down to whole
// labels, and a negative number or a bare Enter gives none. The real labels are still printed
// then, which is not so for a negative count of cards.
TEST_F(FormPrintingTest, LabelTestPatternLimits) {
  struct Case {
    std::string entries;
    std::size_t testLabels;
  } cases[] = {{"11\r10\r", 10}, {"2.5\r", 2}, {"0.5\r", 0}, {"-1\r", 0}, {"\r", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    printer = RecordingPrinter();
    WriteBatchFile(kPrintQueue.text(), queue);
    Script({Keys("P"), Keys("L"), Keys(c.entries), Keys(" "), Keys("N")});
    FormPrinting(manager);
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < c.testLabels; ++k) Append(expected, TestLabel());
    Append(expected, Labels(3));
    ExpectPrinted(expected);
    EXPECT_EQ(Marks(kPrintQueue.text()), "DDD");
  }
}

TEST_F(FormPrintingTest, LabelScreensAndQuitAtTheAlignPrompt) {
  Screen asked, align;
  // A step given as a function gets the console when the next key is wanted, so it can keep the
  // screen at that prompt; it must then type the key itself.
  Script({Keys("P"), Keys("L"),
          [&](ScriptedConsole& c) {
            asked = c.screen();
            c.Type("1\r");
          },
          [&](ScriptedConsole& c) {
            align = c.screen();
            c.Type("q");
          },
          Keys("N")});
  FormPrinting(manager);
  EXPECT_EQ(ShownRowTrimmed(asked, 10),
            std::string(17, ' ') + "Please Enter the Type of Form to be Printed:");
  EXPECT_EQ(ShownRowTrimmed(asked, 12),
            std::string(9, ' ') + "[C]ards, [L]abels, [T]emplate(8-1/2 X 11 Letter), [Q]uit [|]:");
  EXPECT_EQ(ShownRowTrimmed(asked, 16),
            std::string(21, ' ') + "Number of test-patterns (MAX 10):?");
  EXPECT_EQ(ColourRuns(asked, 16, 22, 54), "22-44:14/0 45-54:12/0");
  EXPECT_EQ(ShownRowTrimmed(align, 16),
            std::string(5, ' ') +
                "Re-Align Labels if Neccessary, Hit SPACE to Print Labels, or [Q]uit...");
  EXPECT_EQ(ColourRuns(align, 16, 6, 76), "6-40:15/0 41-46:14/0 47-67:15/0 68:14/0 69-76:15/0");
  // "Q" ends the run after the test label: nothing marked, the question asked.
  ExpectPrinted(TestLabel());
  EXPECT_EQ(Marks(kPrintQueue.text()), "PPP");
}

TEST_F(FormPrintingTest, LabelTestPatternsThatAreNotANumberAreAskedAgain) {
  for (const std::string typed : {"abc", "1,5", "\"3\""}) {
    SCOPED_TRACE(typed);
    printer = RecordingPrinter();
    Screen redo;
    Script({Keys("P"), Keys("L"), Keys(typed + "\r"),
            [&](ScriptedConsole& c) {
              redo = c.screen();
              c.Type("0\r");
            },
            Keys("q"), Keys("N")});
    FormPrinting(manager);
    EXPECT_EQ(RedosShown(redo), 1);
    // No test label, and "Q" at the align prompt ends the run before the first label.
    ExpectPrinted({});
    EXPECT_EQ(Marks("QLPRINT.DAT"), "PPP");
  }
}

// Cards have no align prompt, so after the count the first N declines the backs and the second the
// purge.
TEST_F(FormPrintingTest, CardFrontsWithTestCards) {
  Script({Keys("P"), Keys("C"), Keys("1\r"), Keys("N"), Keys("N")});
  FormPrinting(manager);
  std::vector<std::string> expected = TestCard();
  Append(expected, Fronts(3));
  ExpectPrinted(expected);
  EXPECT_EQ(expected.size(), 4u * 24u);
  EXPECT_EQ(Marks(kPrintQueue.text()), "DDD");
  EXPECT_EQ(manager.CurrentTemplateFile, "QLCARD.DAT");
}

TEST_F(FormPrintingTest, CardTestPatternLimits) {
  // For cards 10 is already refused and 9 taken, one less than for labels.
  Script({Keys("P"), Keys("C"), Keys("10\r9\r"), Keys("N"), Keys("N")});
  FormPrinting(manager);
  std::vector<std::string> expected;
  for (int k = 0; k < 9; ++k) Append(expected, TestCard());
  Append(expected, Fronts(3));
  ExpectPrinted(expected);

  // A negative count prints nothing and goes to the purge question.
  printer = RecordingPrinter();
  WriteBatchFile(kPrintQueue.text(), queue);
  Screen question;
  // The purge question follows the count directly. If the backs were asked about in between, the
  // screen kept here would be the wrong one.
  Script({Keys("P"), Keys("C"), Keys("-1\r"), [&](ScriptedConsole& c) {
            question = c.screen();
            c.Type("Y");
          }});
  FormPrinting(manager);
  EXPECT_EQ(printer.Sends(), 0);
  EXPECT_EQ(ShownRowTrimmed(question, 16),
            std::string(21, ' ') + "  Purge Printed records? (Y/N):");
  EXPECT_EQ(Marks(kPrintQueue.text()), "PPP");  // the pack kept them all
}

TEST_F(FormPrintingTest, PurgeNoKeepsThePrintedRecordsForTheNextRun) {
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" "), Keys("n")});
  FormPrinting(manager);
  EXPECT_EQ(Marks(kPrintQueue.text()), "DDD");
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kYes);

  printer = RecordingPrinter();
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" "), Keys("N")});
  FormPrinting(manager);
  // A record marked D is printed again: the mark makes it due for the purge, not exempt from
  // printing.
  ExpectPrinted(Labels(3));
  EXPECT_EQ(ReadBatchRecords(kPrintQueue.text()).size(), 3u);
}

TEST_F(FormPrintingTest, QuitAsksThePurgeQuestionOnlyWhenAPurgeIsPending) {
  // Nothing pending: quitting at either prompt asks nothing (a question would
  // run the script out of keys).
  Script({Keys("Q")});
  FormPrinting(manager);
  Script({Keys("P"), Keys("Q")});
  FormPrinting(manager);

  // A record deleted in view/edit: quitting at once asks, and "Y" packs.
  std::vector<BatchRecord> edited = queue;
  edited[1].Mark.Assign("D");
  WriteBatchFile(kPrintQueue.text(), edited);
  // Set by hand in place of view/edit: the question depends on this flag, and the pack on the
  // marks. The pack takes out the second record and clears the flag.
  manager.PurgePending = PurgeFlag::kYes;
  Script({Keys("Q"), Keys("Y")});
  FormPrinting(manager);
  EXPECT_EQ(Marks(kPrintQueue.text()), "PP");
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
  EXPECT_EQ(printer.Sends(), 0);

  // After the pack the question is not asked again.
  Script({Keys("P"), Keys("Q")});
  FormPrinting(manager);
}

TEST_F(FormPrintingTest, EmptyNewUserFileAbortsWithoutTheQuestion) {
  manager.PurgePending = PurgeFlag::kYes;
  Script({Keys("N"), Keys("L")});
  FormPrinting(manager);
  EXPECT_EQ(printer.Sends(), 0);
  // The abort resets a purge that was pending before the run; row 16, where the purge question
  // goes, stays blank.
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kNo);
  EXPECT_EQ(manager.CurrentBatchFile, "Newuser.Dat");
  EXPECT_TRUE(DosFileExists(testing::ContextHere(), kNewUserFile));
  ASSERT_FALSE(console.pauses.empty());
  EXPECT_EQ(ShownRowTrimmed(console.pauses.back(), 14),
            std::string(21, ' ') + "The Batch-File is Empty - Aborting...");
  EXPECT_EQ(ColourRuns(console.pauses.back(), 14, 22, 58), "22-58:12/0");
  EXPECT_GE(console.Elapsed(), std::chrono::seconds(2));
  EXPECT_EQ(ShownRowTrimmed(screen(), 16), "");
}

TEST_F(FormPrintingTest, KeyEndsTheRunBeforeTheNextForm) {
  // The run stops between forms: the first label is complete and marked, the other two are
  // untouched, and the purge question is still asked.
  Script({Keys("P"), Keys("L"), Keys("0\r"), KeysThenAbort(" ", 1), Keys("N")});
  FormPrinting(manager);
  ExpectPrinted(Labels(1));
  EXPECT_EQ(Marks(kPrintQueue.text()), "DPP");

  // Card fronts: the abort also skips the question about the backs.
  printer = RecordingPrinter();
  WriteBatchFile(kPrintQueue.text(), queue);
  Script({Keys("P"), Keys("C"), KeysThenAbort("0\r", 2), Keys("N")});
  FormPrinting(manager);
  ExpectPrinted(Fronts(2));
  EXPECT_EQ(Marks(kPrintQueue.text()), "DDP");
}

TEST_F(FormPrintingTest, PrinterFaultMidRunRetriesAndPrintsEveryRecordOnce) {
  // The third line of the second label fails twice with paper out.
  printer.FailSends(9, kOutOfPaper, 2);
  Screen fault;
  // Two answers to the fault follow the align key, one for each failed attempt. A label is six
  // sends, so send 9 is the second label's third line, and it has to appear once.
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" "),
          [&](ScriptedConsole& c) {
            fault = c.screen();
            c.Type("\r");
          },
          Keys("\r"), Keys("N")});
  FormPrinting(manager);
  ExpectPrinted(Labels(3));
  EXPECT_EQ(Marks(kPrintQueue.text()), "DDD");
  EXPECT_EQ(ShownRowTrimmed(fault, 12), std::string(29, ' ') + "Printer Error!");
}

TEST_F(FormPrintingTest, FatalPrinterErrorLeavesTheUnprintedRecordUnmarked) {
  // The first line of the second label finds no printer at all.
  printer.FailSends(7, kDeviceUnavailable);
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" ")});
  EXPECT_THROW(FormPrinting(manager), ManagerExit);
  ExpectPrinted(Label(queue[0]));
  EXPECT_EQ(Marks(kPrintQueue.text()), "DPP");

  // The same for a card front that fails on its last line.
  printer = RecordingPrinter();
  // 48 is the last line of the second card. 23 of its 24 lines are out by then, but a record is
  // marked only after its whole form, so it stays P.
  printer.FailSends(48, kDeviceUnavailable);
  WriteBatchFile(kPrintQueue.text(), queue);
  Script({Keys("P"), Keys("C"), Keys("0\r")});
  EXPECT_THROW(FormPrinting(manager), ManagerExit);
  EXPECT_EQ(Marks(kPrintQueue.text()), "DPP");
}

TEST_F(FormPrintingTest, APrintCommandsJobIsMarkedOnlyOnceDelivered) {
  printer = RecordingPrinter(RecordingPrinter::Kind::kCommand);
  // The labels' job fails once; its command said two lines.
  printer.FailJobs(2, 1, {"lp: printer \"labels\" is down", "lp: try again"});
  // These are taken in the middle of the run, at the prompt and at the fault, because the end
  // state could not show in which order delivery and marking happened.
  std::size_t paperAtAlign = 0;
  std::string marksAtFault;
  Screen fault;
  Script({Keys("P"), Keys("L"), Keys("1\r"),
          [&](ScriptedConsole& c) {
            paperAtAlign = printer.Output().size();
            c.Type(" ");
          },
          [&](ScriptedConsole& c) {
            fault = c.screen();
            marksAtFault = Marks(kPrintQueue.text());
            c.Type("\r");
          },
          Keys("N")});
  FormPrinting(manager);
  // The test label was delivered, as a job of its own, before the sysop was
  // asked to look at it.
  EXPECT_EQ(paperAtAlign, JoinLines(TestLabel()).size());
  // The whole batch is one job, so while it has failed not one record may be marked, unlike on a
  // device, where labels are marked as they go out.
  EXPECT_EQ(marksAtFault, "PPP");
  std::vector<std::string> expected = TestLabel();
  Append(expected, Labels(3));
  ExpectPrinted(expected);  // the retry sent the whole job once
  EXPECT_EQ(printer.JobEnds().size(), 2u);
  EXPECT_EQ(Marks(kPrintQueue.text()), "DDD");
  EXPECT_EQ(ShownRowTrimmed(fault, 2), std::string(34, ' ') + "Error:  25");
  EXPECT_EQ(ShownRowTrimmed(fault, 12), std::string(29, ' ') + "Printer Error!");
  EXPECT_EQ(ShownRowTrimmed(fault, 15), std::string(19, ' ') + "Or Hit Esc to Give Up Printing...");
  EXPECT_EQ(ShownRowTrimmed(fault, 16), " lp: printer \"labels\" is down");
  EXPECT_EQ(ShownRowTrimmed(fault, 17), " lp: try again");
  EXPECT_EQ(ShownRowTrimmed(fault, 18), "");
  // The fault's texts went once the key was pressed.
  for (int row : {2, 12, 13, 14, 15, 17}) EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
}

TEST_F(FormPrintingTest, EscAtAPrinterFaultGivesUpAndNothingUnprintedIsPurged) {
  // A command printer: the fronts' job fails; Esc drops it, no back is asked for.
  printer = RecordingPrinter(RecordingPrinter::Kind::kCommand);
  // Up to five failures are set, but Esc at the first gives the job up. The Y then packs a file
  // with no record marked D, which keeps all three.
  printer.FailJobs(1, 5);
  Script({Keys("P"), Keys("C"), Keys("0\r"), Keys("\x1B"), Keys("Y")});
  FormPrinting(manager);
  EXPECT_EQ(printer.Output(), "");
  EXPECT_EQ(Marks(kPrintQueue.text()), "PPP");  // the purge found nothing to take

  // A device: what was written before the fault stays printed and marked.
  printer = RecordingPrinter();
  printer.FailSends(8, kOutOfPaper, 5);  // the second label's second line
  WriteBatchFile(kPrintQueue.text(), queue);
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" "), Keys("\x1B"), Keys("N")});
  FormPrinting(manager);
  // Send 8 is the second label's second line, so its first line is already on paper. The record
  // still counts as unprinted and keeps its P.
  std::vector<std::string> expected = Label(queue[0]);
  expected.push_back(Label(queue[1])[0]);
  ExpectPrinted(expected);
  EXPECT_EQ(Marks(kPrintQueue.text()), "DPP");
}

TEST_F(FormPrintingTest, AFaultInTheMiddleOfALineSendsOnlyTheRestOfIt) {
  // The second label's first line: the printer takes 7 bytes, then faults.
  printer.FailSends(7, kDeviceFault, 1, 7);
  // The 7 bytes taken are "Bo Didd", so the retry has to go on at "ley"; sending the line from its
  // start would print "Bo DiddBo Diddley".
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" "), Keys("\r"), Keys("N")});
  FormPrinting(manager);
  ExpectPrinted(Labels(3));
  EXPECT_EQ(Marks(kPrintQueue.text()), "DDD");
}

TEST_F(FormPrintingTest, MarksFollowAPrintedRecordThatMovedAndCountOnesGone) {
  printer = RecordingPrinter(RecordingPrinter::Kind::kCommand);
  printer.FailJobs(1, 1);
  // The file as it will be at the time of marking: the third record is now first, a new one has
  // come in and the second is gone. Marks must go by content, not position, which gives D, P, D
  // and one printed record without a match.
  std::vector<BatchRecord> moved = {queue[2], Person("9", "New Comer", "Newbie"), queue[0]};
  Screen question;
  Script({Keys("P"), Keys("L"), Keys("0\r"), Keys(" "),
          [&](ScriptedConsole& c) {
            // While the sysop fixes the printer, the file changes under the run.
            WriteBatchFile(kPrintQueue.text(), moved);
            c.Type("\r");
          },
          [&](ScriptedConsole& c) {
            question = c.screen();
            c.Type("N");
          }});
  FormPrinting(manager);
  ExpectPrinted(Labels(3));  // the run printed what it read, once
  EXPECT_EQ(Marks(kPrintQueue.text()), "DPD");
  EXPECT_EQ(ShownRowTrimmed(question, 24),
            " 1 printed record(s) not marked, no longer found in QLPRINT.DAT");
  EXPECT_EQ(ColourRuns(question, 24, 1, 2), "1-2:12/0");
  EXPECT_EQ(ShownRowTrimmed(question, 16),
            std::string(21, ' ') + "  Purge Printed records? (Y/N):");
}

TEST(MarkPrintedRecordsTest, SameNumberFirstOtherwiseTheFirstThatStillMatches) {
  TempDir dir;
  BatchRecord a = Person("1", "Ann Lee", "Annie"), b = Person("2", "Bo Diddley", "Bo");
  // Two equal records printed: each finds one of its own.
  WriteBatchFile("X.DAT", {b, a, a});
  // Record 1 isn't a, so {1, a} looks further; the two a entries end up on records 2 and 3, b on
  // record 1 by content, and the last finds nothing. The result is the number not found, here 1.
  EXPECT_EQ(MarkPrintedRecords(LockHere(), DosName("X.DAT"),
                               {{1, a}, {2, a}, {2, b}, {3, Person("3", "Cy", "C")}}),
            1);
  EXPECT_EQ(Marks("X.DAT"), "DDD");
  std::vector<BatchRecord> records = ReadBatchRecords("X.DAT");
  EXPECT_EQ(records[0].Name.Trimmed(), "Bo Diddley");
  EXPECT_EQ(records[2].Name.Trimmed(), "Ann Lee");
}

TEST(MarkPrintedRecordsTest, WaitsForAnotherProgramHoldingTheLock) {
  TempDir dir;
  BatchRecord a = Person("1", "Ann Lee", "Annie");
  WriteBatchFile("X.DAT", {a});
  // Another program's read-modify-write, which ends once the marks wait for it.
  const pid_t holder = HoldLockInChild("qlbull");
  const std::string named = "qlbull " + std::to_string(holder);
  std::vector<std::string> waitedFor;
  // The callback runs when the marking has to wait, and is told who holds the lock. Killing the
  // holder there releases the lock and lets the wait end.
  RunContext context = TestRunContext("qlet", {[&](std::string_view shown) {
                                                 waitedFor.emplace_back(shown);
                                                 KillChild(holder);
                                               },
                                               {},
                                               {}});
  EXPECT_EQ(MarkPrintedRecords(ChangingLock(context), DosName("X.DAT"), {{1, a}}), 0);
  // Exactly one wait, named by program and process id; an empty list would mean the lock was
  // ignored.
  EXPECT_EQ(waitedFor, std::vector<std::string>{named});
  EXPECT_EQ(Marks("X.DAT"), "D");
}

TEST(PrintedUserDataTest, ControlBytesAreBlanked) {
  ManagerSettings bbs;
  // A control byte becomes one blank, so stored text can't reach the printer as a command and
  // keeps its length.
  BatchRecord r = Person("9", "Eve\x1B(s3B Evil", "H");
  r.Address.Assign("1 Main\r\nSt\x7F");
  r.City.Assign("Day\x0Cton");
  // The literal is split because "\x002" would be read as a single escape; the s suffix applies to
  // both parts and keeps the text from being cut off at the zero byte.
  r.Zip.Assign(
      "4540\x00"s
      "2");
  EXPECT_EQ(LabelLines(r)[0], Pad("Eve (s3B Evil", 40));
  EXPECT_EQ(LabelLines(r)[1], Pad("1 Main  St ", 40));
  EXPECT_EQ(LabelLines(r)[2], "Day ton , OH ");
  EXPECT_EQ(LabelLines(r)[3], Pad("4540 2", 10));
  EXPECT_EQ(CardFrontLines(bbs, r)[9], kIndent + Pad("Eve (s3B Evil", 40));
  EXPECT_EQ(CardFrontLines(bbs, r)[11], kIndent + "Day ton , OH ");
}

TEST(FormLinesTest, TheFormsAreFixedLengthWithTheFieldsAsStored) {
  ManagerSettings bbs;
  // Short fields and default settings must not change the height of a form, or later forms would
  // drift on the paper.
  bbs.BbsName = "B";
  BatchRecord r = Person("9", "N", "H");
  EXPECT_EQ(LabelLines(r).size(), 6u);
  EXPECT_EQ(TestLabelLines().size(), 6u);
  EXPECT_EQ(CardFrontLines(bbs, r).size(), 24u);
  EXPECT_EQ(TestCardLines(bbs).size(), 24u);
  EXPECT_EQ(LabelLines(r)[0], Pad("N", 40));
  EXPECT_EQ(CardFrontLines(bbs, r)[12], kIndent + Pad("45402", 10));
}

}  // namespace
}  // namespace quillet::testing
