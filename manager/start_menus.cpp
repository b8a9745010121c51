// Start-up, the title box, the new-user notice, the four menu panels and
// their dispatch, and the quit.
#include "manager/start_menus.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/privilege.h"
#include "common/files/work_lock.h"
#include "common/formats/control.h"
#include "common/formats/number_text.h"
#include "common/formats/settings.h"
#include "common/formats/user_copy.h"
#include "common/text/cp437.h"
#include "common/text/text.h"
#include "manager/error_handler.h"
#include "manager/rollodex.h"
#include "manager/screens.h"

namespace quillet {
namespace {

// The settings file: tested under one spelling, read under the other.
constexpr DosName kSettingsTestName{"QLSET.CFG"};
constexpr DosName kSettingsReadName{"qlset.cfg"};
// Colour of the command processor's message while it flashes.
constexpr int kCopyMessageFg = kLightGrey;

// Title box, rows 4 to 10 from column 17.
constexpr int kTitleTop = 4, kTitleLeft = 17, kTitleInner = 43;
constexpr std::string_view kTitle = "Quillet";
constexpr std::string_view kVersionLine = "              Version 1.7                  ";

// New-user notice.
constexpr int kNoticeRow = 19, kNoticeCol = 17;
constexpr std::string_view kNewUsersText = " New Users Since Maintenence Was Last Run...";
constexpr std::string_view kNoNewUsersText = "No New Users Since Maintenence Was Last Run, ";
constexpr int kNoticePause = 3;

using Work = void (*)(Manager&);

struct MenuEntry {
  std::string_view text;
  Work work;  // nullptr: back to the main menu
};

struct MenuPanel {
  std::string_view title;
  std::string_view boxLabel;  // between the tees of the box's top line; none: a plain line
  std::vector<MenuEntry> entries;
  bool mainShadow;  // the main menu's shadow is one column wider at row 7
  std::string_view prompt;
  int promptRow, promptCol;
  int spinnerCol;  // on the prompt row
  std::string_view accepted;
};

const MenuPanel& MainPanel() {
  static const MenuPanel panel{"Quillet",
                               " Main Menu",
                               {{"[1] Quill Vaded-Ede", RolloDex},
                                {"[2] Printer Functions", PrinterMenu},
                                {"[3] Batch Utilities", BatchMenu},
                                {"[4] Quillet", QuilldeskMenu},
                                {"[5] Quit Q-Let", QuitManager}},
                               true,
                               "Select 1-5 [ ]:",
                               21,
                               32,
                               44,
                               "12345"};
  return panel;
}

const MenuPanel& PrinterPanel() {
  static const MenuPanel panel{"Quill Printer",
                               " Main Menu",
                               {{"[1] Print Phone-Book", PhoneListPrint},
                                {"[2] Print All Pending", FormPrinting},
                                {"[3] Quit to Main", nullptr}},
                               false,
                               "Select 1-3 [ ]:",
                               20,
                               32,
                               44,
                               "123"};
  return panel;
}

const MenuPanel& QuilldeskPanel() {
  static const MenuPanel panel{"Quillet",
                               "Quilldesk",
                               {{"[1] View Phone Book", PhoneBookViewer},
                                {"[2] Print Phone-Book", PrinterMenu},
                                {"[3] Quit to Main", nullptr}},
                               false,
                               "Select 1-3 [ ]:",
                               21,
                               19,
                               31,
                               "123"};
  return panel;
}

const MenuPanel& BatchPanel() {
  static const MenuPanel panel{"          Batch Utilities",
                               "",
                               {{"[1] View/Edit Batch", BatchViewEdit},
                                {"[2] Delete Batch", BatchDeletion},
                                {"[3] Define Batch", BatchDefinition},
                                {"[4] Pack Files", PackBatchFiles},
                                {"[5] Quit to Main", nullptr}},
                               false,
                               "Select 1-5 [ ]:",
                               20,
                               33,
                               45,
                               "12345"};
  return panel;
}

void Run(Console& console, int fg, int bg, std::string_view text) {
  console.SetColour(fg, bg);
  console.Write(text);
}

// The panel as it stands on the screen, row by row from row 4, each row a
// run of strokes from column 1 so that it stands on a cleared screen: a blue
// box for the title, a grey plate with its shadow, and on it the menu box.
enum class Paint {
  kScreen,      // white on black: the cleared screen
  kPlate,       // light grey blocks
  kShadow,      // dark grey blocks
  kShadowEdge,  // the main menu's shadow is one column wider: dark grey there, light grey else
  kBox,         // white on blue
};

// What a stroke shows of its panel; kGlyph: `glyph` `count` times.
enum class Field { kGlyph, kPanelTitle, kBoxTop, kEntry };

struct Stroke {
  Paint paint;
  std::size_t count;
  char glyph = ' ';
  Field field = Field::kGlyph;
};

constexpr Stroke Blank(std::size_t count) { return {Paint::kScreen, count}; }
constexpr Stroke Plate(std::size_t count) { return {Paint::kPlate, count, kFullBlock}; }
constexpr Stroke Shadow(std::size_t count) { return {Paint::kShadow, count, kFullBlock}; }
constexpr Stroke ShadowEdge() { return {Paint::kShadowEdge, 1, kFullBlock}; }
constexpr Stroke Box(char glyph, std::size_t count = 1) { return {Paint::kBox, count, glyph}; }
// The panel's text, cut or padded to `count` columns.
constexpr Stroke Box(Field field, std::size_t count) { return {Paint::kBox, count, ' ', field}; }

enum class Times { kOnce, kPerEntry };

struct PictureRow {
  Times times;
  std::vector<Stroke> strokes;
};

constexpr Times kOnce = Times::kOnce;
constexpr Times kPerEntry = Times::kPerEntry;

const std::vector<PictureRow>& PanelPicture() {
  // clang-format off
  static const std::vector<PictureRow> picture = {
    // The title box, on its plate.
    {kOnce, {Blank(19),
             Box(kDoubleBarTopLeft), Box(kDoubleHorizontal, 39), Box(kDoubleBarTopRight)}},
    {kOnce, {Blank(17), Plate(2),
             Box(kThinVertical), Box(' '), Box(Field::kPanelTitle, 38), Box(kThinVertical),
             Shadow(1), ShadowEdge(), Plate(1)}},
    {kOnce, {Blank(17), Plate(2),
             Box(kDoubleBarBottomLeft), Box(kDoubleHorizontal, 39), Box(kDoubleBarBottomRight),
             Shadow(1), ShadowEdge(), Plate(1)}},
    {kOnce, {Blank(17), Plate(3), Shadow(41), ShadowEdge(), Plate(1)}},
    {kOnce, {Blank(17), Plate(46)}},
    // The menu box: its top, a blank line, the entries, its bottom.
    {kOnce, {Blank(17), Plate(9), Box(Field::kBoxTop, 25), Plate(12)}},
    {kOnce, {Blank(17), Plate(9),
             Box(kThinVertical), Box(' ', 23), Box(kThinVertical),
             Shadow(1), Plate(11)}},
    {kPerEntry, {Blank(17), Plate(9),
                 Box(kThinVertical), Box(' '), Box(Field::kEntry, 22), Box(kThinVertical),
                 Shadow(1), Plate(11)}},
    {kOnce, {Blank(17), Plate(9),
             Box(kDoubleBarBottomLeft), Box(kDoubleHorizontal, 23), Box(kDoubleBarBottomRight),
             Shadow(1), Plate(11)}},
    {kOnce, {Blank(17), Plate(10), Shadow(25), Plate(11)}},
    {kOnce, {Blank(17), Plate(46)}},
  };
  // clang-format on
  return picture;
}

constexpr int kPanelTop = 4;

// The menu box's top line of `width` columns: the label between tees,
// or a plain line when there is none.
std::string BoxTop(std::string_view label, std::size_t width) {
  const std::size_t inner = width - 2;
  if (label.empty())
    return kDoubleBarTopLeft + Repeated(kDoubleHorizontal, inner) + kDoubleBarTopRight;
  constexpr std::size_t kLead = 6;
  const std::size_t trail = inner - kLead - 2 - label.size();
  return kDoubleBarTopLeft + Repeated(kDoubleHorizontal, kLead) + kDoubleBarTeeLeft +
         std::string(label) + kDoubleBarTeeRight + Repeated(kDoubleHorizontal, trail) +
         kDoubleBarTopRight;
}

void UsePaint(Console& console, Paint paint, bool mainShadow) {
  switch (paint) {
    case Paint::kScreen: return console.SetColour(kWhite, kBlack);
    case Paint::kPlate: return console.SetColour(kLightGrey, kBlack);
    case Paint::kShadow: return console.SetColour(kDarkGrey, kBlack);
    case Paint::kShadowEdge: return console.SetColour(mainShadow ? kDarkGrey : kLightGrey, kBlack);
    case Paint::kBox: return console.SetColour(kWhite, kBlue);
  }
}

// The cells of one stroke; `entry` is the entry of a row drawn for each.
std::string StrokeText(const Stroke& stroke, const MenuPanel& panel, std::size_t entry) {
  switch (stroke.field) {
    case Field::kGlyph: return Repeated(stroke.glyph, stroke.count);
    case Field::kPanelTitle: return FitWidth(panel.title, stroke.count);
    case Field::kBoxTop: return BoxTop(panel.boxLabel, stroke.count);
    case Field::kEntry: return FitWidth(panel.entries[entry].text, stroke.count);
  }
  return {};
}

void DrawMenuPanel(Console& console, const MenuPanel& panel) {
  int row = kPanelTop;
  for (const PictureRow& line : PanelPicture()) {
    const std::size_t times = line.times == kPerEntry ? panel.entries.size() : 1;
    for (std::size_t entry = 0; entry < times; ++entry) {
      console.Locate(row++, 1);
      for (const Stroke& stroke : line.strokes) {
        UsePaint(console, stroke.paint, panel.mainShadow);
        console.Write(StrokeText(stroke, panel, entry));
      }
    }
  }
}

// Draws the panel, takes one of its digits and runs that entry's work.
void RunMenu(Manager& manager, const MenuPanel& panel) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  DrawMenuPanel(console, panel);
  console.WriteAt(panel.promptRow, panel.promptCol, kWhite, kBlack, panel.prompt);
  char key = KeyPrompt(console, panel.promptRow, panel.spinnerCol, panel.accepted, KeyKind::kDigit);
  const MenuEntry& entry = panel.entries[static_cast<std::size_t>(key - '1')];
  if (entry.work != nullptr) entry.work(manager);
}

// The count as the night left it, shown and cleared in one read-modify-write
// of control.dat; the pause after it is the caller's, outside the lock.
void ShowAndClearNewUserCount(Manager& manager, const ChangingLock& lock) {
  Console& console = manager.console;
  console.Locate(kNoticeRow, kNoticeCol);
  if (manager.control.NewUserCount >= 1) {
    Run(console, kLightGreen, kBlack, PrintedNumber(manager.control.NewUserCount));
    Run(console, kYellow, kBlack, kNewUsersText);
  } else {
    Run(console, kWhite, kBlack, std::string(kNoNewUsersText) + manager.settings.SysopFirstName);
  }
  console.EndLine();
  // A damaged control.dat is said under the notice, so the sysop learns of
  // it before the next night repairs it.
  if (const std::string damage = ControlDamage(manager.control); !damage.empty()) {
    console.WriteAt(kNoticeRow + 2, kNoticeCol, kLightRed, kBlack, damage);
    console.Locate(kNoticeRow + 1, 1);
  }
  manager.control.NewUserCount = 0;
  WriteControlRecord(lock, manager.control);
}

void StartUp(Manager& manager) {
  Console& console = manager.console;
  const RunContext& context = manager.context;
  if (!DosFileExists(context, kSettingsTestName))
    throw MissingManagerSettings(context, kSettingsTestName);
  manager.settings = ReadManagerSettings(context, kSettingsReadName);
  const DosName dataDirectory(manager.settings.DataDirectory);
  RefuseUntrustedDirectory(context, dataDirectory);

  {
    // No night may replace qletdata.dat or count new users between the copy
    // and the clearing of the count.
    ChangingLock lock(manager.context);
    // The copy's outcome is not examined: its message flashes as a command
    // processor's would, until the title box clears it.
    UserCopyOutcome copy;
    try {
      copy = CopyUserFile(lock, dataDirectory);
    } catch (const UserFileKeptChanging& changing) {
      // No copy to browse: the general report, naming the user file.
      throw DosError(kPathFileAccessError, changing.what());
    }
    console.SetColour(kCopyMessageFg, kBlack);
    console.Write(copy.message);
    console.EndLine();
    console.Refresh();

    manager.control = ReadControlRecord(manager.context);
    TitleBox(manager);
    ShowAndClearNewUserCount(manager, lock);
  }
  TimedPause(console, kNoticePause);
}

}  // namespace

