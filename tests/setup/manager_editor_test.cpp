/*
 * Runs the manager settings editor on a scripted console against a qlset.cfg of eleven lines and
 * compares screens, ending and file bytes. An empty file leads to the entry of the items in turn,
 * a filled one straight to the review, where one key picks an item, S saves and Q drops the
 * changes. The file has to be written before the editor starts, since it is read then, and the key
 * groups of Stages or the onEmpty hook must be in place too, because the run does not return until
 * the editor ends.
 */
#include "setup/manager_editor.h"

#include <gtest/gtest.h>

#include "common/files/dos_error.h"
#include "setup/setup_menu.h"
#include "tests/setup/setup_screens.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::BlankFrom;
using testing::ReadFileBytes;
using testing::RowShown;
using testing::ShowsAt;
using testing::Stages;
using testing::WriteFileBytes;

constexpr std::string_view kSaved =
    "John\r\nSmith\r\nreserved, as it was \r\nThe Quill BBS\r\nC:\\VBBS\\DATA\r\n"
    "C:\\VBBS\\DB\r\nC:\\VBBS\\TEXT\r\n12 Main St\r\nSpringfield\r\nIL\r\n62701\r\n";

// Drawn from column 5, the 71 cells end at column 75. One such line stands above the hint row and
// one below it.
const std::string kLine(71, '\xCD');

class ManagerEditorTest : public testing::InTempDir {
 protected:
  // Makes a new Setup for the run, so no settings are carried over from an earlier one; file
  // errors pass through to the caller.
  quillet::EditorEnd Run() {
    quillet::Setup setup(console_, quillet::testing::ContextHere());
    return ManagerSettingsEditor(setup);
  }
  ScriptedConsole console_;
};

