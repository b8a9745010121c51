/*
 * Checks the manager's opening screens and menus as they stand on the scripted screen, in text and
 * colour, and the files that start-up reads and changes. Expected panels are put together from
 * shared row builders, since the menus differ mainly in title, entries and shadow. A menu keeps
 * asking for keys, so a test ends it either by letting the keys run out or by reaching an exit,
 * and then reads the screen that is left. The start-up tests follow the whole path: settings, copy
 * of the user file, new-user notice, main menu.
 */
#include "manager/start_menus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files/work_lock.h"
#include "common/formats/control.h"
#include "common/formats/settings.h"
#include "manager/error_handler.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

using StartMenus = ManagerTest;

// One expected panel row: its text from column 1 (blanks after it not
// written out) and its colour runs over all 80 columns.
struct ExpectedRow {
  int row;
  std::string text;
  // Runs are written first-last:foreground/background, a single column without the dash: "52:8/0"
  // is column 52 alone.
  std::string colours;
};

// Text and colour are checked separately, and the row number is added so that a failure can be
// placed on the panel.
void ExpectRows(const Screen& screen, const std::vector<ExpectedRow>& rows) {
  for (const auto& expected : rows) {
    EXPECT_EQ(ShownRowTrimmed(screen, expected.row), expected.text) << "row " << expected.row;
    EXPECT_EQ(ColourRuns(screen, expected.row), expected.colours) << "row " << expected.row;
  }
}

// Columns 1-17, the black margin left of the plate.
const std::string kLead17(17, ' ');

// Builds columns 18-63 of an entry line: nine plate cells, the box in 27-51 and twelve plate
// cells. "[1] Quill Vaded-Ede" has 19 characters and gets three blanks. The padding counts bytes,
// so entries must be plain ASCII.
std::string EntryRow(std::string_view entry) {
  std::string padded(entry);
  padded.resize(22, ' ');
  return kLead17 + Repeat("█", 9) + "│ " + padded + "│" + Repeat("█", 12);
}

// The rows every panel shares below its title, for n entries.
std::vector<ExpectedRow> PlateRows(std::string_view boxTop,
                                   const std::vector<std::string>& entries) {
  // The entry count moves the lower rows: with five entries they fill rows 11-15, the box closes
  // on 16, its shadow is on 17 and the plate ends on 18; with three, the plate ends on 16.
  const int n = static_cast<int>(entries.size());
  // The box is 27-51, and the 8/0 cell in column 52 is its shadow on the right. The top edge in
  // row 9 has no such cell.
  const std::string boxRow = "1-17:15/0 18-26:7/0 27-51:15/1 52:8/0 53-63:7/0 64-80:15/0";
  std::vector<ExpectedRow> rows = {
      {8, kLead17 + Repeat("█", 46), "1-17:15/0 18-63:7/0 64-80:15/0"},
      {9, kLead17 + Repeat("█", 9) + std::string(boxTop) + Repeat("█", 12),
       "1-17:15/0 18-26:7/0 27-51:15/1 52-63:7/0 64-80:15/0"},
      {10, kLead17 + Repeat("█", 9) + "│" + std::string(23, ' ') + "│" + Repeat("█", 12), boxRow},
  };
  for (int i = 0; i < n; ++i)
    rows.push_back({11 + i, EntryRow(entries[static_cast<std::size_t>(i)]), boxRow});
  rows.push_back(
      {11 + n, kLead17 + Repeat("█", 9) + "╘" + Repeat("═", 23) + "╛" + Repeat("█", 12), boxRow});
  // The shadow below the box is set one column to the right, 28-52 under a box of 27-51. Its cells
  // are the same blocks as the plate, so only the colours tell them apart.
  rows.push_back(
      {12 + n, kLead17 + Repeat("█", 46), "1-17:15/0 18-27:7/0 28-52:8/0 53-63:7/0 64-80:15/0"});
  rows.push_back({13 + n, kLead17 + Repeat("█", 46), "1-17:15/0 18-63:7/0 64-80:15/0"});
  return rows;
}

