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
  std::string_view hint = {};  // empty: the item has none
  std::string_view prompt;
  bool required = false;    // first-time entry asks again until it is not empty
  bool clearsHint = false;  // the address hint stands until the zip code is asked
};

using M = ManagerSettings;

// In asking order, which is also the order of the review lines.
constexpr std::array<ManagerItem, 10> kItems{{
    {.key = '1',
     .field = &M::SysopFirstName,
     .hint = "                       Your <First> Name Only...",
     .prompt = "First Name: ",
     .required = true,
     .clearsHint = true},
    {.key = '2',
     .field = &M::SysopLastName,
     .hint = "                        Your <Last> Name Only...",
     .prompt = "Last Name: ",
     .required = true,
     .clearsHint = true},
    {.key = '4',
     .field = &M::BbsName,
     .hint = "                          Your Full BBS Name...",
     .prompt = "BBS Name: ",
     .required = true,
     .clearsHint = true},
    {.key = '5',
     .field = &M::DataDirectory,
     .hint = "  Full Drive and Path To Your VBBS DATA Directory (No '\\' at the End!)",
     .prompt = "Path to VBBS Data Directory: ",
     .required = true,
     .clearsHint = true},
    {.key = '6',
     .field = &M::DbDirectory,
     .hint = "   Full Drive and Path to Your VBBS DB Directory (No '\\' at the End!)",
     .prompt = "Path to VBBS DB Directory: ",
     .required = true,
     .clearsHint = true},
    {.key = '7',
     .field = &M::TextDirectory,
     .hint = " Full Drive and Path to Your VBBS Text Directory (NO '\\' at the End!)",
     .prompt = "Path to VBBS Text Directory: ",
     .required = true,
     .clearsHint = true},
    {.key = '8',
     .field = &M::BbsAddress,
     .hint = "                (For Return-Address on Post-Cards...)",
     .prompt = "BBS Mailing Address: "},
    {.key = '9', .field = &M::BbsCity, .prompt = "BBS City: "},
    {.key = 'A', .field = &M::BbsState, .prompt = "BBS State: "},
    {.key = 'B', .field = &M::BbsZip, .prompt = "BBS Zip-Code: ", .clearsHint = true},
}};

constexpr std::string_view kReviewPrompt =
    "   Type The Number/Letter to Change or [S] to Save, [Q] to Quit";
// "3" is taken but names no item (the file's third line is not edited).
constexpr std::string_view kReviewKeys = "124356789ABSQ";

struct ManagerEditor {
  // The input row is cleared with this many blanks; prompt and text fit in it.
  static constexpr int kInputWidth = 66;
  Console& console;
  const RunContext& context;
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
      editor.console, editor.context, kSettingsFile, editor.readBytes,
      [&](const ChangingLock& lock) { SaveManagerSettings(lock, editor.settings, kSettingsFile); });
}

// An empty file (as the setup start leaves it) holds no settings yet.
bool HoldsNoSettings(const RunContext& context, const DosName& dosName) {
  return SettingReader(ReadWholeFile(context, dosName)).AtEnd();
}

}  // namespace

EditorEnd ManagerSettingsEditor(Setup& setup) {
  Console& console = setup.console;
  ManagerEditor editor{console, setup.context, {}, {}};
  console.SetColour(kWhite, kBlue);
  console.Clear();
  editor.readBytes = BytesBeforeEdit(setup.context, kSettingsFile);
  if (HoldsNoSettings(setup.context, kSettingsFile)) {
    DrawEntryScreen(console);
    EnterEveryItem(editor, kItems.size());
  } else {
    editor.settings = ReadManagerSettings(setup.context, kSettingsFile);
  }
  return ReviewLoop(editor, kItems, kReviewKeys);
}

}  // namespace quillet