TEST_F(ManagerEditorTest, FirstTimeEntryAsksEachItemInTurnAndSavesElevenLines) {
  // The file must exist but be empty: this is what makes the editor ask for the items instead of
  // showing the review.
  WriteFileBytes("qlset.cfg", "");
  // Each answer, then the prompt and hint that follow it. Empty answers repeat
  // the first six items; the address hint stands while city, state and zip are asked.
  struct Step {
    std::string keys;
    std::string prompt;
    std::string hint;
  };
  const std::vector<Step> steps = {
      {"", "First Name: ", "                       Your <First> Name Only..."},
      {"\r", "First Name: ", "                       Your <First> Name Only..."},
      {"  John  \r", "Last Name: ", "                        Your <Last> Name Only..."},
      {"\r", "Last Name: ", "                        Your <Last> Name Only..."},
      {"Smith\r", "BBS Name: ", "                          Your Full BBS Name..."},
      {"\r", "BBS Name: ", "                          Your Full BBS Name..."},
      {"The Quill BBS\r", "Path to VBBS Data Directory: ",
       "  Full Drive and Path To Your VBBS DATA Directory (No '\\' at the End!)"},
      {"\r", "Path to VBBS Data Directory: ",
       "  Full Drive and Path To Your VBBS DATA Directory (No '\\' at the End!)"},
      {"C:\\VBBS\\DATA\r", "Path to VBBS DB Directory: ",
       "   Full Drive and Path to Your VBBS DB Directory (No '\\' at the End!)"},
      {"\r", "Path to VBBS DB Directory: ",
       "   Full Drive and Path to Your VBBS DB Directory (No '\\' at the End!)"},
      {"C:\\VBBS\\DB\r", "Path to VBBS Text Directory: ",
       " Full Drive and Path to Your VBBS Text Directory (NO '\\' at the End!)"},
      {"\r", "Path to VBBS Text Directory: ",
       " Full Drive and Path to Your VBBS Text Directory (NO '\\' at the End!)"},
      {"C:\\VBBS\\TEXT\r",
       "BBS Mailing Address: ", "                (For Return-Address on Post-Cards...)"},
      {"\r", "BBS City: ", "                (For Return-Address on Post-Cards...)"},
      {"\r", "BBS State: ", "                (For Return-Address on Post-Cards...)"},
      {"\r", "BBS Zip-Code: ", "                (For Return-Address on Post-Cards...)"},
  };
  std::vector<std::string> keys;
  for (const Step& step : steps) keys.push_back(step.keys);
  keys.push_back("\r");  // the empty zip code ends the entry
  keys.push_back("S");
  // There are 16 steps, so the groups added after them have indexes 16 and 17. The empty zip code
  // at 16 brings up the review, and S at 17 saves it.
  Stages stages(console_, keys);
  EXPECT_EQ(Run(), quillet::EditorEnd::kSaved);

  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("after answer " + std::to_string(i));
    const Screen& s = stages.Shown(i);
    EXPECT_TRUE(ShowsAt(s, 5, 5, steps[i].prompt, kWhite, kBlue));
    // Both this row and the hint row are checked to their ends, because a shorter text drawn over
    // a longer one would leave the old tail showing.
    EXPECT_TRUE(BlankFrom(s, 5, 5 + static_cast<int>(steps[i].prompt.size())));
    EXPECT_TRUE(ShowsAt(s, 21, 5, steps[i].hint, kWhite, kBlue));
    EXPECT_TRUE(BlankFrom(s, 21, 5 + static_cast<int>(steps[i].hint.size())));
    EXPECT_TRUE(ShowsAt(s, 20, 5, kLine, kYellow, kBlue));
    EXPECT_TRUE(ShowsAt(s, 22, 5, kLine, kYellow, kBlue));
    EXPECT_EQ(s.At(1, 1).bg, kBlue);
  }

  // The review, written over the entry screen.
  const Screen& review = stages.Shown(steps.size());
  const char* lines[] = {"         1: John",
                         "         2: Smith",
                         "         4: The Quill BBS",
                         "         5: C:\\VBBS\\DATA",
                         "         6: C:\\VBBS\\DB",
                         "         7: C:\\VBBS\\TEXT",
                         "         8: ",
                         "         9: ",
                         "         A: ",
                         "         B: "};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(ShowsAt(review, 4 + i, 1, lines[i], kYellow, kBlue));
  EXPECT_EQ(RowShown(review, 5 + 10), "");
  EXPECT_EQ(RowShown(review, 21),
            "       Type The Number/Letter to Change or [S] to Save, [Q] to Quit");
  // The line from the entry screen is still there, as the review does not clear the whole screen
  // after a first entry.
  EXPECT_TRUE(ShowsAt(review, 20, 5, kLine, kYellow, kBlue));
  EXPECT_EQ(RowShown(review, 5), "         2: Smith");  // the input row was cleared

  // The blanks around John are gone, the unasked third line is written empty, and the four blank
  // address items still get their lines, which makes eleven.
  EXPECT_EQ(ReadFileBytes("qlset.cfg"),
            "John\r\nSmith\r\n\r\nThe Quill BBS\r\nC:\\VBBS\\DATA\r\nC:\\VBBS\\DB\r\n"
            "C:\\VBBS\\TEXT\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(ManagerEditorTest, ReviewAtOnceForAFilledFile) {
  WriteFileBytes("qlset.cfg", kSaved);
  // The empty first group captures the screen before any key is typed, so the review must have
  // come up by itself.
  Stages stages(console_, {"", "Q"});
  Run();
  const Screen& s = stages.Shown(0);
  EXPECT_EQ(RowShown(s, 4), "         1: John");
  EXPECT_EQ(RowShown(s, 6), "         4: The Quill BBS");
  EXPECT_EQ(RowShown(s, 13), "         B: 62701");
  EXPECT_EQ(RowShown(s, 20), "");  // no entry screen lines after a plain load
  EXPECT_EQ(s.At(20, 5).bg, kBlue);
}

