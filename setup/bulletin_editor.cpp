#include "setup/bulletin_editor.h"

#include <array>
#include <string>
#include <string_view>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"
#include "common/formats/number_text.h"
#include "common/formats/settings.h"
#include "common/text/text.h"
#include "setup/entry_screen.h"
#include "setup/guarded_save.h"

namespace quillet {

namespace {

// How an answer is taken.
enum class Answer {
  kText,
  kSwitch,      // "Y" becomes "YES"
  kSwitchOrNo,  // "Y" becomes "YES", "NO" becomes "N"
  kLevel,       // a number
};

// When first-time entry refuses an empty answer.
enum class Needed { kNo, kYes, kWhileOn };

using Field = std::string BulletinSettings::*;

struct BulletinItem {
  char key;
  Field field;  // null for the level, which is a number
  std::string_view hint;
  std::string_view prompt;
  Answer answer;
  Needed needed;
  Field onlyWhileOn;       // the switch that makes a header needed
  int skips;               // items passed over when the answer is "N"
  std::string_view label;  // the review line
  bool savedInCapitals;
};

using B = BulletinSettings;

constexpr std::array<BulletinItem, 15> kItems{{
    {'1', &B::BulletinPath,
     "  Full Drive and Path to Your Bulletin Directory (No '\\' at the End!)",
     "Bulletin Path: ", Answer::kText, Needed::kYes, nullptr, 0, "  1:  Path to bulletins: ", true},
    {'2', &B::PackFiles, "            Pack/Purge Printed/Tagged Records Each Night.",
     "Pack Files (Y/N): ", Answer::kSwitch, Needed::kYes, nullptr, 0, "  2:  Pack Files: ", true},
    {'3', &B::NewUserBulletinOn, "          Creates A bulletin of New Users (Y/N) ...",
     "Create New-User Bulletin (Y/N): ", Answer::kSwitchOrNo, Needed::kYes, nullptr, 1,
     "  3:  Create New-User Bulletin: ", true},
    {'4', &B::NewUserHeader, "    The Header (Message) to display at Top of New-User Bulletin",
     "New User-Bulletin Header: ", Answer::kText, Needed::kWhileOn, &B::NewUserBulletinOn, 0,
     "  4:  New User Bulletin Header: ", false},
    {'5', &B::LeechBulletinOn, "           Creates a Bulletin of Users Who Only Download (Top 10)",
     "Create File-Leech Bulletin (Y/N): ", Answer::kSwitchOrNo, Needed::kYes, nullptr, 2,
     "  5:  Create File-Leech Bulletin: ", true},
    {'6', &B::LeechHeader, "        Header (Message) to be Displayed at Top of Leech Bulletin",
     "Header for Leech Bulletin: ", Answer::kText, Needed::kWhileOn, &B::LeechBulletinOn, 0,
     "  6:  Leech Bulletin Header: ", false},
    {'7', nullptr, " Securities this value and above will be excluded from Leech Bulletin",
     "Security level and above to Exclude from Leech Bulletin: ", Answer::kLevel, Needed::kNo,
     nullptr, 0, "  7:  Security Level and Above to Exclude From Leech Bulletin: ", false},
    {'8', &B::BestUploaderOn, "               Creates Best-Uploader Bulletin... ",
     "Create Best-Uploader Bulletin (Y/N): ", Answer::kSwitchOrNo, Needed::kNo, nullptr, 1,
     "  8:  Create Best-Uploader Bulletin: ", true},
    {'9', &B::BestUploaderHeader, "            Header (Message) for Best-Uploader Bulletin",
     "Header For Best Uploader Bulletin: ", Answer::kText, Needed::kNo, nullptr, 0,
     "  9:  Best Uploader Bulletin Header: ", false},
    {'A', &B::SystemStatsOn, "              Creates a Nice System Status Bulletin ",
     "Create System Statistics Bulletin (Y/N): ", Answer::kSwitch, Needed::kYes, nullptr, 0,
     "  A:  Create System-Status Bulletin: ", true},
    {'B', &B::BulletinAOn, "          Creates User-Defined Bulletin-A (QLBULL-A.ANS)",
     "Create User-Defined Bulletin-A (Y/N): ", Answer::kSwitchOrNo, Needed::kYes, nullptr, 1,
     "  B:  Create User-Defined Bulletin (Bulletin-A): ", true},
    {'C', &B::BulletinAHeader, "   Header (message) For User Defined Bulletin-A (QLBULL-A.ANS)",
     "Header for User-Defined Bulletin-A", Answer::kText, Needed::kWhileOn, &B::BulletinAOn, 0,
     "  C:  Header for Bulletin-A: ", false},
    {'D', &B::BulletinBOn, "          Creates User-Defined Bulletin-B (QLBULL-B.ANS)",
     "Create User-Defined Bulletin-B (Y/N): ", Answer::kSwitchOrNo, Needed::kYes, nullptr, 1,
     "  D:  Create User-Defined Bulletin (Bulletin-B): ", true},
    {'E', &B::BulletinBHeader, "   Header (message) For User Defined Bulletin-B (QLBULL-B.ANS)",
     "Header for User-Defined Bulletin-B", Answer::kText, Needed::kWhileOn, &B::BulletinBOn, 0,
     "  E:  Header for Bulletin-B: ", false},
    {'F', &B::TrimNewUserFile, " Purges all but the 10 most current records from the New User File",
     "Trim Newuser.Dat (Y/N): ", Answer::kSwitch, Needed::kYes, nullptr, 0,
     "  F:  Trim New User-File: ", false},
}};
constexpr std::string_view kFileNamePrompt = "            Filename For This Configuration File: ";
constexpr int kFileNameRow = 21;
constexpr int kFileNameCol = 9;
constexpr int kFileNameWidth = 72;

constexpr std::string_view kReviewPrompt =
    "  Type the Number/Letter to Change, [S] to Save, or [Q] to Quit    ";
constexpr std::string_view kReviewKeys = "123456789ABCDEFSQ";

struct BulletinEditor {
  static constexpr int kInputWidth = 72;
  Console& console;
  DosName fileName;
  BulletinSettings settings;
  std::string readBytes;  // the file as read before the edit
};

float Level(const BulletinSettings& settings) { return settings.LeechExcludeLevel.value_or(0.0f); }

// "Y" becomes "YES"; for the switches that skip items "NO" becomes "N".
std::string Normalised(const std::string& answer, Answer kind) {
  const std::string upper = UpperCase(answer);
  if (upper == "Y") return "YES";
  if (kind == Answer::kSwitchOrNo && upper == "NO") return "N";
  return answer;
}

bool Refused(const BulletinEditor& editor, const BulletinItem& item, const std::string& answer) {
  if (!answer.empty()) return false;
  if (item.needed == Needed::kYes) return true;
  return item.needed == Needed::kWhileOn && SwitchOn(editor.settings.*item.onlyWhileOn);
}

// A refused answer is asked again; "N" passes over the items that only
// matter while the switch is on; otherwise the next item. `answer` is the
// answer as stored.
std::size_t NextItem(const BulletinEditor& editor, std::size_t index, const std::string& answer) {
  const BulletinItem& item = kItems[index];
  if (item.answer == Answer::kLevel) return index + 1;
  if (Refused(editor, item, answer)) return index;
  if (item.skips > 0 && UpperCase(answer) == "N")
    return index + 1 + static_cast<std::size_t>(item.skips);
  return index + 1;
}

std::size_t AskItem(BulletinEditor& editor, std::size_t index) {
  Console& console = editor.console;
  const BulletinItem& item = kItems[index];
  constexpr int kInputWidth = BulletinEditor::kInputWidth;
  console.Locate(kHintRow, kHintCol);
  console.Write(item.hint);
  console.Locate(kPromptRow, kPromptCol);
  std::string answer;
  if (item.answer == Answer::kLevel) {
    editor.settings.LeechExcludeLevel = LevelEntry(console, item.prompt, kInputWidth);
  } else {
    answer = SettingEntry(console, item.prompt, kInputWidth);
  }
  TidyEntryScreen(console, kPromptRow);
  WriteBlanks(console, kPromptRow, kPromptCol, kInputWidth);
  WriteBlanks(console, kHintRow, kHintCol, kHintWidth);
  if (item.answer != Answer::kLevel) {
    if (item.answer != Answer::kText) answer = Normalised(answer, item.answer);
    // Refused or not, the answer stands until the item is asked again.
    editor.settings.*item.field = answer;
  }
  return NextItem(editor, index, answer);
}

void ShowReview(BulletinEditor& editor) {
  Console& console = editor.console;
  console.SetColour(kYellow, kBlue);
  console.Locate(kReviewRow, 1);
  for (const BulletinItem& item : kItems) {
    const std::string value =
        item.field ? editor.settings.*item.field : PrintedSingle(Level(editor.settings));
    console.Write(std::string(item.label) + value);
    console.EndLine();
  }
  console.Locate(kHintRow, kHintCol);
  console.Write(kReviewPrompt);
}

// The settings as the file holds them: the switches and the path in capitals.
BulletinSettings AsSaved(const BulletinSettings& settings) {
  BulletinSettings saved = settings;
  for (const BulletinItem& item : kItems) {
    if (item.savedInCapitals) saved.*item.field = UpperCase(saved.*item.field);
  }
  saved.LeechExcludeLevel = Level(settings);
  return saved;
}

bool Save(BulletinEditor& editor) {
  return SaveIfUnchanged(editor.console, editor.fileName, editor.readBytes,
                         [&](const WorkLock& lock) {
                           SaveBulletinSettings(lock, AsSaved(editor.settings), editor.fileName);
                         });
}

// The name as typed: a DOS name.
DosName AskFileName(Console& console) {
  console.Locate(kFileNameRow, kFileNameCol);
  std::string name = LineEntry(console, kFileNamePrompt, [] {
    LineEntryOptions options;
    options.questionMark = false;
    options.stayOnRow = true;
    options.maxLength = kFileNameWidth - kFileNamePrompt.size();
    return options;
  }());
  // A refused name leaves lines below; nothing else is on this screen yet.
  if (console.screen().CursorRow() != kFileNameRow) console.Clear();
  WriteBlanks(console, kFileNameRow, kFileNameCol, kFileNameWidth);
  return DosName(name);
}

}  // namespace

EditorEnd BulletinSettingsEditor(Setup& setup) {
  Console& console = setup.console;
  console.SetColour(kWhite, kBlue);
  console.Clear();
  BulletinEditor editor{console, AskFileName(console), {}, {}};
  editor.settings.LeechExcludeLevel = 0.0f;

  {
    WorkLock lock;
    TouchDosFile(editor.fileName);
  }
  editor.readBytes = BytesBeforeEdit(editor.fileName);
  if (SettingReader(editor.readBytes).AtEnd()) {
    DrawEntryScreen(console);
    EnterEveryItem(editor, kItems.size());
  } else {
    editor.settings = ReadBulletinSettings(editor.fileName);
  }
  return ReviewLoop(editor, kItems, kReviewKeys);
}

}  // namespace quillet