// Rows 4-7 hold the title box in columns 20-60. Its top edge is above the plate, which begins on
// row 5, so row 4 has black on both sides.
std::vector<ExpectedRow> TopRows(std::string_view titleRow, bool mainShadow) {
  // The main panel's title shadow is one column wider than that of the other menus: 61-62 against
  // 61. Row 7 follows suit, ending at 62 or 61.
  const std::string shadow = mainShadow ? "61-62:8/0 63:7/0" : "61:8/0 62-63:7/0";
  return {
      {4, std::string(19, ' ') + "╒" + Repeat("═", 39) + "╕", "1-19:15/0 20-60:15/1 61-80:15/0"},
      {5, kLead17 + "██" + std::string(titleRow) + "███",
       "1-17:15/0 18-19:7/0 20-60:15/1 " + shadow + " 64-80:15/0"},
      {6, kLead17 + "██╘" + Repeat("═", 39) + "╛███",
       "1-17:15/0 18-19:7/0 20-60:15/1 " + shadow + " 64-80:15/0"},
      {7, kLead17 + Repeat("█", 46),
       mainShadow ? "1-17:15/0 18-20:7/0 21-62:8/0 63:7/0 64-80:15/0"
                  : "1-17:15/0 18-20:7/0 21-61:8/0 62-63:7/0 64-80:15/0"},
  };
}

// Gives the 41 cells of columns 20-60 for a title at the left edge. A centred title, such as that
// of the batch menu, is passed as a finished row instead.
std::string TitleRow(std::string_view title) {
  std::string padded(title);
  padded.resize(38, ' ');
  return "│ " + padded + "│";
}

// Runs the menu until the keys run out; the screen then stands at its prompt.
template <typename Menu>
void RunUntilOutOfKeys(Menu menu, Manager& manager) {
  // The exception is what gets the test out of the menu's loop; nothing is redrawn after it, so
  // the last prompt is still on the screen.
  EXPECT_THROW(menu(manager), OutOfKeys);
}

// The raised look comes from the colours: the top and left edges are 15/7, while column 61 and the
// whole bottom edge, corners included, are 0/7.
TEST_F(StartMenus, TitleBoxIsTheRaisedGreyBox) {
  TitleBox(manager);
  const std::string side(16, ' ');
  ExpectRows(
      screen(),
      {
          {4, side + "┌" + Repeat("─", 43) + "┐", "1-16:15/0 17-60:15/7 61:0/7 62-80:15/0"},
          {5, side + "│" + std::string(43, ' ') + "│", "1-16:15/0 17-60:15/7 61:0/7 62-80:15/0"},
          {6, side + "│" + std::string(18, ' ') + "Quillet" + std::string(18, ' ') + "│",
           "1-16:15/0 17:15/7 18-60:9/7 61:0/7 62-80:15/0"},
          {7, side + "│" + std::string(43, ' ') + "│", "1-16:15/0 17-60:15/7 61:0/7 62-80:15/0"},
          {8, side + "│              Version 1.7                  │",
           "1-16:15/0 17:15/7 18-60:9/7 61:0/7 62-80:15/0"},
          {9, side + "│" + std::string(43, ' ') + "│", "1-16:15/0 17-60:15/7 61:0/7 62-80:15/0"},
          {10, side + "└" + Repeat("─", 43) + "┘", "1-16:15/0 17-61:0/7 62-80:15/0"},
      });
  // The rows around the box, and the last one, must be left blank.
  for (int row : {1, 2, 3, 11, 25}) EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
}

struct NoticeCase {
  std::int16_t stored;
  std::string text;     // row 19 from column 17
  std::string colours;  // row 19 from column 17 to the end of the text
  // A plausible count, so that only the cases that set it otherwise report damage here.
  std::int16_t checked = 120;
  std::string damage = "";  // row 21 from column 17, in 12/0
};

