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
  std::string_view boxTop;  // 25 characters
  std::vector<MenuEntry> entries;
  bool mainShadow;  // the main menu's shadow is one column wider at row 7
  std::string_view prompt;
  int promptRow, promptCol;
  int spinnerCol;  // on the prompt row
  std::string_view accepted;
};

const MenuPanel& MainPanel() {
  static const MenuPanel panel{
      "Quillet",
      "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Main Menu\xC6\xCD\xCD\xCD\xCD\xCD\xB8",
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
  static const MenuPanel panel{
      "Quill Printer",
      "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Main Menu\xC6\xCD\xCD\xCD\xCD\xCD\xB8",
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
  static const MenuPanel panel{
      "Quillet",
      "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xB5Quilldesk\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xB8",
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
  static const MenuPanel panel{
      "          Batch Utilities",
      "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xB8",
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

// Every panel row is written from column 1, so it stands on a cleared screen.
void StartRow(Console& console, int row, int blanks) {
  console.Locate(row, 1);
  Run(console, kWhite, kBlack, Blanks(blanks));
}

void PanelShadow(Console& console, bool mainShadow) {
  Run(console, kDarkGrey, kBlack, Repeated(kFullBlock, mainShadow ? 2 : 1));
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, mainShadow ? 1 : 2));
}

// Rows 9 to 12 + n: the menu box inside the grey plate.
void MenuBoxRow(Console& console, int row, std::string_view boxLine) {
  StartRow(console, row, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 9));
  Run(console, kWhite, kBlue, boxLine);
  Run(console, kDarkGrey, kBlack, Repeated(kFullBlock, 1));
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 11));
}

void DrawMenuPanel(Console& console, const MenuPanel& panel) {
  const int n = static_cast<int>(panel.entries.size());
  StartRow(console, 4, 19);
  Run(console, kWhite, kBlue,
      kDoubleBarTopLeft + Repeated(kDoubleHorizontal, 39) + kDoubleBarTopRight);

  StartRow(console, 5, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 2));
  Run(console, kWhite, kBlue,
      std::string(1, kThinVertical) + " " + FitWidth(panel.title, 38) + kThinVertical);
  PanelShadow(console, panel.mainShadow);

  StartRow(console, 6, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 2));
  Run(console, kWhite, kBlue,
      kDoubleBarBottomLeft + Repeated(kDoubleHorizontal, 39) + kDoubleBarBottomRight);
  PanelShadow(console, panel.mainShadow);

  StartRow(console, 7, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 3));
  Run(console, kDarkGrey, kBlack, Repeated(kFullBlock, panel.mainShadow ? 42 : 41));
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, panel.mainShadow ? 1 : 2));

  StartRow(console, 8, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 46));

  StartRow(console, 9, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 9));
  Run(console, kWhite, kBlue, panel.boxTop);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 12));

  MenuBoxRow(console, 10, kThinVertical + Blanks(23) + kThinVertical);
  for (int i = 0; i < n; ++i) {
    MenuBoxRow(console, 11 + i,
               std::string(1, kThinVertical) + " " +
                   FitWidth(panel.entries[static_cast<std::size_t>(i)].text, 22) + kThinVertical);
  }
  MenuBoxRow(console, 11 + n,
             kDoubleBarBottomLeft + Repeated(kDoubleHorizontal, 23) + kDoubleBarBottomRight);

  StartRow(console, 12 + n, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 10));
  Run(console, kDarkGrey, kBlack, Repeated(kFullBlock, 25));
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 11));

  StartRow(console, 13 + n, 17);
  Run(console, kLightGrey, kBlack, Repeated(kFullBlock, 46));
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
void ShowAndClearNewUserCount(Manager& manager, const WorkLock& lock) {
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
  if (!DosFileExists(kSettingsTestName)) throw MissingManagerSettings(kSettingsTestName);
  manager.settings = ReadManagerSettings(kSettingsReadName);
  const DosName dataDirectory(manager.settings.DataDirectory);
  RefuseUntrustedDirectory(dataDirectory);

  {
    // No night may replace qletdata.dat or count new users between the copy
    // and the clearing of the count.
    WorkLock lock;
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

    manager.control = ReadControlRecord();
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
    WorkLock lock;
    manager.control = ReadControlRecord();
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
