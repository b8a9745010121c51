#include "setup/manager_editor.h"

#include <array>
#include <string>
#include <string_view>

#include "common/dos_error.h"
#include "common/file_io.h"
#include "common/settings.h"
#include "setup/entry_screen.h"
#include "setup/guarded_save.h"

namespace quillet {

namespace {

constexpr std::string_view kSettingsFile = "qlset.cfg";

struct ManagerItem {
  char key;
  std::string ManagerSettings::*field;
  std::string_view hint;  // empty: the item has none
  std::string_view prompt;
  bool required;    // first-time entry asks again until it is not empty
  bool clearsHint;  // the address hint stands until the zip code is asked
};

// In asking order, which is also the order of the review lines.
constexpr std::array<ManagerItem, 10> kItems{{
    {'1', &ManagerSettings::SysopFirstName, "                       Your <First> Name Only...",
     "First Name: ", true, true},
    {'2', &ManagerSettings::SysopLastName, "                        Your <Last> Name Only...",
     "Last Name: ", true, true},
    {'4', &ManagerSettings::BbsName, "                          Your Full BBS Name...",
     "BBS Name: ", true, true},
    {'5', &ManagerSettings::DataDirectory,
     "  Full Drive and Path To Your VBBS DATA Directory (No '\\' at the End!)",
     "Path to VBBS Data Directory: ", true, true},
    {'6', &ManagerSettings::DbDirectory,
     "   Full Drive and Path to Your VBBS DB Directory (No '\\' at the End!)",
     "Path to VBBS DB Directory: ", true, true},
    {'7', &ManagerSettings::TextDirectory,
     " Full Drive and Path to Your VBBS Text Directory (NO '\\' at the End!)",
     "Path to VBBS Text Directory: ", true, true},
    {'8', &ManagerSettings::BbsAddress, "                (For Return-Address on Post-Cards...)",
     "BBS Mailing Address: ", false, false},
    {'9', &ManagerSettings::BbsCity, "", "BBS City: ", false, false},
    {'A', &ManagerSettings::BbsState, "", "BBS State: ", false, false},
    {'B', &ManagerSettings::BbsZip, "", "BBS Zip-Code: ", false, true},
}};
constexpr int kPastLastItem = static_cast<int>(kItems.size()) + 1;

// The input row is cleared with this many blanks; prompt and text fit in it.
constexpr int kInputWidth = 66;
constexpr int kHintWidth = 70;

constexpr std::string_view kReviewPrompt =
    "   Type The Number/Letter to Change or [S] to Save, [Q] to Quit";
constexpr std::string_view kReviewKeys = "124356789ABSQ";

struct ManagerEditor {
  Console& console;
  ManagerSettings settings;
  int ItemNumber = 1;
  bool ChangeMode = false;
  char ReviewKey = '\0';
};

void RunEntryLoop(ManagerEditor& editor) {
  Console& console = editor.console;
  do {
    WriteBlanks(console, kPromptRow, kPromptCol, kInputWidth);
    console.Locate(kPromptRow, kPromptCol);
    for (int k = 1; k <= static_cast<int>(kItems.size()); ++k) {
      if (editor.ItemNumber != k) continue;
      const ManagerItem& item = kItems[static_cast<std::size_t>(k - 1)];
      if (!item.hint.empty()) {
        console.Locate(kHintRow, kHintCol);
        console.Write(item.hint);
      }
      console.Locate(kPromptRow, kPromptCol);
      std::string& value = editor.settings.*item.field;
      value = SettingEntry(console, item.prompt, kInputWidth);
      TidyEntryScreen(console, kPromptRow);
      ++editor.ItemNumber;
      WriteBlanks(console, kPromptRow, kPromptCol, kInputWidth);
      if (item.clearsHint) WriteBlanks(console, kHintRow, kHintCol, kHintWidth);
      if (item.required && value.empty()) editor.ItemNumber = k;
      if (editor.ChangeMode) editor.ItemNumber = kPastLastItem;
    }
  } while (editor.ItemNumber < kPastLastItem && !editor.ChangeMode);
}

void ShowReview(ManagerEditor& editor) {
  Console& console = editor.console;
  console.SetColour(kYellow, kBlue);
  console.Locate(kReviewRow, 1);
  for (const ManagerItem& item : kItems) {
    console.Write(std::string(9, ' ') + item.key + ": " + editor.settings.*item.field);
    console.EndLine();
  }
  console.Locate(kHintRow, kHintCol);
  console.Write(kReviewPrompt);
}

int ItemOfKey(char key) {
  for (std::size_t k = 0; k < kItems.size(); ++k) {
    if (kItems[k].key == key) return static_cast<int>(k) + 1;
  }
  return 0;
}

// An empty file (as the setup start leaves it) holds no settings yet.
bool HoldsNoSettings(std::string_view dosName) {
  return SettingReader(ReadWholeFile(dosName)).AtEnd();
}

}  // namespace

void ManagerSettingsEditor(Setup& setup) {
  Console& console = setup.console;
  ManagerEditor editor{console, {}};
  console.SetColour(kWhite, kBlue);
  console.Clear();
  editor.ItemNumber = 1;
  std::string readBytes = BytesBeforeEdit(kSettingsFile);
  if (HoldsNoSettings(kSettingsFile)) {
    DrawEntryScreen(console);
    RunEntryLoop(editor);
  } else {
    editor.settings = ReadManagerSettings(kSettingsFile);
  }

  for (;;) {
    ShowReview(editor);
    editor.ChangeMode = false;
    editor.ReviewKey = WaitForKey(console, kReviewKeys);
    if (editor.ReviewKey == 'Q') break;
    WriteBlanks(console, kHintRow, kHintCol, kHintWidth);
    if (editor.ReviewKey == 'S') {
      if (SaveIfUnchanged(console, kSettingsFile, readBytes,
                          [&] { SaveManagerSettings(editor.settings, kSettingsFile); }))
        break;
      continue;
    }
    editor.ItemNumber = ItemOfKey(editor.ReviewKey);
    editor.ChangeMode = true;
    DrawEntryScreen(console);
    RunEntryLoop(editor);
  }
  setup.EditorReturned = true;
}

}  // namespace quillet
