/*
 * Runs the bulletin settings editor from start to end on a scripted console and checks the
 * screens, the way it ended and the bytes left in a fifteen-line settings file. A test lays that
 * file in a temporary directory, or leaves it out to get the question-by-question entry, then
 * queues keys and starts the editor, which returns on S or Q or throws. Where screens matter, a
 * Stages object has to be set on the console before the start: it feeds the keys in groups and
 * keeps the screen reached after each group, counted from 0.
 */
#include "setup/bulletin_editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files/dos_error.h"
#include "setup/setup_menu.h"
#include "tests/setup/setup_screens.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::ReadFileBytes;
using testing::RowShown;
using testing::ShowsAt;
using testing::Stages;
using testing::WriteFileBytes;

constexpr std::string_view kNight =
    "C:\\VBBS\\BULL\r\nYES\r\nYES\r\nNew Callers\r\nYES\r\nTop Leeches\r\n 100 \r\n"
    "YES\r\nTop Uploaders\r\nYES\r\nYES\r\nFriends\r\nN\r\nNONE\r\nyes\r\n";

// The bare file names used in the tests lie in the fixture's temporary directory. Tests that run
// the editor several times make a console and a Setup per run instead of using this one.
class BulletinEditorTest : public testing::InTempDir {
 protected:
  // Passes on how the editor ended; a file error or running out of keys leaves through here as an
  // exception.
  quillet::EditorEnd Run() {
    quillet::Setup setup(console_, quillet::testing::ContextHere());
    return BulletinSettingsEditor(setup);
  }
  ScriptedConsole console_;
};

// With no night.cfg present the items are asked in turn. A blank answer repeats the pack question
// and the New-User and Bulletin-A headers, but is accepted for the Best-Uploader switch, whose
// header is still asked. N to the leech switch skips both its header and its level, and no to
// Bulletin-B skips its header.
TEST_F(BulletinEditorTest, NewFileIsCreatedAtOnceAndAskedItemByItemWithTheSkips) {
  // The keys are typed first, and the prompt and hint are what must be on the screen once they are
  // handled. The first entry types nothing and so describes the opening screen.
  struct Step {
    std::string keys;
    std::string prompt;  // asked next
    std::string hint;
  };
  const std::vector<Step> steps = {
      {"", "            Filename For This Configuration File: ", ""},
      {"night.cfg\r",
       "Bulletin Path: ", "  Full Drive and Path to Your Bulletin Directory (No '\\' at the End!)"},
      {"c:\\vbbs\\bull\r",
       "Pack Files (Y/N): ", "            Pack/Purge Printed/Tagged Records Each Night."},
      {"\r", "Pack Files (Y/N): ", "            Pack/Purge Printed/Tagged Records Each Night."},
      {"y\r",
       "Create New-User Bulletin (Y/N): ", "          Creates A bulletin of New Users (Y/N) ..."},
      {"Y\r", "New User-Bulletin Header: ",
       "    The Header (Message) to display at Top of New-User Bulletin"},
      {"\r", "New User-Bulletin Header: ",
       "    The Header (Message) to display at Top of New-User Bulletin"},
      {"New Callers\r", "Create File-Leech Bulletin (Y/N): ",
       "           Creates a Bulletin of Users Who Only Download (Top 10)"},
      {"n\r", "Create Best-Uploader Bulletin (Y/N): ",
       "               Creates Best-Uploader Bulletin... "},
      {"\r", "Header For Best Uploader Bulletin: ",
       "            Header (Message) for Best-Uploader Bulletin"},
      {"\r", "Create System Statistics Bulletin (Y/N): ",
       "              Creates a Nice System Status Bulletin "},
      {"yes\r", "Create User-Defined Bulletin-A (Y/N): ",
       "          Creates User-Defined Bulletin-A (QLBULL-A.ANS)"},
      {"y\r", "Header for User-Defined Bulletin-A",
       "   Header (message) For User Defined Bulletin-A (QLBULL-A.ANS)"},
      {"\r", "Header for User-Defined Bulletin-A",
       "   Header (message) For User Defined Bulletin-A (QLBULL-A.ANS)"},
      {"Friends of the Board\r", "Create User-Defined Bulletin-B (Y/N): ",
       "          Creates User-Defined Bulletin-B (QLBULL-B.ANS)"},
      {"no\r", "Trim Newuser.Dat (Y/N): ",
       " Purges all but the 10 most current records from the New User File"},
  };
  std::vector<std::string> keys;
  for (const Step& step : steps) keys.push_back(step.keys);
  // These two groups answer the trim question and save from the review. The review is therefore
  // the screen at index steps.size(), which is 16 here.
  keys.push_back("no\r");
  keys.push_back("s");
  Stages stages(console_, keys);
  Run();

  EXPECT_TRUE(ShowsAt(stages.Shown(0), 21, 9, steps[0].prompt, kWhite, kBlue));
  // Starts at 1 because the file name is asked at row 21, column 9, while the items are asked at
  // row 5 with a hint on row 21.
  for (std::size_t i = 1; i < steps.size(); ++i) {
    SCOPED_TRACE("after answer " + std::to_string(i));
    const Screen& s = stages.Shown(i);
    EXPECT_TRUE(ShowsAt(s, 5, 5, steps[i].prompt, kWhite, kBlue));
    // An earlier answer such as c:\vbbs\bull must be wiped from the input row, or its tail would
    // stand behind the next prompt.
    EXPECT_TRUE(testing::BlankFrom(s, 5, 5 + static_cast<int>(steps[i].prompt.size())));
    EXPECT_TRUE(ShowsAt(s, 21, 5, steps[i].hint, kWhite, kBlue));
  }

  const Screen& review = stages.Shown(steps.size());
  EXPECT_EQ(RowShown(review, 4), "  1:  Path to bulletins: c:\\vbbs\\bull");
  EXPECT_EQ(RowShown(review, 8),
            "  5:  Create File-Leech Bulletin: n");  // capitals only in the file
  EXPECT_EQ(RowShown(review, 9), "  6:  Leech Bulletin Header:");
  EXPECT_TRUE(ShowsAt(review, 10, 1,
                      "  7:  Security Level and Above to Exclude From Leech Bulletin:  0 ", kYellow,
                      kBlue));
  EXPECT_EQ(RowShown(review, 18), "  F:  Trim New User-File: no");

  // In the file y, Y and yes become YES, and n and no become N, but the trim answer stays as
  // typed. The skipped leech header and level are written as an empty line and 0, which keeps the
  // later items on their own lines.
  EXPECT_EQ(ReadFileBytes("night.cfg"),
            "C:\\VBBS\\BULL\r\nYES\r\nYES\r\nNew Callers\r\nN\r\n\r\n 0 \r\n\r\n\r\nYES\r\n"
            "YES\r\nFriends of the Board\r\nN\r\n\r\nno\r\n");
}

