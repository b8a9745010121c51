/*
 * Drives the handler that turns a DOS error into a screen and a way out, and checks both. The ways
 * out differ: some errors throw a ManagerExit with a code, one goes back to the main menu, and
 * printer faults return so that the failed send can be repeated. A scripted console supplies the
 * keys, counts the time waited and keeps a copy of the screen at a pause, since several screens
 * are cleared before control comes back. A recording printer fails chosen sends, so that printing
 * procedures reach the handler by themselves.
 */
#include "manager/error_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files/dos_error.h"
#include "manager/printing.h"
#include "manager/user_record.h"
#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

using ErrorHandler = ManagerTest;

// No key is queued, so the pause runs its full 100 seconds and then ends the program by itself.
TEST_F(ErrorHandler, MissingFileScreenNamesBothFilesAndEndsTheProgram) {
  manager.CurrentBatchFile = kPrintQueue.str();
  manager.CurrentTemplateFile = "QLCARD.DAT";
  ManagerExit exit =
      ExpectManagerExit([&] { ManagerErrorHandler(manager, DosError(kFileNotFound)); });
  EXPECT_EQ(exit.code, kExitMissingFile);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(100));

  ASSERT_EQ(console.pauses.size(), 1u);
  // The copy made at the pause is the one to read: the handler has wiped the live screen by the
  // time it exits, as the last loop checks.
  const Screen& shown = console.pauses[0];
  const std::vector<std::string> expected = {
      "",
      "",
      "",
      "",
      "        Quillet can not find one or more files... It's possible that",
      "        the filename is: QLPRINT.DAT, or : QLCARD.DAT",
      "",
      "        You may also want to verify that you have the correct path to your",
      "        VBBS Data Directory. This is the format you should have in your",
      "        QLSET.CFG file:  X:\\path    Where X is the drive, and path is the",
      "        Path to the USERFILE.DAT file. NOTE: The last character in your",
      "        path statement must NOT be a '\\'...",
      "",
      "        If Your are Printing A Template, and using The [D]efault Template,",
      "        Make sure that 'QLTEXT.DAT' (8 1/2 X 11 Template) and 'QLCARD.DAT'",
      "        (4 X 6 Post-Card Template Exist. If You are importing a template,",
      "        verify that the path AND filename are correct...",
      "",
      "",
      "",
      "",
      "",
      "Hit a key to end...",
  };
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(ShownRowTrimmed(shown, row), expected[static_cast<std::size_t>(row - 1)]) << row;
  EXPECT_EQ(ColourRuns(shown, 5, 1, 68), "1-68:15/0");
  // The two file names stand out in another colour: 8 blanks and 17 characters of text fill
  // columns 1-25, QLPRINT.DAT takes 26-36, and QLCARD.DAT starts at 44. It runs on to column 53,
  // but the range asked for stops at 46.
  EXPECT_EQ(ColourRuns(shown, 6, 1, 46), "1-25:15/0 26-36:12/0 37-43:15/0 44-46:12/0");
  EXPECT_EQ(ColourRuns(shown, 8, 1, 74), "1-74:14/0");
  // The text ends at column 56, so the coloured blank in 57 shows up here and not in the trimmed
  // comparison above.
  EXPECT_EQ(ColourRuns(shown, 17, 1, 58), "1-57:14/0 58:15/0");
  EXPECT_EQ(ColourRuns(shown, 23, 1, 19), "1-19:15/0");

  for (int row = 1; row <= Screen::kRows; ++row)
    EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
}

TEST_F(ErrorHandler, AKeyEndsTheMissingFileScreenAtOnce) {
  console.Type("x");
  EXPECT_EQ(ExpectManagerExit([&] { ManagerErrorHandler(manager, DosError(kFileNotFound)); }).code,
            kExitMissingFile);
  EXPECT_EQ(console.Elapsed(), std::chrono::milliseconds(0));
}

// Keeps the screen each time the handler waits for the sysop, then presses a key.
void AnswerPrinterFaults(WatchedConsole& console, std::vector<Screen>& seen) {
  // The hook runs when a read finds the queue empty, so seen gains one screen per wait. It holds a
  // reference, so seen must live as long as the console may still ask for a key.
  console.onEmpty = [&seen](ScriptedConsole& c) {
    seen.push_back(c.screen());
    c.Type("\r");
  };
}

class PrinterFaults : public ManagerTest, public ::testing::WithParamInterface<int> {};