class NewUserNoticeTest : public ManagerTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NewUserNoticeTest, ShowsTheCountAndClearsIt) {
  const NoticeCase& c = GetParam();
  ControlRecord control;
  control.CheckedUserCount = c.checked;
  control.NewUserCount = c.stored;
  // Distinct non-zero bytes, so that a rewrite which cleared or shifted them would show in the
  // comparison at the end.
  control.Reserved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  WriteControlRecord(ChangingLock(testing::ContextHere()), control);
  // Bytes after the record must survive too: the notice may change the record in place but not cut
  // the file.
  WriteFileBytes("control.dat", ReadFileBytes("control.dat") + "TAIL");
  manager.settings.SysopFirstName = "Fred";
  manager.control = ReadControlRecord(testing::ContextHere());

  NewUserNotice(manager);

  // The text starts in column 17, so its last column is 16 plus its length: 47 characters for a
  // count of 3 end at 63.
  const int end = 16 + static_cast<int>(c.text.size());
  EXPECT_EQ(screen().TextAt(19, 17, static_cast<int>(c.text.size())), c.text);
  EXPECT_EQ(ColourRuns(screen(), 19, 17, end), c.colours);
  EXPECT_EQ(screen().CursorRow(), 20);  // the line is ended
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(3));
  if (c.damage.empty()) {
    EXPECT_EQ(ShownRowTrimmed(screen(), 21), "");
  } else {
    EXPECT_EQ(screen().TextAt(21, 17, static_cast<int>(c.damage.size())), c.damage);
    EXPECT_EQ(ColourRuns(screen(), 21, 17, 16 + static_cast<int>(c.damage.size())),
              "17-" + std::to_string(16 + c.damage.size()) + ":12/0");
  }

  // Only the new-user count may change, and it goes to 0 even when it was negative. A damaged
  // checked count such as -300 is reported but written back as it was.
  ControlRecord after = control;
  after.NewUserCount = 0;
  std::string expected;
  // The bytes need a name, because begin and end must come from the same object.
  Bytes encoded = after.Encode();
  expected.assign(encoded.begin(), encoded.end());
  EXPECT_EQ(ReadFileBytes("control.dat"), expected + "TAIL");
}

// A negative new-user count is worded like 0, with the damage line added. A damaged checked count
// does not disturb the notice: 4 new users are still announced.
INSTANTIATE_TEST_SUITE_P(
    Counts, NewUserNoticeTest,
    ::testing::Values(
        NoticeCase{3, " 3  New Users Since Maintenence Was Last Run...", "17-19:10/0 20-63:14/0"},
        NoticeCase{0, "No New Users Since Maintenence Was Last Run, Fred", "17-65:15/0"},
        NoticeCase{-2, "No New Users Since Maintenence Was Last Run, Fred", "17-65:15/0", 120,
                   "control.dat is damaged: new user count -2"},
        NoticeCase{4, " 4  New Users Since Maintenence Was Last Run...", "17-19:10/0 20-63:14/0",
                   -300, "control.dat is damaged: checked user count -300"}),
    [](const ::testing::TestParamInfo<NoticeCase>& p) {
      // A test name cannot hold a minus sign, so -2 becomes minus_2_damaged.
      const std::int16_t n = p.param.stored;
      return (n < 0 ? "minus_" + std::to_string(-n) : std::to_string(n)) +
             (p.param.damage.empty() ? "" : "_damaged");
    });

// The pause only looks for a key and does not take it, so somebody who knows the menu can type
// ahead.
TEST_F(StartMenus, AKeyEndsTheNoticePauseAndIsKeptForTheMenu) {
  console.Type("5");
  NewUserNotice(manager);
  EXPECT_EQ(console.Elapsed(), std::chrono::milliseconds(0));
  EXPECT_EQ(console.PendingKeys(), 1u);
}

// One menu panel as it stands at its prompt: the title box, the plate with
// its entries, the prompt (its text from `col`, its colour runs over that
// text), and rows left empty.
struct MenuPanelCase {
  const char* name;
  void (*menu)(Manager&);
  std::string titleRow;
  // Chooses the wider title shadow in TopRows.
  bool mainShadow;
  std::string boxTop;
  std::vector<std::string> entries;
  // The prompt has its own place in each menu, so row and column are given with the text.
  struct {
    int row, col;
    std::string text, colours;
  } prompt;
  // Checked only where a case lists rows; the main menu does.
  std::vector<int> emptyRows = {};
};

