/*
 * Checks how the setup step makes its working files and how the two-entry menu draws and answers
 * keys. The file tests prepare a scratch directory, run the step and read the bytes back. The menu
 * tests queue all their keys before the run, ending with ESC, because control comes back only when
 * the menu returns; the screens kept along the way are then compared with ones built here.
 */
#include "setup/setup_menu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files/work_lock.h"
#include "tests/setup/setup_screens.h"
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

const char* const kWorkingFiles[] = {"control.dat",  "qlprint.dat",  "qlphone.dat", "newuser.dat",
                                     "qlbull-a.dat", "qlbull-b.dat", "qlset.cfg"};

using EnsureWorkingFilesTest = testing::InTempDir;

TEST_F(EnsureWorkingFilesTest, EmptyDirectoryGetsEveryWorkingFile) {
  EnsureWorkingFiles(ChangingLock(testing::ContextHere()));
  EXPECT_EQ(ReadFileBytes("control.dat"), std::string(16, '\0'));
  for (const char* name : kWorkingFiles) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(name));
    if (std::string_view(name) != "control.dat") {
      EXPECT_EQ(std::filesystem::file_size(name), 0u);
    }
  }
  // And the lock's file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 8);
}

TEST_F(EnsureWorkingFilesTest, SecondStartChangesNothing) {
  EnsureWorkingFiles(ChangingLock(testing::ContextHere()));
  // Files as a working system has them, under the letter cases other programs use.
  const std::string control = std::string("\x05\x00\x02\x00reserved!!\x01\x02tail", 20);
  // The literal holds zero bytes, so its length is given: 4 + 10 + 2 + 4 = 20. That is four past
  // the 16 of a new file, so a cut would show.
  WriteFileBytes("control.dat", control);
  WriteFileBytes("qlprint.dat", std::string(207 * 2 + 5, 'P'));
  // The first call made the lower-case name. Where file names are case-sensitive, only a search
  // that ignores case finds the upper-case file and makes no second one.
  std::filesystem::remove("newuser.dat");
  WriteFileBytes("NEWUSER.DAT", std::string(207, 'N'));
  WriteFileBytes("qlset.cfg", "John\r\nSmith\r\n");

  EnsureWorkingFiles(ChangingLock(testing::ContextHere()));
  EnsureWorkingFiles(ChangingLock(testing::ContextHere()));
  EXPECT_EQ(ReadFileBytes("control.dat"), control);
  EXPECT_EQ(ReadFileBytes("qlprint.dat"), std::string(207 * 2 + 5, 'P'));
  EXPECT_EQ(ReadFileBytes("NEWUSER.DAT"), std::string(207, 'N'));
  EXPECT_FALSE(std::filesystem::exists("newuser.dat")) << "a second new-user file was made";
  EXPECT_EQ(ReadFileBytes("qlset.cfg"), "John\r\nSmith\r\n");
  EXPECT_EQ(ReadFileBytes("qlphone.dat"), "");
}

TEST_F(EnsureWorkingFilesTest, ShortControlFileIsFilledUpWithZeros) {
  // Two bytes stand, the second itself zero, and 14 are added to reach 16: one 7, then 15 zeros.
  WriteFileBytes("control.dat", std::string("\x07\x00", 2));
  EnsureWorkingFiles(ChangingLock(testing::ContextHere()));
  EXPECT_EQ(ReadFileBytes("control.dat"), std::string("\x07", 1) + std::string(15, '\0'));
}

class SetupMenuTest : public testing::InTempDir {
 protected:
  // The lock is a temporary that ends with this statement. Were it still held during Run, the
  // console's first key wait would throw KeyWaitUnderLock.
  void SetUp() override { EnsureWorkingFiles(ChangingLock(testing::ContextHere())); }
  void Run() {
    quillet::Setup setup(console_, quillet::testing::ContextHere());
    SetupMenu(setup);
  }
  ScriptedConsole console_;
};

// The menu as drawn, piece by piece; every other cell is a blank on light grey.
struct Piece {
  int row;
  int col;
  int fg;
  std::string text;
};
// White top and left edges with black right and bottom ones give the raised look. Widths fix the
// columns: a box from column 2 with 16 dashes has its right edge at 2 + 16 + 1 = 19.
std::vector<Piece> MenuPieces() {
  const std::string h16(16, '\xC4');
  const std::string h18(18, '\xC4');
  const std::string h50(50, '\xC4');
  std::vector<Piece> pieces = {
      {1, 2, 15, "\xDA" + h16 + "\xBF"},
      {1, 21, 15, "\xDA" + h18 + "\xBF"},
      {2, 2, 15, "\xB3"},
      {2, 4, 14, "Configure QLET"},  // highlighted on the first pass
      {2, 19, 0, "\xB3"},
      {2, 21, 15, "\xB3"},
      {2, 22, 1, " Configure QLBULL "},
      {2, 40, 0, "\xB3"},
      {3, 2, 15, "\xC0"},
      {3, 3, 0, h16 + "\xD9"},
      {3, 21, 15, "\xC0"},
      {3, 22, 0, h18 + "\xD9"},
      {5, 21, 1, "["},
      {5, 22, 14, "Tab-Key"},
      {5, 29, 1, "] selects function ["},
      {5, 49, 14, "ESC"},
      {5, 52, 1, "] Exits"},
      {6, 14, 15, "\xDA" + h50 + "\xBF"},
      {10, 20, 9, "Quillet Configuration Utility"},
      {19, 14, 15, "\xC0"},
      {19, 15, 0, h50 + "\xD9"},
  };
  for (int row = 7; row <= 18; ++row) {
    pieces.push_back({row, 14, 15, "\xB3"});
    pieces.push_back({row, 65, 0, "\xB3"});
  }
  return pieces;
}