TEST_F(ManagerEditorTest, ChangeOfOneItemAsksOnlyItAndAcceptsAnEmptyValue) {
  WriteFileBytes("qlset.cfg", kSaved);
  // Item 5 refuses a blank during the first entry, but here Enter alone is taken and clears the
  // value.
  Stages stages(console_, {"5", "\r", "s"});
  Run();

  const Screen& asking = stages.Shown(0);
  EXPECT_TRUE(ShowsAt(asking, 5, 5, "Path to VBBS Data Directory: ", kWhite, kBlue));
  EXPECT_TRUE(ShowsAt(asking, 21, 5,
                      "  Full Drive and Path To Your VBBS DATA Directory (No '\\' at the End!)",
                      kWhite, kBlue));
  EXPECT_EQ(RowShown(asking, 4), "");  // the review is gone: the screen was cleared

  const Screen& review = stages.Shown(1);
  // Item 3 has no row, so items 1, 2, 4 and 5 stand on rows 4 to 7.
  EXPECT_EQ(RowShown(review, 7), "         5:");
  EXPECT_EQ(RowShown(review, 8), "         6: C:\\VBBS\\DB");

  // Line 3 goes back byte for byte, blanks and comma included.
  EXPECT_EQ(ReadFileBytes("qlset.cfg"),
            "John\r\nSmith\r\nreserved, as it was \r\nThe Quill BBS\r\n\r\n"
            "C:\\VBBS\\DB\r\nC:\\VBBS\\TEXT\r\n12 Main St\r\nSpringfield\r\nIL\r\n62701\r\n");
}

TEST_F(ManagerEditorTest, QuitKeepsTheOldFileAndTheNextStartShowsTheOldValues) {
  WriteFileBytes("qlset.cfg", kSaved);
  // The new name is on the review before q is pressed, which shows that the change was made in
  // memory and then dropped.
  Stages stages(console_, {"1Bob\r", "q"});
  EXPECT_EQ(Run(), quillet::EditorEnd::kQuit);
  EXPECT_EQ(RowShown(stages.Shown(0), 4), "         1: Bob");
  EXPECT_EQ(ReadFileBytes("qlset.cfg"), kSaved);

  // A second console and Setup stand for a new start of the program, so John can only come from
  // the file.
  ScriptedConsole again;
  Stages second(again, {"", "Q"});
  quillet::Setup setup(again, quillet::testing::ContextHere());
  ManagerSettingsEditor(setup);
  EXPECT_EQ(RowShown(second.Shown(0), 4), "         1: John");
}

// Another program saved QLSET.CFG while the review waited: S writes nothing
// and says so on row 24; S again saves over it.
TEST_F(ManagerEditorTest, SaveOverAFileChangedSinceItWasReadAsksForSAgain) {
  WriteFileBytes("qlset.cfg", kSaved);
  // The last seven characters are the zip code 62701 and its line end. The new ending is just as
  // long, so the change cannot be noticed from the file size.
  const std::string other = std::string(kSaved.substr(0, kSaved.size() - 7)) + "90210\r\n";
  std::vector<Screen> shown;
  int turn = 0;
  console_.Type("1Bob\r");
  // Called each time the keys run out. At turn 0 the review shows Bob and the file is changed
  // behind the editor's back, then s is typed; at turn 1 that save has been turned down and s is
  // typed again. From turn 2 on nothing is typed, so an editor still waiting would run out of
  // keys.
  console_.onEmpty = [&](ScriptedConsole& c) {
    shown.push_back(c.screen());
    if (turn == 0) WriteFileBytes("qlset.cfg", other);
    if (turn == 1) {
      EXPECT_EQ(ReadFileBytes("qlset.cfg"), other);  // the first S wrote nothing
    }
    if (turn++ < 2) c.Type("s");
  };
  Run();
  // Had the first s saved at once, there would be one screen here, and reading shown[1] would go
  // past the end.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_TRUE(ShowsAt(shown[1], 24, 1,
                      " qlset.cfg was changed by another program: not saved. [S] again saves "
                      "over it.",
                      kLightRed, kBlue));
  EXPECT_EQ(RowShown(shown[1], 4), "         1: Bob");
  // The sysop's values, as on the review; the other program's are gone.
  EXPECT_EQ(ReadFileBytes("qlset.cfg"), "Bob" + std::string(kSaved.substr(4)));
}

