// Pack Files: removes the records marked "D" from all five batch files,
// reporting each file's two passes on the screen.
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "manager/screens.h"

namespace quillet {
namespace {

// The manager packs in this order.
constexpr const DosName* kPackOrder[] = {
    &kPrintQueue, &kPhoneBook, &kBulletinListA, &kBulletinListB, &kNewUserFile,
};
constexpr std::string_view kSorting = "Sorting ";
constexpr std::string_view kPacking = "Packing...";
constexpr int kPauseSeconds = 1;

}  // namespace

void PackBatchFiles(Manager& manager) {
  Console& console = manager.console;
  console.Clear();
  for (const DosName* file : kPackOrder) {
    manager.CurrentBatchFile = file->str();
    console.SetColour(kYellow, kBlack);
    console.Write(std::string(kSorting) + file->str());
    console.EndLine();
    TimedPause(console, kPauseSeconds);
    console.SetColour(kLightRed, kBlack);
    console.Write(kPacking);
    console.EndLine();
    TimedPause(console, kPauseSeconds);
    // Both pauses come first: the pack holds the working-directory lock from
    // its read to its rename, and no pause may fall inside it. The kept
    // records go to a scratch file and replace the batch file by rename, so
    // an interrupted pack never leaves a file half-copied.
    {
      ChangingLock lock(manager.context);
      PackOneBatchFile(lock, *file);
    }
    manager.PurgePending = PurgeFlag::kEmpty;
    console.SetColour(kWhite, kBlack);
  }
  console.Clear();
  manager.PurgePending = PurgeFlag::kEmpty;
}

}  // namespace quillet
