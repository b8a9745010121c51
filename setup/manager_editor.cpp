#include "setup/manager_editor.h"

#include <array>
#include <string>
#include <string_view>

#include "common/files/dos_error.h"
#include "common/files/file_io.h"
#include "common/formats/settings.h"
#include "setup/entry_screen.h"
#include "setup/guarded_save.h"

namespace quillet {

namespace {

constexpr DosName kSettingsFile{"qlset.cfg"};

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

constexpr std::string_view kReviewPrompt =
    "   Type The Number/Letter to Change or [S] to Save, [Q] to Quit";
// "3" is taken but names no item (the file's third line is not edited).
constexpr std::string_view kReviewKeys = "124356789ABSQ";

struct ManagerEditor {
  // The input row is cleared with this many blanks; prompt and text fit in it.
  static constexpr int kInputWidth = 66;
  Console& console;
  ManagerSettings settings;
  std::string readBytes;  // the file as read before the edit
};

// A required item left empty is asked again; otherwise the next one.
std::size_t NextItem(const ManagerItem& item, std::size_t index, const std::string& value) {
  return item.required && value.empty() ? index : index + 1;
}

std::size_t AskItem(ManagerEditor& editor, std::size_t index) {
  Console& console = editor.console;
  const ManagerItem& item = kItems[index];
  if (!item.hint.empty()) {
    console.Locate(kHintRow, kHintCol);
    console.Write(item.hint);
  }
  console.Locate(kPromptRow, kPromptCol);
  std::string& value = editor.settings.*item.field;
  value = SettingEntry(console, item.prompt, ManagerEditor::kInputWidth);
  TidyEntryScreen(console, kPromptRow);
  WriteBlanks(console, kPromptRow, kPromptCol, ManagerEditor::kInputWidth);
  if (item.clearsHint) WriteBlanks(console, kHintRow, kHintCol, kHintWidth);
  return NextItem(item, index, value);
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

bool Save(ManagerEditor& editor) {
  return SaveIfUnchanged(
      editor.console, kSettingsFile, editor.readBytes,
      [&](const WorkLock& lock) { SaveManagerSettings(lock, editor.settings, kSettingsFile); });
}

// An empty file (as the setup start leaves it) holds no settings yet.
bool HoldsNoSettings(const DosName& dosName) {
  return SettingReader(ReadWholeFile(dosName)).AtEnd();
}

}  // namespace

EditorEnd ManagerSettingsEditor(Setup& setup) {
  Console& console = setup.console;
  ManagerEditor editor{console, {}, {}};
  console.SetColour(kWhite, kBlue);
  console.Clear();
  editor.readBytes = BytesBeforeEdit(kSettingsFile);
  if (HoldsNoSettings(kSettingsFile)) {
    DrawEntryScreen(console);
    EnterEveryItem(editor, kItems.size());
  } else {
    editor.settings = ReadManagerSettings(kSettingsFile);
  }
  return ReviewLoop(editor, kItems, kReviewKeys);
}

}  // namespace quillet