TEST_F(ManagerEditorTest, ReviewIgnoresKeysThatChooseNothing) {
  WriteFileBytes("qlset.cfg", kSaved);
  // Were any of these taken, the editor would wait for more keys and run out.
  console_.Queue({"3C0x ", Key::Extended(kScanF1), "\rQ"});
  Run();
  // Q was the last key queued, so an empty queue shows that none of the keys before it ended the
  // editor early.
  EXPECT_EQ(console_.PendingKeys(), 0u);
  EXPECT_EQ(ReadFileBytes("qlset.cfg"), kSaved);
}

TEST_F(ManagerEditorTest, CommaOutsideQuotesIsRefusedAndQuotedCommaNeverReachesTheFile) {
  WriteFileBytes("qlset.cfg", kSaved);
  // The 8 picks the item and the rest is its answer. The plain comma gets the question asked
  // again; in quotes the same text is accepted, then loses its quotes and comma.
  Stages stages(console_, {"8Suite 5, 12 Main St\r", "\"Suite 5, 12 Main St\"\r", "S"});
  Run();

  const Screen& refused = stages.Shown(0);
  // The refused answer stays on row 5, and the question is repeated from column 1 instead of
  // column 5.
  EXPECT_EQ(RowShown(refused, 5), "    BBS Mailing Address: Suite 5, 12 Main St");
  EXPECT_EQ(RowShown(refused, 6), "Redo from start");
  EXPECT_EQ(RowShown(refused, 7), "BBS Mailing Address:");

  // The lines the refusal left are gone from the review.
  const Screen& review = stages.Shown(1);
  EXPECT_EQ(RowShown(review, 10), "         8: Suite 5 12 Main St");
  // Rows 6 and 7 held the refusal and the repeated question, so they would show it if the review
  // left old text standing.
  EXPECT_EQ(RowShown(review, 6), "         4: The Quill BBS");
  EXPECT_EQ(RowShown(review, 7), "         5: C:\\VBBS\\DATA");

  EXPECT_EQ(
      ReadFileBytes("qlset.cfg"),
      "John\r\nSmith\r\nreserved, as it was \r\nThe Quill BBS\r\nC:\\VBBS\\DATA\r\n"
      "C:\\VBBS\\DB\r\nC:\\VBBS\\TEXT\r\nSuite 5 12 Main St\r\nSpringfield\r\nIL\r\n62701\r\n");
}

TEST_F(ManagerEditorTest, TypingStopsWhereTheInputRowEnds) {
  WriteFileBytes("qlset.cfg", kSaved);
  // "Path to VBBS Data Directory: " leaves 37 of the 66 cleared cells.
  Stages stages(console_, {"5" + std::string(50, 'x') + "\r", "S"});
  Run();
  // The whole row is compared, which fixes the length at exactly 37; the search in the file then
  // shows that the same text was saved.
  EXPECT_EQ(RowShown(stages.Shown(0), 7), "         5: " + std::string(37, 'x'));
  EXPECT_NE(ReadFileBytes("qlset.cfg").find(std::string(37, 'x') + "\r\n"), std::string::npos);
}

TEST_F(ManagerEditorTest, ShortFileEndsWithInputPastEndAndStaysAsItWas) {
  WriteFileBytes("qlset.cfg", "John\r\nSmith\r\n");
  // Two of eleven lines are present. Such a file counts neither as empty, which would start the
  // entry, nor as filled: reading the third line ends the editor with an error before anything is
  // written.
  EXPECT_EQ(testing::ErrorOf([&] { Run(); }), kInputPastEndOfFile);
  EXPECT_EQ(DosErrorMessage(kInputPastEndOfFile), "Input past end of file");
  EXPECT_EQ(ReadFileBytes("qlset.cfg"), "John\r\nSmith\r\n");
}

}  // namespace
}  // namespace quillet
