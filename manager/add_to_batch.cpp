// The "B" action of the Vaded-Ede: the current batch record appended to the
// chosen batch file, unless the file holds its handle already.
#include "manager/add_to_batch.h"

#include <string>
#include <string_view>

#include "common/files/work_lock.h"
#include "common/formats/batch.h"

namespace quillet {
namespace {

constexpr int kChoiceRow = 14, kChoiceCol = 1, kChoiceSpinnerCol = 78;

struct BatchChoice {
  char key;
  const DosName& file;
};
constexpr BatchChoice kChoices[] = {
    {'A', kBulletinListA},
    {'B', kBulletinListB},
    {'P', kPrintQueue},
    {'L', kPhoneBook},
};
constexpr std::string_view kChoiceKeys = "ABPLQ";

constexpr int kRefusalRow = 20, kRefusalCol = 10;
constexpr std::string_view kRefusalLead = "Record already exists in ";
constexpr std::string_view kRefusalTail = " No Update Performed...";
constexpr int kRefusalPause = 2;
constexpr int kRefusalBlanks = 64;

void WriteChoiceLine(Console& console) {
  console.Locate(kChoiceRow, kChoiceCol);
  HotKeyLabel(console, {"  Add to: [", "A", "]Bulletin-A, [", "B", "]Bulletin-B, [", "P",
                        "]rint-file, [", "L", "]Phone-List, [", "Q", "]uit [ ]"});
  console.EndLine();
}

// None for Q.
const DosName* FileOfKey(char key) {
  for (const auto& choice : kChoices)
    if (choice.key == key) return &choice.file;
  return nullptr;
}

// One pass over the file; the handle is compared whole, byte for byte.
bool HandleInFile(BatchFile& file, const BatchRecord& record) {
  const std::int64_t count = file.Count();
  for (std::int64_t i = 1; i <= count; ++i)
    if (file.Read(i).Handle == record.Handle) return true;
  return false;
}

}  // namespace

void AddToBatch(Manager& manager) {
  Console& console = manager.console;
  WriteChoiceLine(console);
  const char key = KeyPrompt(console, kChoiceRow, kChoiceSpinnerCol, kChoiceKeys, KeyKind::kLetter);
  console.SetColour(kWhite, kBlack);
  const DosName* name = FileOfKey(key);
  if (name == nullptr) return;

  manager.CurrentBatchFile = name->str();
  bool inFile = false;
  {
    // The duplicate test reads the file as it is at the append, and the
    // record goes to its end as it is then.
    ChangingLock lock(manager.context);
    BatchFile file(manager.context, *name);
    inFile = HandleInFile(file, manager.currentBatch);
    if (!inFile) file.Append(lock, manager.currentBatch);
  }
  if (inFile) {
    console.WriteAt(kRefusalRow, kRefusalCol, kLightRed, kBlack,
                    std::string(kRefusalLead) + name->str() + std::string(kRefusalTail));
    console.EndLine();
    TimedPause(console, kRefusalPause);
    console.Locate(kRefusalRow, kRefusalCol);
    console.Write(std::string(kRefusalBlanks, ' '));
  }
}

}  // namespace quillet
