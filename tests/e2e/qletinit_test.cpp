// QLETINIT run for real in a terminal: a new directory set up from nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/fixture.h"

namespace quillet::e2e {
namespace {

// Runs the setup program in a terminal session and judges it by the screen and by the bytes it
// leaves in the test's directory. One test goes from an empty directory through both editors, the
// manager settings and then a bulletin configuration, and compares each saved file. The other
// starts with a damaged settings file and checks the error exit. Screen waits come before the
// keys, so that input reaches the menu or prompt it is meant for.
class QletinitTest : public E2eTest {
 protected:
  PtySession::Options Options() const { return ProgramIn("qletinit"); }
};

TEST_F(QletinitTest, SetsUpANewDirectoryFromNothing) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(10, 20, "Quillet Configuration Utility")) << session.ScreenText();
  // Colour 14 marks the selected menu entry; here it is the first one, at column 4.
  ASSERT_TRUE(session.WaitUntil([&] { return session.Cell(2, 4).fg == 14; }));
  // CP437 0xDA and 0xD9 are the top-left and bottom-right corners of the box around that entry.
  EXPECT_EQ(session.Cell(1, 2).cp437, 0xDA);
  EXPECT_EQ(session.Cell(1, 2).bg, 7);
  EXPECT_EQ(session.Cell(3, 19).cp437, 0xD9);
  EXPECT_EQ(session.Cell(3, 19).fg, 0);

  // The working files stand before the sysop has pressed a key.
  EXPECT_EQ(ReadFileBytes(dir_.path() / "control.dat"), std::string(16, '\0'));
  for (const char* name :
       {"qlprint.dat", "qlphone.dat", "newuser.dat", "qlbull-a.dat", "qlbull-b.dat", "qlset.cfg"}) {
    // Existence is asserted first because file_size throws on a missing file.
    ASSERT_TRUE(fs::exists(dir_.path() / name)) << name;
    EXPECT_EQ(fs::file_size(dir_.path() / name), 0u) << name;
  }

  session.SendKey(PtyKey::kEnter);
  // The empty first name is refused, so the same prompt comes twice.
  AnswerPrompts(session, {{"First Name: ", ""},
                          {"First Name: ", "Ada"},
                          {"Last Name: ", "Quill"},
                          {"BBS Name: ", "The Quill Board"},
                          {"Path to VBBS Data Directory: ", "C:\\VBBS\\DATA"},
                          {"Path to VBBS DB Directory: ", "C:\\VBBS\\DB"},
                          {"Path to VBBS Text Directory: ", "C:\\VBBS\\TEXT"},
                          {"BBS Mailing Address: ", "\"Suite 4, 10 Elm St\""},
                          {"BBS City: ", "Springfield"},
                          {"BBS State: ", "IL"},
                          {"BBS Zip-Code: ", "62701"}});
  // The quotes and the comma typed in the address are gone. The 8 is also the line the address
  // takes in qlset.cfg, counting the blank third line.
  ASSERT_TRUE(session.WaitForText(10, 1, "         8: Suite 4 10 Elm St")) << session.ScreenText();
  session.SendText("s");

  ASSERT_TRUE(session.WaitForText(10, 20, "Quillet Configuration Utility"));
  session.SendKey(PtyKey::kTab);
  // Enter opens the selected entry, so wait until Tab has moved the highlight to the second one.
  ASSERT_TRUE(session.WaitUntil([&] { return session.Cell(2, 23).fg == 14; }));
  session.SendKey(PtyKey::kEnter);
  ASSERT_TRUE(session.WaitForText(21, 21, "Filename For This Configuration File: "));
  session.SendText("NIGHTLY.CFG");
  session.SendKey(PtyKey::kEnter);
  // The header prompt returns after an answer with a comma, and the second answer is the one
  // stored. Answering "n" or "no" to a bulletin skips its header prompt.
  AnswerPrompts(session, {{"Bulletin Path: ", "c:\\vbbs\\bulls"},
                          {"Pack Files (Y/N): ", "y"},
                          {"Create New-User Bulletin (Y/N): ", "y"},
                          {"New User-Bulletin Header: ", "Welcome, New Callers"},
                          {"New User-Bulletin Header: ", "Our New Callers"},
                          {"Create File-Leech Bulletin (Y/N): ", "y"},
                          {"Header for Leech Bulletin: ", "Top Ten Leeches"},
                          {"Security level and above to Exclude from Leech Bulletin: ", "100"},
                          {"Create Best-Uploader Bulletin (Y/N): ", "n"},
                          {"Create System Statistics Bulletin (Y/N): ", "y"},
                          {"Create User-Defined Bulletin-A (Y/N): ", "y"},
                          {"Header for User-Defined Bulletin-A", "Friends of the Board"},
                          {"Create User-Defined Bulletin-B (Y/N): ", "no"},
                          {"Trim Newuser.Dat (Y/N): ", "y"}});
  ASSERT_TRUE(session.WaitForText(
      10, 1, "  7:  Security Level and Above to Exclude From Leech Bulletin:  100 "))
      << session.ScreenText();
  session.SendText("S");

  ASSERT_TRUE(session.WaitForText(10, 20, "Quillet Configuration Utility"));
  session.SendKey(PtyKey::kEsc);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(session.ModesRestored());

  EXPECT_EQ(ReadFileBytes(dir_.path() / "qlset.cfg"),
            "Ada\r\nQuill\r\n\r\nThe Quill Board\r\nC:\\VBBS\\DATA\r\nC:\\VBBS\\DB\r\n"
            "C:\\VBBS\\TEXT\r\nSuite 4 10 Elm St\r\nSpringfield\r\nIL\r\n62701\r\n");
  // Fifteen lines: paths are upper-cased, "y" becomes YES, "n" and "no" become N, and a skipped
  // header stays as an empty line. The level 100 keeps a blank on either side.
  EXPECT_EQ(ReadFileBytes(dir_.path() / "NIGHTLY.CFG"),
            "C:\\VBBS\\BULLS\r\nYES\r\nYES\r\nOur New Callers\r\nYES\r\nTop Ten Leeches\r\n"
            " 100 \r\nN\r\n\r\nYES\r\nYES\r\nFriends of the Board\r\nN\r\n\r\nYES\r\n");
  EXPECT_EQ(ReadFileBytes(dir_.path() / "control.dat"), std::string(16, '\0'));
}

TEST_F(QletinitTest, AFileErrorRestoresTheTerminalAndEndsWithTheMessage) {
  // A settings file cut short: the manager settings editor cannot load it.
  WriteFileBytes(dir_.path() / "qlset.cfg", "Ada\r\nQuill\r\n");
  PtySession session(Options());
  // The menu still appears with the short file in place; the load fails only once Enter opens the
  // editor.
  ASSERT_TRUE(session.WaitForText(10, 20, "Quillet Configuration Utility"));
  session.SendKey(PtyKey::kEnter);
  const auto status = session.WaitExit();
  // WaitExit gives no value if the program has not ended, so this must hold before the status is
  // read.
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_NE(session.Output().find("Input past end of file"), std::string::npos);
  // A failed load must not rewrite the file.
  EXPECT_EQ(ReadFileBytes(dir_.path() / "qlset.cfg"), "Ada\r\nQuill\r\n");
}

}  // namespace
}  // namespace quillet::e2e