TEST_F(BulletinEditorTest, NewFileIsThereEmptyBeforeAnyItemIsAnswered) {
  bool seen = false;
  console_.Type("night.cfg\r");
  // Called when the typed keys are used up, here while the first item is being asked. It types
  // nothing more, so the editor ends with OutOfKeys, and the flag limits the checks to the first
  // call.
  console_.onEmpty = [&](ScriptedConsole&) {
    if (seen) return;
    seen = true;
    EXPECT_TRUE(std::filesystem::exists("night.cfg"));
    EXPECT_EQ(std::filesystem::file_size("night.cfg"), 0u);
  };
  EXPECT_THROW(Run(), OutOfKeys);  // out of keys at "Bulletin Path: "
  // Had the hook not been called, the checks inside it would have been skipped without a failure.
  EXPECT_TRUE(seen);
}

TEST_F(BulletinEditorTest, ReviewShowsTheFifteenLabelledLines) {
  WriteFileBytes("NIGHT.CFG", kNight);
  // A filled file leads straight to the review, so the file name is the one answer needed before
  // it.
  Stages stages(console_, {"night.cfg\r", "Q"});
  Run();
  const Screen& s = stages.Shown(0);
  const char* lines[] = {
      "  1:  Path to bulletins: C:\\VBBS\\BULL",
      "  2:  Pack Files: YES",
      "  3:  Create New-User Bulletin: YES",
      "  4:  New User Bulletin Header: New Callers",
      "  5:  Create File-Leech Bulletin: YES",
      "  6:  Leech Bulletin Header: Top Leeches",
      "  7:  Security Level and Above to Exclude From Leech Bulletin:  100 ",
      "  8:  Create Best-Uploader Bulletin: YES",
      "  9:  Best Uploader Bulletin Header: Top Uploaders",
      "  A:  Create System-Status Bulletin: YES",
      "  B:  Create User-Defined Bulletin (Bulletin-A): YES",
      "  C:  Header for Bulletin-A: Friends",
      "  D:  Create User-Defined Bulletin (Bulletin-B): N",
      "  E:  Header for Bulletin-B: NONE",
      "  F:  Trim New User-File: yes",
  };
  // Item 1 stands on row 4, which puts the fifteenth item, F, on row 18.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(ShowsAt(s, 4 + i, 1, lines[i], kYellow, kBlue));
  EXPECT_TRUE(ShowsAt(s, 21, 5,
                      "  Type the Number/Letter to Change, [S] to Save, or [Q] to Quit    ",
                      kYellow, kBlue));
  EXPECT_EQ(ReadFileBytes("NIGHT.CFG"), kNight);
  EXPECT_FALSE(std::filesystem::exists("night.cfg"))
      << "the name matches the file in any letter case";
}

