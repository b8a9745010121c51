// View/Edit Batch: steps through one batch file record by record, forwards
// only, and marks records deleted. A marked record stays in the file with
// Mark "D" until the next pack.
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/seen_record.h"
#include "common/text/text.h"
#include "manager/file_changed_notice.h"
#include "manager/screens.h"
#include "manager/start_menus.h"

namespace quillet {
namespace {

// Rows 18 to 24 of the batch menu's screen, in the order drawn.
constexpr int kTitleRow = 20;
constexpr int kTitleCol = 33;
constexpr std::string_view kTitle = "Edit Which File:";
constexpr int kChoiceRow = 22;
constexpr int kChoiceCol = 3;
constexpr int kChoiceSpinnerCol = 75;
constexpr int kFoundRow = 20;
constexpr int kFoundCol = 15;
constexpr int kActionRow = 22;
constexpr int kActionSpinnerCol = 67;
constexpr int kEndRow = 24;
constexpr std::string_view kEndPrompt =
    "                 No More Data, Or File Empty, hit return to exit";

struct FileChoice {
  char key;
  const DosName& file;
};
constexpr FileChoice kFiles[] = {
    {'A', kBulletinListA}, {'B', kBulletinListB},      {'P', kPrintQueue},
    {'L', kPhoneBook},     {'N', kNewUserFileInForms},
};

char ChooseFile(Console& console) {
  WriteBlanks(console, kTitleRow, 10, 57);
  console.WriteAt(kTitleRow, kTitleCol, kWhite, kBlack, kTitle);
  console.Locate(kChoiceRow, kChoiceCol);
  HotKeyLabel(console, {" [", "A", "]Bull-A,[", "B", "]Bull-B,[", "P", "]rint-Queue,[", "L",
                        "]Phone-List,[", "N", "]ew-User, or [", "Q", "]uit [ ]:"});
  char key = KeyPrompt(console, kChoiceRow, kChoiceSpinnerCol, "ABPLNQ", KeyKind::kLetter);
  WriteBlanks(console, kTitleRow, 6, 27);
  return key;
}

// Drawn again on every turn of the action prompt, before its spinner.
void ShowRecord(Console& console, const BatchRecord& record) {
  console.WriteAt(kFoundRow, kFoundCol, kWhite, kBlack, "Found # ");
  console.SetColour(kLightGreen, kBlack);
  console.Write(record.UserNumber.Trimmed());
  console.SetColour(kWhite, kBlack);
  console.Write(", who is: ");
  console.SetColour(kLightGreen, kBlack);
  console.Write(UpperCase(record.Name.Trimmed()));
  console.SetColour(kWhite, kBlack);
  console.Write(", Alias: ");
  console.SetColour(kLightGreen, kBlack);
  console.Write(UpperCase(record.Handle.Trimmed()) + Blanks(17));

  console.Locate(kActionRow, 1);
  HotKeyLabel(console, {"              Action: [", "D", "]elete, [", "Q", "]uit,",
                        "(Space-Bar = Next Record)", " [ ]         "});
}

enum class Stepped { kToTheEnd, kQuit, kFileChanged };

// Each record is read under the working-directory lock and shown with no
// file open; a mark is written only to the same record of the same file,
// unchanged since it was shown. Otherwise another program changed the file,
// and the work starts again from its first record.
Stepped StepThroughRecords(Manager& manager, const DosName& file) {
  Console& console = manager.console;
  FileIdentity stepping;
  for (std::int64_t r = 1;; ++r) {
    SeenRecord seen;
    {
      ChangingLock lock(manager.context);
      const std::int64_t count = BatchRecordCount(manager.context, file);
      if (r == 1) stepping = IdentityOf(manager.context, file);
      if (IdentityOf(manager.context, file) != stepping) return Stepped::kFileChanged;
      if (r > count) return Stepped::kToTheEnd;
      seen = ReadSeenRecord(lock, file, BatchRecord::kSize, r);
    }
    BatchRecord record = BatchRecord::Decode(seen.bytes);
    KeyPromptOptions options;
    options.eachPass = [&record](Console& shown) { ShowRecord(shown, record); };
    char key = KeyPrompt(console, kActionRow, kActionSpinnerCol, "DQ ", KeyKind::kLetter, options);
    WriteBlanks(console, kFoundRow, kFoundCol, 63);
    WriteBlanks(console, 18, 16, 53);
    if (key == 'Q') return Stepped::kQuit;
    if (key == 'D') {
      record.Mark.Assign("D");
      bool written = false;
      {
        ChangingLock lock(manager.context);
        written = WriteIfStillAsSeen(lock, seen, record.Encode());
      }
      if (!written) return Stepped::kFileChanged;
      manager.PurgePending = PurgeFlag::kYes;
    }
  }
}

}  // namespace

void BatchViewEdit(Manager& manager) {
  Console& console = manager.console;
  char key = ChooseFile(console);
  for (const FileChoice& choice : kFiles) {
    if (choice.key != key) continue;
    manager.CurrentBatchFile = choice.file.str();
    Stepped stepped;
    while ((stepped = StepThroughRecords(manager, choice.file)) == Stepped::kFileChanged)
      ShowFileChangedNotice(console);
    if (stepped == Stepped::kToTheEnd) {
      console.SetColour(kLightRed, kBlack);
      console.Locate(kEndRow, 1);
      LineEntry(console, kEndPrompt, {.questionMark = false});
    }
  }
  WriteBlanks(console, kChoiceRow, 6, 74);
  console.SetColour(kWhite, kBlack);
  console.Clear();
  DrawBatchMenuPanel(manager);
}

}  // namespace quillet
