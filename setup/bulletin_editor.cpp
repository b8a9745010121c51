/*
 * Lets the sysop fill in or change one file of bulletin settings. The file's name is asked first
 * and its bytes are kept; an empty file leads through the items one after another, a filled one is
 * read, and both ways end in the review, where items are changed and saved. One table of items
 * drives the questions, the order they come in, the review lines and the capitals in the saved
 * file. The answers stay in the editor as typed or normalised, and the capitals are applied only
 * to a copy made for saving. AskItem, ShowReview and Save serve the shared entry and review loops,
 * which are handed the editor.
 */
#include "setup/bulletin_editor.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_changes.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"
#include "common/formats/number_text.h"
#include "common/formats/settings.h"
#include "common/text/text.h"
#include "setup/entry_screen.h"
#include "setup/guarded_save.h"

namespace quillet {

namespace {

// How a text answer is taken.
enum class Answer {
  kText,
  kSwitch,      // "Y" becomes "YES"
  kSwitchOrNo,  // "Y" becomes "YES", "NO" becomes "N"
};

using B = BulletinSettings;
using TextField = std::string B::*;
using LevelField = std::optional<float> B::*;

struct BulletinItem {
  // The key that picks the item in the review; it has to appear in kReviewKeys too.
  char key;
  // Where the answer is kept: a text (the switches among them), or the leech
  // level, a number.
  std::variant<TextField, LevelField> field;
  std::string_view hint;
  std::string_view prompt;
  std::string_view label;  // the review line
  Answer answer = Answer::kText;
  // First-time entry refuses an empty answer always, or only while the
  // switch `neededWhileOn` is on.
  bool needed = false;
  // Points at the switch in the settings being edited, so the test uses the answer given a moment
  // ago and not what the file holds.
  TextField neededWhileOn = nullptr;
  // Counts the entries directly after this one in kItems, so it must be adjusted when an item is
  // added or removed there.
  int skips = 0;  // items passed over when the answer is "N"
  // Applies only when the file is written; the review goes on showing the text as it was entered.
  bool savedInCapitals = false;
};

// The order is the order of the questions, and a switch must stand directly before the items it
// governs, because its skips count forward from it. Item 5 skips two, so an "N" there passes over
// 6 and 7 and goes on at 8.
constexpr std::array<BulletinItem, 15> kItems{{
    {.key = '1',
     .field = &B::BulletinPath,
     .hint = "  Full Drive and Path to Your Bulletin Directory (No '\\' at the End!)",
     .prompt = "Bulletin Path: ",
     .label = "  1:  Path to bulletins: ",
     .needed = true,
     .savedInCapitals = true},
    {.key = '2',
     .field = &B::PackFiles,
     .hint = "            Pack/Purge Printed/Tagged Records Each Night.",
     .prompt = "Pack Files (Y/N): ",
     .label = "  2:  Pack Files: ",
     .answer = Answer::kSwitch,
     .needed = true,
     .savedInCapitals = true},
    {.key = '3',
     .field = &B::NewUserBulletinOn,
     .hint = "          Creates A bulletin of New Users (Y/N) ...",
     .prompt = "Create New-User Bulletin (Y/N): ",
     .label = "  3:  Create New-User Bulletin: ",
     .answer = Answer::kSwitchOrNo,
     .needed = true,
     .skips = 1,
     .savedInCapitals = true},
    {.key = '4',
     .field = &B::NewUserHeader,
     .hint = "    The Header (Message) to display at Top of New-User Bulletin",
     .prompt = "New User-Bulletin Header: ",
     .label = "  4:  New User Bulletin Header: ",
     .neededWhileOn = &B::NewUserBulletinOn},
    {.key = '5',
     .field = &B::LeechBulletinOn,
     .hint = "           Creates a Bulletin of Users Who Only Download (Top 10)",
     .prompt = "Create File-Leech Bulletin (Y/N): ",
     .label = "  5:  Create File-Leech Bulletin: ",
     .answer = Answer::kSwitchOrNo,
     .needed = true,
     .skips = 2,
     .savedInCapitals = true},
    {.key = '6',
     .field = &B::LeechHeader,
     .hint = "        Header (Message) to be Displayed at Top of Leech Bulletin",
     .prompt = "Header for Leech Bulletin: ",
     .label = "  6:  Leech Bulletin Header: ",
     .neededWhileOn = &B::LeechBulletinOn},
    {.key = '7',
     .field = &B::LeechExcludeLevel,
     .hint = " Securities this value and above will be excluded from Leech Bulletin",
     .prompt = "Security level and above to Exclude from Leech Bulletin: ",
     .label = "  7:  Security Level and Above to Exclude From Leech Bulletin: "},
    {.key = '8',
     .field = &B::BestUploaderOn,
     .hint = "               Creates Best-Uploader Bulletin... ",
     .prompt = "Create Best-Uploader Bulletin (Y/N): ",
     .label = "  8:  Create Best-Uploader Bulletin: ",
     .answer = Answer::kSwitchOrNo,
     .skips = 1,
     .savedInCapitals = true},
    {.key = '9',
     .field = &B::BestUploaderHeader,
     .hint = "            Header (Message) for Best-Uploader Bulletin",
     .prompt = "Header For Best Uploader Bulletin: ",
     .label = "  9:  Best Uploader Bulletin Header: "},
    {.key = 'A',
     .field = &B::SystemStatsOn,
     .hint = "              Creates a Nice System Status Bulletin ",
     .prompt = "Create System Statistics Bulletin (Y/N): ",
     .label = "  A:  Create System-Status Bulletin: ",
     .answer = Answer::kSwitch,
     .needed = true,
     .savedInCapitals = true},
    {.key = 'B',
     .field = &B::BulletinAOn,
     .hint = "          Creates User-Defined Bulletin-A (QLBULL-A.ANS)",
     .prompt = "Create User-Defined Bulletin-A (Y/N): ",
     .label = "  B:  Create User-Defined Bulletin (Bulletin-A): ",
     .answer = Answer::kSwitchOrNo,
     .needed = true,
     .skips = 1,
     .savedInCapitals = true},
    {.key = 'C',
     .field = &B::BulletinAHeader,
     .hint = "   Header (message) For User Defined Bulletin-A (QLBULL-A.ANS)",
     .prompt = "Header for User-Defined Bulletin-A",
     .label = "  C:  Header for Bulletin-A: ",
     .neededWhileOn = &B::BulletinAOn},
    {.key = 'D',
     .field = &B::BulletinBOn,
     .hint = "          Creates User-Defined Bulletin-B (QLBULL-B.ANS)",
     .prompt = "Create User-Defined Bulletin-B (Y/N): ",
     .label = "  D:  Create User-Defined Bulletin (Bulletin-B): ",
     .answer = Answer::kSwitchOrNo,
     .needed = true,
     .skips = 1,
     .savedInCapitals = true},
    {.key = 'E',
     .field = &B::BulletinBHeader,
     .hint = "   Header (message) For User Defined Bulletin-B (QLBULL-B.ANS)",
     .prompt = "Header for User-Defined Bulletin-B",
     .label = "  E:  Header for Bulletin-B: ",
     .neededWhileOn = &B::BulletinBOn},
    {.key = 'F',
     .field = &B::TrimNewUserFile,
     .hint = " Purges all but the 10 most current records from the New User File",
     .prompt = "Trim Newuser.Dat (Y/N): ",
     .label = "  F:  Trim New User-File: ",
     .answer = Answer::kSwitch,
     .needed = true},
}};
constexpr std::string_view kFileNamePrompt = "            Filename For This Configuration File: ";
// From column 9 the 72 columns reach column 80, and the prompt and the typed name share them.
constexpr int kFileNameRow = 21;
constexpr int kFileNameCol = 9;
constexpr int kFileNameWidth = 72;

constexpr std::string_view kReviewPrompt =
    "  Type the Number/Letter to Change, [S] to Save, or [Q] to Quit    ";
// The fifteen item keys in the order of kItems, then S and Q for the two choices named in the
// prompt.
constexpr std::string_view kReviewKeys = "123456789ABCDEFSQ";

// It holds references to the console and the run context, so it must not outlive the setup it was
// made from.
struct BulletinEditor {
  static constexpr int kInputWidth = 72;
  Console& console;
  const RunContext& context;
  DosName fileName;
  BulletinSettings settings;
  std::string readBytes;  // the file as read before the edit
};

// A missing level counts as 0, both in the review and in the saved file.
float Level(const BulletinSettings& settings) { return settings.LeechExcludeLevel.value_or(0.0f); }

// "Y" becomes "YES"; for the switches that skip items "NO" becomes "N".
std::string Normalised(const std::string& answer, Answer kind) {
  // Capitals are used only for comparing. An answer that matches neither case comes back as typed:
  // "yes" stays "yes", and "no" stays "no" for a plain switch. For a switch that skips items "no"
  // has to become "N", since NextItem looks for that alone.
  const std::string upper = UpperCase(answer);
  if (upper == "Y") return "YES";
  if (kind == Answer::kSwitchOrNo && upper == "NO") return "N";
  return answer;
}

// Only an empty answer can be refused. An empty header for item 4 is refused while the new-user
// bulletin is on and accepted while it is off; an item with neither condition, such as 9, may
// always be left empty.
bool Refused(const BulletinEditor& editor, const BulletinItem& item, const std::string& answer) {
  if (!answer.empty()) return false;
  if (item.needed) return true;
  return item.neededWhileOn != nullptr && SwitchOn(editor.settings.*item.neededWhileOn);
}

// A refused answer is asked again; "N" passes over the items that only
// matter while the switch is on; otherwise the next item. `answer` is the
// answer as stored.
std::size_t NextItem(const BulletinEditor& editor, std::size_t index, const std::string& answer) {
  const BulletinItem& item = kItems[index];
  // A level has already gone into the settings and its `answer` is empty, so it must leave here,
  // before the tests meant for text.
  if (std::holds_alternative<LevelField>(item.field)) return index + 1;
  if (Refused(editor, item, answer)) return index;
  // A typed "n" is stored in small letters, hence the capitals for the comparison. For item 5, at
  // index 4, "N" gives 4 + 1 + 2 = 7, which is item 8. Skipped items keep whatever they held.
  if (item.skips > 0 && UpperCase(answer) == "N")
    return index + 1 + static_cast<std::size_t>(item.skips);
  // After the last item this gives 15, the size of kItems, which is no longer a valid index.
  return index + 1;
}

// Asks one item, stores the answer and returns the index of the item to ask next, which is the
// same index when the answer is refused.
std::size_t AskItem(BulletinEditor& editor, std::size_t index) {
  Console& console = editor.console;
  const BulletinItem& item = kItems[index];
  constexpr int kInputWidth = BulletinEditor::kInputWidth;
  console.Locate(kHintRow, kHintCol);
  console.Write(item.hint);
  console.Locate(kPromptRow, kPromptCol);
  const TextField* text = std::get_if<TextField>(&item.field);
  std::string answer;
  if (text) {
    answer = SettingEntry(console, item.prompt, kInputWidth);
  } else {
    // The number goes straight into the settings and `answer` stays empty, which NextItem allows
    // for.
    editor.settings.*std::get<LevelField>(item.field) =
        LevelEntry(console, item.prompt, kInputWidth);
  }
  TidyEntryScreen(console, kPromptRow);
  // Prompt and hint are wiped so that a shorter text for the next item leaves no remains of this
  // one.
  WriteBlanks(console, kPromptRow, kPromptCol, kInputWidth);
  WriteBlanks(console, kHintRow, kHintCol, kHintWidth);
  if (text) {
    // This comes before storing, so that the settings, the review and NextItem all work with the
    // same form of the answer.
    if (item.answer != Answer::kText) answer = Normalised(answer, item.answer);
    // Refused or not, the answer stands until the item is asked again.
    editor.settings.*(*text) = answer;
  }
  return NextItem(editor, index, answer);
}

// Every item is listed, the skipped ones too, one line each from the review row down.
void ShowReview(BulletinEditor& editor) {
  Console& console = editor.console;
  console.SetColour(kYellow, kBlue);
  console.Locate(kReviewRow, 1);
  for (const BulletinItem& item : kItems) {
    const TextField* text = std::get_if<TextField>(&item.field);
    // An item that is not a text shows the leech level, whichever field it names; a second number
    // item would need its own case here and in AsSaved.
    const std::string value =
        text ? editor.settings.*(*text) : PrintedSingle(Level(editor.settings));
    console.Write(std::string(item.label) + value);
    console.EndLine();
  }
  // The review prompt takes the place where AskItem writes an item's hint.
  console.Locate(kHintRow, kHintCol);
  console.Write(kReviewPrompt);
}

// The settings as the file holds them: the switches and the path in capitals.
BulletinSettings AsSaved(const BulletinSettings& settings) {
  // Working on a copy keeps the sysop's own spelling on the screen if the edit goes on after a
  // save.
  BulletinSettings saved = settings;
  for (const BulletinItem& item : kItems) {
    const TextField* text = std::get_if<TextField>(&item.field);
    // A path typed as c:\bbs is saved as C:\BBS, while the headers keep their small letters.
    if (text && item.savedInCapitals) saved.*(*text) = UpperCase(saved.*(*text));
  }
  saved.LeechExcludeLevel = Level(settings);
  return saved;
}

// The bytes from before the edit go along for the comparison, and the callback does the writing
// under the lock it is handed.
bool Save(BulletinEditor& editor) {
  return SaveIfUnchanged(editor.console, editor.context, editor.fileName, editor.readBytes,
                         [&](const ChangingLock& lock) {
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
  // The name is asked while the editor is being built, on the screen just cleared, because
  // everything after this needs it.
  BulletinEditor editor{console, setup.context, AskFileName(console), {}, {}};
  // In a first-time entry an "N" at item 5 skips the level, which then stays at this 0.
  editor.settings.LeechExcludeLevel = 0.0f;

  {
    // The braces release the lock before the sysop starts typing, so it is not held during the
    // whole edit; the save is handed a lock of its own.
    ChangingLock lock(setup.context);
    TouchDosFile(lock, editor.fileName);
  }
  // The bytes are taken after the touch and before the first question, so they show the file as
  // this edit found it.
  editor.readBytes = BytesBeforeEdit(setup.context, editor.fileName);
  // A reader at its end before anything was read means the file holds no settings yet, so the
  // items are asked in turn.
  if (SettingReader(editor.readBytes).AtEnd()) {
    DrawEntryScreen(console);
    EnterEveryItem(editor, kItems.size());
  } else {
    // This replaces the settings as a whole, the 0 set above included.
    editor.settings = ReadBulletinSettings(setup.context, editor.fileName);
  }
  // Both ways meet here, so a first-time entry is also reviewed before it can be saved.
  return ReviewLoop(editor, kItems, kReviewKeys);
}

}  // namespace quillet