void TitleBox(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  const std::string side = Blanks(kTitleLeft - 1);
  const int titleLead = (kTitleInner - static_cast<int>(kTitle.size())) / 2;
  const std::string titleLine = Blanks(titleLead) + std::string(kTitle) +
                                Blanks(kTitleInner - titleLead - static_cast<int>(kTitle.size()));
  for (int row = kTitleTop; row <= kTitleTop + 6; ++row) {
    console.Locate(row, 1);
    Run(console, kWhite, kBlack, side);
    switch (row - kTitleTop) {
      case 0:
        Run(console, kWhite, kLightGrey, kThinTopLeft + Repeated(kThinHorizontal, kTitleInner));
        Run(console, kBlack, kLightGrey, std::string(1, kThinTopRight));
        break;
      case 2:
      case 4:
        Run(console, kWhite, kLightGrey, std::string(1, kThinVertical));
        Run(console, kLightBlue, kLightGrey,
            row - kTitleTop == 2 ? titleLine : std::string(kVersionLine));
        Run(console, kBlack, kLightGrey, std::string(1, kThinVertical));
        break;
      case 6:
        Run(console, kBlack, kLightGrey,
            kThinBottomLeft + Repeated(kThinHorizontal, kTitleInner) + kThinBottomRight);
        break;
      default:
        Run(console, kWhite, kLightGrey, kThinVertical + Blanks(kTitleInner));
        Run(console, kBlack, kLightGrey, std::string(1, kThinVertical));
        break;
    }
  }
}

void NewUserNotice(Manager& manager) {
  {
    ChangingLock lock(manager.context);
    manager.control = ReadControlRecord(manager.context);
    ShowAndClearNewUserCount(manager, lock);
  }
  TimedPause(manager.console, kNoticePause);
}

void StartManager(Manager& manager) {
  RunHandled(manager, [&] { StartUp(manager); });
  MainMenu(manager);
}

void MainMenu(Manager& manager) {
  for (;;) RunHandled(manager, [&] { RunMenu(manager, MainPanel()); });
}

void PrinterMenu(Manager& manager) { RunMenu(manager, PrinterPanel()); }
void QuilldeskMenu(Manager& manager) { RunMenu(manager, QuilldeskPanel()); }
void BatchMenu(Manager& manager) { RunMenu(manager, BatchPanel()); }
void DrawBatchMenuPanel(Manager& manager) { DrawMenuPanel(manager.console, BatchPanel()); }

void QuitManager(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kBlack, kBlack);
  console.Clear();
  console.Refresh();
  throw ManagerExit{kExitQuit};
}

}  // namespace quillet