TEST_P(PrinterFaults, WaitForAKeyAndHandBackOverAClearedScreen) {
  std::vector<Screen> seen;
  AnswerPrinterFaults(console, seen);
  // The device argument makes this a printer error; number 57 without it goes to the general
  // report. Returning normally is part of the check, since an exception here would fail the test.
  ManagerErrorHandler(manager, DosError(GetParam(), {}, ErrorDevice::kPrinter));

  ASSERT_EQ(seen.size(), 1u);
  const Screen& shown = seen[0];
  EXPECT_EQ(ShownRowTrimmed(shown, 2),
            std::string(34, ' ') + "Error:  " + std::to_string(GetParam()));
  EXPECT_EQ(ShownRowTrimmed(shown, 12), std::string(29, ' ') + "Printer Error!");
  EXPECT_EQ(ShownRowTrimmed(shown, 13),
            std::string(9, ' ') + "Check Your Printer for Paper and make sure it's Online...");
  EXPECT_EQ(ShownRowTrimmed(shown, 14),
            std::string(19, ' ') + "Then Hit Enter Until Printing Resumes...");
  EXPECT_EQ(ColourRuns(shown, 12, 30, 43), "30-43:12/0");
  EXPECT_EQ(ColourRuns(shown, 13, 10, 66), "10-66:12/0");

  for (int row = 1; row <= Screen::kRows; ++row)
    EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
  EXPECT_EQ(screen().Foreground(), kWhite);
  EXPECT_EQ(screen().Background(), kBlack);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PrinterFaults,
                         ::testing::Values(kDeviceFault, kOutOfPaper, kDeviceIoError),
                         [](const ::testing::TestParamInfo<int>& p) {
                           // The number goes into the test's name, so kDeviceIoError runs as
                           // error_57 and a failure says which fault it was.
                           return "error_" + std::to_string(p.param);
                         });

TEST_F(ErrorHandler, AFilesInputOutputErrorTakesTheGeneralReportNotThePrinters) {
  // No key is typed: the printer screen would wait for one and run out.
  for (bool guarded : {false, true}) {
    SCOPED_TRACE(guarded ? "through RunHandled" : "the handler itself");
    // The number is one of those tried as printer faults above, but with a file name and no
    // printer device, so the device and not the number has to decide.
    const DosError error(kDeviceIoError, "QLPHONE.DAT");
    ManagerExit exit = ExpectManagerExit([&] {
      if (guarded)
        RunHandled(manager, [&] { throw error; });
      else
        ManagerErrorHandler(manager, error);
    });
    EXPECT_EQ(exit.code, kExitGeneralError);
    EXPECT_EQ(exit.report, "qlet: error 57: Device I/O error (QLPHONE.DAT)");
    EXPECT_EQ(ShownRowTrimmed(screen(), 9),
              std::string(29, ' ') + "     Error:  57 Device I/O error: QLPHONE.DAT");
    EXPECT_EQ(ShownRowTrimmed(screen(), 11),
              std::string(22, ' ') + "Report Error Number to Author:");
  }
}

TEST_F(ErrorHandler, PrinterFaultOnTheThirdLineRetriesAndThePrintCompletes) {
  manager.currentUser = SampleUser("Ann Lee", "annie");
  manager.currentBatch = MakeBatchRecord(manager.currentUser, 4);
  // Sends 3 and 4 fail and send 5 delivers the third line, so the 17 lines take 19 sends.
  printer.FailSends(3, kOutOfPaper, 2);  // the printer stays out of paper for two attempts
  console.Type("\r");                    // the ready prompt
  std::vector<Screen> seen;
  // The ready prompt is answered from the queue, so the hook first runs at a fault and seen holds
  // fault screens and nothing else.
  AnswerPrinterFaults(console, seen);

  PrintUserRecord(manager);

  EXPECT_EQ(seen.size(), 2u);  // one key per failed attempt
  const std::vector<std::string> lines = printer.Lines();
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "User Number    : 4");
  EXPECT_EQ(lines[1], "Birthday:      : 5/12/70");
  EXPECT_EQ(lines[2], "Name           : " + manager.currentUser.Name.Str());
  EXPECT_EQ(lines[3], "Handle         : " + manager.currentUser.Handle.Str());
  EXPECT_EQ(lines[16], "\f");
  EXPECT_EQ(printer.Sends(), 19);
}