// gtest finds this by the argument's type and uses it to describe the case; without it the struct
// would be dumped as bytes.
void PrintTo(const MenuPanelCase& c, std::ostream* os) { *os << c.name << " menu"; }

class MenuPanelTest : public ManagerTest, public ::testing::WithParamInterface<MenuPanelCase> {};

TEST_P(MenuPanelTest, StandsAtItsPrompt) {
  const MenuPanelCase& c = GetParam();
  // One look that finds no key makes the prompt show "[|]". Without it the brackets are still
  // empty, as the test of the submenu back keys expects.
  console.Idle(1);
  RunUntilOutOfKeys(c.menu, manager);
  ExpectRows(screen(), TopRows(c.titleRow, c.mainShadow));
  ExpectRows(screen(), PlateRows(c.boxTop, c.entries));
  // The last column counts from the first: 15 characters from column 32 end at 46. The sign
  // between the brackets is the thirteenth, so its own colour falls on column 44.
  const int end = c.prompt.col + static_cast<int>(c.prompt.text.size()) - 1;
  EXPECT_EQ(ShownRowTrimmed(screen(), c.prompt.row),
            std::string(static_cast<std::size_t>(c.prompt.col - 1), ' ') + c.prompt.text);
  EXPECT_EQ(ColourRuns(screen(), c.prompt.row, c.prompt.col, end), c.prompt.colours);
  for (int row : c.emptyRows) EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuPanelTest,
    ::testing::Values(
        MenuPanelCase{"Main", MainMenu, TitleRow("Quillet"), true, "╒══════╡ Main Menu╞═════╕",
                      {"[1] Quill Vaded-Ede", "[2] Printer Functions", "[3] Batch Utilities",
                       "[4] Quillet", "[5] Quit Q-Let"},
                      {21, 32, "Select 1-5 [|]:", "32-43:15/0 44:2/0 45-46:15/0"},
                      {1, 2, 3, 19, 20, 22}},
        MenuPanelCase{"Printer", PrinterMenu, TitleRow("Quill Printer"), false,
                      "╒══════╡ Main Menu╞═════╕",
                      {"[1] Print Phone-Book", "[2] Print All Pending", "[3] Quit to Main"},
                      {20, 32, "Select 1-3 [|]:", "32-43:15/0 44:2/0 45-46:15/0"}},
        MenuPanelCase{"Quilldesk", QuilldeskMenu, TitleRow("Quillet"), false,
                      "╒══════╡Quilldesk╞══════╕",
                      {"[1] View Phone Book", "[2] Print Phone-Book", "[3] Quit to Main"},
                      {21, 19, "Select 1-3 [|]:", "19-30:15/0 31:2/0 32-33:15/0"}},
        MenuPanelCase{"Batch", BatchMenu, "│           Batch Utilities             │", false,
                      "╒═══════════════════════╕",
                      {"[1] View/Edit Batch", "[2] Delete Batch", "[3] Define Batch",
                       "[4] Pack Files", "[5] Quit to Main"},
                      {20, 33, "Select 1-5 [|]:", "33-44:15/0 45:2/0 46-47:15/0"}}),
    [](const ::testing::TestParamInfo<MenuPanelCase>& p) { return std::string(p.param.name); });
// clang-format on

bool ShowsPanel(const Screen& screen, std::string_view title, std::string_view firstEntry) {
  // Both rows are needed: the main menu and the Quilldesk menu share the title "Quillet" and
  // differ in their first entry.
  return ShownRowTrimmed(screen, 5).find(title) != std::string::npos &&
         ShownRowTrimmed(screen, 11).find(firstEntry) != std::string::npos;
}

TEST_F(StartMenus, KeysOutsideTheMenuAreIgnored) {
  // Digits out of range, a letter, Enter and extended keys come before the "2". The printer panel
  // can appear only if they were passed over and the "2" still counted.
  console.Queue({"60A\r", Key::Extended(kScanF1), Key::Extended(kScanUp), "2"});
  RunUntilOutOfKeys(MainMenu, manager);
  EXPECT_TRUE(ShowsPanel(screen(), "Quill Printer", "[1] Print Phone-Book"));
}

