// Delete Batch: empties one whole batch file at a key press, without a
// confirmation. Every other screen then sees a batch with no records.
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/files/dos_path.h"
#include "common/files/file_changes.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "manager/screens.h"

namespace quillet {
namespace {

// Rows 20 to 23 of the batch menu's screen, in the order drawn.
constexpr int kChoiceRow = 21;
constexpr int kChoiceCol = 3;
constexpr int kSelectRow = 23;
constexpr int kSelectCol = 18;
constexpr std::string_view kSelect = "           Select A,B,L,P,Q [ ]:";
constexpr int kSpinnerCol = 47;
constexpr int kDoneRow = 21;
constexpr int kDoneCol = 25;
constexpr std::string_view kDone = " Sucessfully Deleted...";
constexpr int kDonePauseSeconds = 2;

// Here "P" is the phone book and "L" the print queue, as the choice line
// reads; "N" is taken although the select line does not list it.
struct FileChoice {
  char key;
  const DosName& file;
};
constexpr FileChoice kFiles[] = {
    {'A', kBulletinListA}, {'B', kBulletinListB}, {'P', kPhoneBook},
    {'L', kPrintQueue},    {'N', kNewUserFile},
};

// Opening first makes a missing file and refuses one that cannot be written;
// the file is then removed and made again with length 0.
void EmptyBatchFile(const ChangingLock& lock, const DosName& file) {
  { BatchFile existing(lock.context(), file); }
  DeleteDosFile(lock, file);
  { BatchFile fresh(lock.context(), file); }
}

}  // namespace

void BatchDeletion(Manager& manager) {
  Console& console = manager.console;
  WriteBlanks(console, 20, 19, 39);
  console.Locate(kChoiceRow, kChoiceCol);
  HotKeyLabel(console, {"Delete ([", "A", "]Bulletin-A,[", "B", "]Bulletin-B,[", "P",
                        "]hone-List,[", "L", "]Print,[", "N", "]ew-User,[", "Q", "]uit)"});
  console.WriteAt(kSelectRow, kSelectCol, kWhite, kBlack, kSelect);
  char key = KeyPrompt(console, kSelectRow, kSpinnerCol, "ABPLNQ", KeyKind::kLetter);

  for (const FileChoice& choice : kFiles) {
    if (choice.key != key) continue;
    manager.CurrentBatchFile = choice.file.str();
    {
      ChangingLock lock(manager.context);
      EmptyBatchFile(lock, choice.file);
    }
    WriteBlanks(console, kDoneRow, 1, 79);
    console.WriteAt(kDoneRow, kDoneCol, kYellow, kBlack, choice.file.text());
    console.Write(kDone);
    TimedPause(console, kDonePauseSeconds);
    console.SetColour(kWhite, kBlack);
  }
  WriteBlanks(console, 21, 8, 65);
  WriteBlanks(console, 23, 18, 43);
  WriteBlanks(console, 20, 47, 1);
}

}  // namespace quillet