TEST_F(ErrorHandler, ProblemReportGoesBackToTheMainMenu) {
  manager.CurrentBatchFile = kPhoneBook.str();
  EXPECT_THROW(ManagerErrorHandler(manager, DosError(kFileAlreadyOpen)), BackToMainMenu);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(5));
  ASSERT_EQ(console.pauses.size(), 1u);
  // This refers into console.pauses, which the guarded run at the end may grow, so it must not be
  // read after that run.
  const Screen& shown = console.pauses[0];
  EXPECT_EQ(ShownRowTrimmed(shown, 2), "");
  EXPECT_EQ(ShownRowTrimmed(shown, 14), std::string(39, ' ') + "ERROR:  55");
  EXPECT_EQ(ShownRowTrimmed(shown, 16), std::string(39, ' ') + "QLPHONE.DAT");
  EXPECT_EQ(ShownRowTrimmed(shown, 18),
            std::string(9, ' ') + "Please fill out the BUG.RPT and send it to the Author via");
  EXPECT_EQ(ShownRowTrimmed(shown, 20),
            std::string(9, ' ') + "Report it on the Quillet issue page (see README)");

  // As a piece of work's failure, it leaves the guard normally.
  EXPECT_NO_THROW(RunHandled(manager, [&] { throw DosError(kFileAlreadyOpen); }));
}

TEST_F(ErrorHandler, NoPrinterScreenEndsTheProgramOnAClearedScreen) {
  EXPECT_EQ(
      ExpectManagerExit([&] { ManagerErrorHandler(manager, DosError(kDeviceUnavailable)); }).code,
      kExitNoPrinter);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(5));
  ASSERT_EQ(console.pauses.size(), 1u);
  EXPECT_EQ(ShownRowTrimmed(console.pauses[0], 10),
            std::string(19, ' ') + "The Output Device does not Exist...");
  EXPECT_EQ(ShownRowTrimmed(console.pauses[0], 11),
            std::string(15, ' ') + "The printer must be connected to a LPT Port");
  for (int row = 1; row <= Screen::kRows; ++row)
    EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
}

TEST_F(ErrorHandler, NoPrinterWhilePrintingEndsTheProgram) {
  manager.currentUser = SampleUser("Ann Lee", "annie");
  // The very first line fails. Unlike paper out, this fault isn't retried: nothing reaches the
  // printer and the exit passes up through PrintUserRecord.
  printer.FailSends(1, kDeviceUnavailable);
  console.Type("\r");
  EXPECT_EQ(ExpectManagerExit([&] { PrintUserRecord(manager); }).code, kExitNoPrinter);
  EXPECT_EQ(printer.Output(), "");
}

TEST_F(ErrorHandler, GeneralReportStaysOnTheScreenAndEndsTheProgram) {
  // The live screen is checked here and not a kept copy, because this report has to remain for the
  // sysop to read after the program has ended.
  ManagerExit exit =
      ExpectManagerExit([&] { ManagerErrorHandler(manager, DosError(kDiskFull, "QLPHONE.DAT")); });
  EXPECT_EQ(exit.code, kExitGeneralError);
  EXPECT_NE(exit.report.find("error 61"), std::string::npos);
  EXPECT_NE(exit.report.find("QLPHONE.DAT"), std::string::npos);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(5));
  const std::vector<std::pair<int, std::string>> expected = {
      {2, ""},
      {9, std::string(29, ' ') + "     Error:  61 Disk full: QLPHONE.DAT"},
      {11, std::string(22, ' ') + "Report Error Number to Author:"},
      {12, std::string(9, ' ') + "If your Printer was not in ready mode, then there is nothing"},
      {13, std::string(9, ' ') + "           I can do about this error at this time...."},
      {15,
       std::string(9, ' ') + "If you were not accessing a printer fuction, then write down the"},
      {16, "       error and send the bug report to the Autor..."},
  };
  for (const auto& [row, text] : expected) EXPECT_EQ(ShownRowTrimmed(screen(), row), text) << row;
  EXPECT_EQ(ColourRuns(screen(), 9), "1-80:15/0");
}

TEST_F(ErrorHandler, PrintTextSendsEachPieceOnce) {
  // PrintLine adds the line end within its own send; a separate send for it would make the count
  // 3.
  PrintText(manager, "abc");
  PrintLine(manager, "line");
  EXPECT_EQ(printer.Output(), "abcline\r\n");
  EXPECT_EQ(printer.Sends(), 2);
}

}  // namespace
}  // namespace quillet::testing