TEST_F(StartMenus, QuilldeskKeyTwoShowsThePrinterPanelWhichLeadsToTheMainMenu) {
  // The 4 opens the Quilldesk menu and the 2 is read there.
  console.Type("42");
  RunUntilOutOfKeys(MainMenu, manager);
  EXPECT_TRUE(ShowsPanel(screen(), "Quill Printer", "[1] Print Phone-Book"));
  EXPECT_EQ(ShownRowTrimmed(screen(), 9).find("Main Menu") != std::string::npos, true);

  // The 3 is read by the printer panel, which goes to the main menu and not back to the Quilldesk
  // menu it was opened from.
  console.Type("423");
  RunUntilOutOfKeys(MainMenu, manager);
  EXPECT_TRUE(ShowsPanel(screen(), "Quillet", "[1] Quill Vaded-Ede"));
}

TEST_F(StartMenus, SubmenuBackKeysRedrawTheMainMenu) {
  // The first key opens a submenu and the second is its own way back: 3 for the printer and
  // Quilldesk menus, 5 for the batch menu.
  for (std::string keys : {"23", "43", "35"}) {
    console.Type(keys);
    RunUntilOutOfKeys(MainMenu, manager);
    EXPECT_TRUE(ShowsPanel(screen(), "Quillet", "[1] Quill Vaded-Ede")) << keys;
    EXPECT_EQ(ShownRowTrimmed(screen(), 21), std::string(31, ' ') + "Select 1-5 [ ]:") << keys;
  }
}

TEST_F(StartMenus, KeyOneOpensTheVadedEdeAndItsQuitRedrawsTheMainMenu) {
  console.Type("1");
  RunUntilOutOfKeys(MainMenu, manager);
  EXPECT_EQ(ShownRowTrimmed(screen(), 4),
            std::string(17, ' ') + "Enter Full or Partial Text of Name or Handle");

  WriteUserFile({SampleUser("Ann Lee", "annie")});
  // The 1 opens the Vaded-Ede, Enter accepts an empty search, and Q leaves at the first stop,
  // which needs the user written above.
  console.Type("1\rQ");
  RunUntilOutOfKeys(MainMenu, manager);
  EXPECT_TRUE(ShowsPanel(screen(), "Quillet", "[1] Quill Vaded-Ede"));
  // Completely redrawn: no trace of the found line or the action line.
  EXPECT_EQ(ShownRowTrimmed(screen(), 12), EntryRow("[2] Printer Functions"));
  // Rows 12 and 14 are where the scan writes its found and action lines, so leftovers would show
  // up here.
  EXPECT_EQ(ShownRowTrimmed(screen(), 14), EntryRow("[4] Quillet"));
}

TEST_F(StartMenus, KeyFiveQuitsWithCodeZeroOnABlackScreen) {
  console.Type("5");
  EXPECT_EQ(ExpectManagerExit([&] { MainMenu(manager); }).code, 0);
  // Blank text alone would not prove it: the colours must also be black on black over the full
  // width.
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
    EXPECT_EQ(ColourRuns(screen(), row), "1-80:0/0") << row;
  }
}

TEST_F(StartMenus, AFailedPieceOfWorkGoesToTheHandler) {
  // The directory takes the name of the user-file copy, so the failure comes from within the scan,
  // once Enter has ended the search.
  std::filesystem::create_directory("qletdata.dat");  // the user-file copy cannot be opened
  console.Type("1\r");
  EXPECT_EQ(ExpectManagerExit([&] { MainMenu(manager); }).code, kExitGeneralError);
  EXPECT_NE(ShownRowTrimmed(screen(), 9).find("Error:"), std::string::npos);
}