TEST_F(BulletinEditorTest, ChangeOfTheBulletinAHeaderAsksOnlyItAndSavesLineTwelve) {
  WriteFileBytes("night.cfg", kNight);
  // C is taken as a single key without Enter, so the first group already ends at the header
  // question.
  Stages stages(console_, {"night.cfg\rC", "Our Friends\r", "S"});
  Run();
  const Screen& asking = stages.Shown(0);
  EXPECT_EQ(RowShown(asking, 5), "    Header for User-Defined Bulletin-A");
  EXPECT_EQ(RowShown(asking, 21),
            "       Header (message) For User Defined Bulletin-A (QLBULL-A.ANS)");
  EXPECT_EQ(RowShown(stages.Shown(1), 15), "  C:  Header for Bulletin-A: Our Friends");

  std::string expected(kNight);
  expected.replace(expected.find("Friends"), 7, "Our Friends");
  EXPECT_EQ(ReadFileBytes("night.cfg"), expected);
}

TEST_F(BulletinEditorTest, ChangeToNoAsksNothingElseAndEmptyIsAccepted) {
  WriteFileBytes("night.cfg", kNight);
  Stages stages(console_, {"night.cfg\r5", "n\r", "B", "\r", "S"});
  Run();
  EXPECT_EQ(RowShown(stages.Shown(1), 8),
            "  5:  Create File-Leech Bulletin: n");  // capitals only in the file
  EXPECT_EQ(RowShown(stages.Shown(1), 9), "  6:  Leech Bulletin Header: Top Leeches");
  EXPECT_EQ(RowShown(stages.Shown(3), 14), "  B:  Create User-Defined Bulletin (Bulletin-A):");
  EXPECT_EQ(ReadFileBytes("night.cfg"),
            "C:\\VBBS\\BULL\r\nYES\r\nYES\r\nNew Callers\r\nN\r\nTop Leeches\r\n 100 \r\n"
            "YES\r\nTop Uploaders\r\nYES\r\n\r\nFriends\r\nN\r\nNONE\r\nyes\r\n");
}

TEST_F(BulletinEditorTest, SaveWritesSwitchesAndPathInCapitalsAndHeadersAsTyped) {
  WriteFileBytes("Night.Cfg", kNight);
  // Words other than yes and no are not refused: maybe is saved as MAYBE, and dunno keeps its
  // small letters because it answers the trim question.
  Stages stages(console_, {"night.cfg\r1d:\\bbs\\bulletins\r2maybe\r4new folks\rFdunno\r", "S"});
  EXPECT_EQ(Run(), quillet::EditorEnd::kSaved);
  EXPECT_FALSE(std::filesystem::exists("night.cfg")) << "a second file under the typed spelling";
  EXPECT_EQ(ReadFileBytes("Night.Cfg"),
            "D:\\BBS\\BULLETINS\r\nMAYBE\r\nYES\r\nnew folks\r\nYES\r\nTop Leeches\r\n 100 \r\n"
            "YES\r\nTop Uploaders\r\nYES\r\nYES\r\nFriends\r\nN\r\nNONE\r\ndunno\r\n");
}