// The fatal assertion leaves only this function at the first wrong cell; the calling test goes on
// to its next check.
void ExpectMenu(const Screen& shown, int highlighted) {
  Screen expected;
  expected.SetColour(kWhite, kLightGrey);
  expected.Clear();
  for (const Piece& p : MenuPieces()) {
    expected.Locate(p.row, p.col);
    expected.SetColour(p.fg, kLightGrey);
    expected.Write(p.text);
  }
  // Both titles are written over the pieces to suit the highlighted entry. The second starts at
  // column 23, since its piece begins with a blank at 22 that stays blue either way.
  expected.Locate(2, 4);
  expected.SetColour(highlighted == 1 ? kYellow : kBlue, kLightGrey);
  expected.Write("Configure QLET");
  expected.Locate(2, 23);
  expected.SetColour(highlighted == 2 ? kYellow : kBlue, kLightGrey);
  expected.Write("Configure QLBULL");
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& want = expected.At(row, col);
      const Cell& got = shown.At(row, col);
      ASSERT_EQ(got, want) << "row " << row << " col " << col << ": '" << got.ch << "' "
                           << int(got.fg) << "/" << int(got.bg) << " instead of '" << want.ch
                           << "' " << int(want.fg) << "/" << int(want.bg);
    }
  }
}

TEST_F(SetupMenuTest, DrawsTheRaisedBoxesWithEntryOneHighlighted) {
  // The empty stage adds just one poll without a key, so the first screen kept is the menu before
  // any key.
  Stages stages(console_, {"", "\x1B"});
  Run();
  ExpectMenu(stages.Shown(0), 1);
}

TEST_F(SetupMenuTest, TabMovesTheHighlightAndComesBackToEntryOne) {
  Stages stages(console_, {"\t", "\t", "\x1B"});
  Run();
  ExpectMenu(stages.Shown(0), 2);
  ExpectMenu(stages.Shown(1), 1);
}

TEST_F(SetupMenuTest, OtherKeysDoNothing) {
  // Tab comes first so that entry 2 is highlighted; from entry 1, a key that reset the highlight
  // would go unnoticed.
  console_.Queue({"\taq1 2S", Key::Extended(kScanF1), Key::Extended(kScanDown)});
  Stages stages(console_, {"", "\x1B"});
  Run();
  ExpectMenu(stages.Shown(0), 2);
}

TEST_F(SetupMenuTest, EscLeavesAScreenClearedToWhiteOnBlack) {
  console_.Type("\t\x1B");
  Run();
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
      ASSERT_EQ(console_.screen().At(row, col), (Cell{' ', kWhite, kBlack}));
    }
  }
  EXPECT_EQ(console_.screen().Foreground(), kWhite);
  EXPECT_EQ(console_.screen().Background(), kBlack);
}

TEST_F(SetupMenuTest, EnterStartsTheHighlightedEditorAndTheMenuComesBackAnew) {
  WriteFileBytes("qlset.cfg",
                 "John\r\nSmith\r\n\r\nQuill\r\nC:\\D\r\nC:\\B\r\nC:\\T\r\n\r\n\r\n\r\n\r\n");
  WriteFileBytes(
      "night.cfg",
      "C:\\BULL\r\nYES\r\nN\r\n\r\nN\r\n\r\n 0 \r\nN\r\n\r\nYES\r\nN\r\n\r\nN\r\n\r\nNO\r\n");
  // Screen 0 is the file name prompt of entry 2, 1 its editor, 2 the menu after Q, 3 the other
  // editor and 4 the menu again; ESC then ends the run.
  Stages stages(console_, {"\t\r", "night.cfg\r", "Q", "\r", "Q", "\x1B"});
  Run();
  EXPECT_TRUE(ShowsAt(stages.Shown(0), 21, 9,
                      "            Filename For This Configuration File: ", kWhite, kBlue));
  EXPECT_EQ(RowShown(stages.Shown(1), 4), "  1:  Path to bulletins: C:\\BULL");
  ExpectMenu(stages.Shown(2), 1);
  // Entry 1 holds the highlight again: Enter starts the manager settings editor.
  EXPECT_EQ(RowShown(stages.Shown(3), 4), "         1: John");
  ExpectMenu(stages.Shown(4), 1);
}

}  // namespace
}  // namespace quillet