// A sample BBS: settings naming the data directory "bbs", its user file, and
// a control record with three new users.
void WriteSampleBbs() {
  ManagerSettings settings;
  settings.SysopFirstName = "Fred";
  settings.SysopLastName = "Parker";
  settings.BbsName = "The Quill Board";
  // A relative name, so the data directory lies below the one the test runs in.
  settings.DataDirectory = "bbs";
  WriteFileBytes("QLSET.CFG", EncodeManagerSettings(settings));
  std::filesystem::create_directory("bbs");
  WriteUserFile({SampleUser("Ann Lee", "annie"), SampleUser("Bob Ray", "bobby")},
                "bbs/USERFILE.DAT");
  ControlRecord control;
  control.CheckedUserCount = 2;
  control.NewUserCount = 3;
  // The lock is a temporary that lives to the end of this statement, so it spans the write and is
  // gone before start-up runs.
  WriteControlRecord(ChangingLock(testing::ContextHere()), control);
}

TEST_F(StartMenus, StartUpCopiesTheUserFileShowsTheNoticeAndEntersTheMainMenu) {
  WriteSampleBbs();
  // Different content, so that equal files afterwards prove that the copy was replaced.
  WriteFileBytes("qletdata.dat", "an older copy");
  EXPECT_THROW(StartManager(manager), OutOfKeys);

  EXPECT_EQ(ReadFileBytes("qletdata.dat"), ReadFileBytes("bbs/USERFILE.DAT"));
  EXPECT_EQ(manager.settings.BbsName, "The Quill Board");
  // The notice has cleared the new-user count on disk, while the checked count of 2 stays.
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).NewUserCount, 0);
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 2);
  ASSERT_FALSE(console.pauses.empty());
  // The main menu has since been drawn over the notice, so the notice is read from the screen kept
  // at its pause, with the title box still above it.
  const Screen& notice = console.pauses.back();
  EXPECT_EQ(ShownRowTrimmed(notice, 6), std::string(16, ' ') + "│" + std::string(18, ' ') +
                                            "Quillet" + std::string(18, ' ') + "│");
  EXPECT_EQ(ShownRowTrimmed(notice, 19),
            std::string(16, ' ') + " 3  New Users Since Maintenence Was Last Run...");
  EXPECT_TRUE(ShowsPanel(screen(), "Quillet", "[1] Quill Vaded-Ede"));
}

TEST_F(StartMenus, AFailedCopyKeepsThePreviousCopyAndGoesOn) {
  WriteSampleBbs();
  // The settings still name the data directory; only the file to be copied is gone. Start-up must
  // then go on with the copy it has.
  std::filesystem::remove("bbs/USERFILE.DAT");
  WriteFileBytes("qletdata.dat", "an older copy");
  EXPECT_THROW(StartManager(manager), OutOfKeys);
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), "an older copy");
  EXPECT_TRUE(ShowsPanel(screen(), "Quillet", "[1] Quill Vaded-Ede"));
}

TEST_F(StartMenus, MissingSettingsFileEndsWithTheMissingFileScreen) {
  ManagerExit exit = ExpectManagerExit([&] { StartManager(manager); });
  EXPECT_EQ(exit.code, kExitMissingFile);
  // The report has to name the file as well, not just the screen.
  EXPECT_NE(exit.report.find("QLSET.CFG"), std::string::npos);
  ASSERT_FALSE(console.pauses.empty());
  const Screen& shown = console.pauses.back();
  // Neither name known: the missing file stands in the first place, in 12/0.
  EXPECT_EQ(ShownRowTrimmed(shown, 6), "        the filename is: QLSET.CFG, or :");
  // The name is nine characters long and follows 25 columns of text, hence 26-34.
  EXPECT_EQ(ColourRuns(shown, 6), "1-25:15/0 26-34:12/0 35-80:15/0");
  // Start-up stopped at the settings, before anything could create the control file.
  EXPECT_FALSE(std::filesystem::exists("control.dat"));
}

TEST_F(StartMenus, ShortSettingsFileEndsWithTheGeneralReport) {
  // The file exists but ends after two lines, so this is a read error and must take the general
  // exit, not the one for a missing file.
  WriteFileBytes("QLSET.CFG", "Fred\r\nParker\r\n");
  EXPECT_EQ(ExpectManagerExit([&] { StartManager(manager); }).code, kExitGeneralError);
  EXPECT_EQ(ShownRowTrimmed(screen(), 9),
            std::string(29, ' ') + "     Error:  62 Input past end of file: qlset.cfg");
}

}  // namespace
}  // namespace quillet::testing