TEST_F(BulletinEditorTest, LevelTakesNumbersOnly) {
  WriteFileBytes("night.cfg", kNight);
  struct Case {
    std::string typed;
    std::string line7;
  };
  // Zero and positive numbers are saved with a blank in the place of the sign and another behind,
  // so 250 gives " 250 " and -5 gives "-5 ". Enter alone counts as 0, and a fraction is kept.
  const Case cases[] = {{"\r", " 0 "}, {"-5\r", "-5 "}, {"250\r", " 250 "}, {"12.5\r", " 12.5 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    WriteFileBytes("night.cfg", kNight);
    ScriptedConsole console;
    console.Type("night.cfg\r7" + c.typed + "S");
    quillet::Setup setup(console, quillet::testing::ContextHere());
    BulletinSettingsEditor(setup);
    const std::string saved = ReadFileBytes("night.cfg");
    EXPECT_NE(saved.find("Top Leeches\r\n" + c.line7 + "\r\nYES\r\n"), std::string::npos) << saved;
  }
}

TEST_F(BulletinEditorTest, LevelThatIsNotANumberOrTooLargeIsAskedAgain) {
  WriteFileBytes("night.cfg", kNight);
  // 1e39 is well formed but lies above the largest single-precision number, about 3.4e38, so it is
  // refused just like abc.
  Stages stages(console_, {"night.cfg\r7abc\r", "1e39\r", "20\r", "S"});
  Run();
  // The question was on row 5, so the first refusal falls on row 6 with the question repeated on
  // row 7, and the second refusal on row 8.
  const Screen& first = stages.Shown(0);
  EXPECT_EQ(RowShown(first, 6), "Redo from start");
  EXPECT_EQ(RowShown(first, 7), "Security level and above to Exclude from Leech Bulletin:");
  const Screen& second = stages.Shown(1);
  EXPECT_EQ(RowShown(second, 8), "Redo from start");
  EXPECT_EQ(RowShown(stages.Shown(2), 10),
            "  7:  Security Level and Above to Exclude From Leech Bulletin:  20");
  EXPECT_NE(ReadFileBytes("night.cfg").find("\r\n 20 \r\n"), std::string::npos);
}

TEST_F(BulletinEditorTest, QuitKeepsAChangedFileAsItWas) {
  WriteFileBytes("night.cfg", kNight);
  // Both changes are held in memory until S, so q drops them and the file still matches byte for
  // byte.
  console_.Type("night.cfg\r3n\r9Other\rq");
  EXPECT_EQ(Run(), quillet::EditorEnd::kQuit);
  EXPECT_EQ(ReadFileBytes("night.cfg"), kNight);
}

TEST_F(BulletinEditorTest, HeaderCommaInQuotesNeverReachesTheFile) {
  WriteFileBytes("night.cfg", kNight);
  // The quotes let the comma through the input, and both the quotes and the comma are then removed
  // from the saved header.
  console_.Type("night.cfg\r9\"Uploads, the best\"\rS");
  Run();
  EXPECT_NE(ReadFileBytes("night.cfg").find("\r\nUploads the best\r\n"), std::string::npos);
}

TEST_F(BulletinEditorTest, RefusedFileNameLeavesNothingBehindOnTheReview) {
  WriteFileBytes("night.cfg", kNight);
  Stages stages(console_, {"night,cfg\r", "night.cfg\r", "Q"});
  Run();
  EXPECT_EQ(RowShown(stages.Shown(0), 22), "Redo from start");
  EXPECT_EQ(RowShown(stages.Shown(0), 23), "            Filename For This Configuration File:");
  const Screen& review = stages.Shown(1);
  EXPECT_EQ(RowShown(review, 4), "  1:  Path to bulletins: C:\\VBBS\\BULL");
  // Row 21 is left out because the review writes its key help there. The others would still show
  // the refusal and the repeated question if the screen had not been cleared.
  for (int row : {19, 20, 22, 23}) EXPECT_EQ(RowShown(review, row), "") << "row " << row;
}

TEST_F(BulletinEditorTest, FileErrorsEndTheEditorWithThePlatformsError) {
  struct Case {
    std::string name;
    std::string contents;  // empty: no file made
    int number;
  };
  // An empty name, a directory that does not exist, and a file that stops after two of its fifteen
  // lines: the last must end in an error and not be filled up with blanks.
  const Case cases[] = {
      {"", "", kBadFileName},
      {"nodir\\night.cfg", "", kPathNotFound},
      {"short.cfg", "C:\\BULL\r\nYES\r\n", kInputPastEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.contents.empty()) WriteFileBytes(c.name, c.contents);
    ScriptedConsole console;
    console.Type(c.name + "\r");
    quillet::Setup setup(console, quillet::testing::ContextHere());
    EXPECT_EQ(testing::ErrorOf([&] { BulletinSettingsEditor(setup); }), c.number);
    if (!c.contents.empty()) {
      EXPECT_EQ(ReadFileBytes(c.name), c.contents);
    }
  }
}

}  // namespace
}  // namespace quillet
