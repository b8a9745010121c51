// The Quill Vaded-Ede: one forward pass over qletdata.dat, stopping at each
// user that matches, with a step back and a wrap to the last record.
#include "manager/rollodex.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/files/dos_path.h"
#include "common/files/record_file.h"
#include "common/files/work_lock.h"
#include "common/formats/number_text.h"
#include "common/formats/user_copy.h"
#include "common/text/cp437.h"
#include "common/text/text.h"
#include "manager/add_to_batch.h"
#include "manager/user_record.h"

namespace quillet {
namespace {

constexpr int kHeadingRow = 4, kHeadingCol = 18;
constexpr std::string_view kHeading = "Enter Full or Partial Text of Name or Handle";

// The entry box, rows 6 to 8 from column 19, and its field on row 7.
constexpr int kBoxTop = 6, kBoxCol = 19, kBoxInner = 40;
constexpr int kFieldRow = 7, kFieldCol = 20, kFieldWidth = 40;
constexpr int kEntryCol = 21;
// The search text stays inside the field after its ":".
constexpr std::size_t kSearchMax = 39;

constexpr int kFoundRow = 12, kFoundCol = 14;
constexpr int kActionRow = 14, kActionCol = 1, kActionSpinnerCol = 77;
constexpr int kFoundBlanks = 79;
constexpr std::string_view kActionKeys = "BPVQ -";

constexpr int kEndRow = 23, kEndCol = 27;
constexpr std::string_view kEndText = "End of File Reached...";
constexpr int kEndPause = 2;
constexpr int kEndBlanks = 22;

void DrawSearchScreen(Console& console) {
  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.WriteAt(kHeadingRow, kHeadingCol, kWhite, kBlack, kHeading);
  const std::string rule = Repeated(kDoubleHorizontal, kBoxInner);
  const std::string lead = Blanks(kBoxCol - 1);
  const std::string rows[] = {
      kDoubleBarTopLeft + rule + kDoubleBarTopRight,
      kThinVertical + Blanks(kBoxInner) + kThinVertical,
      kDoubleBarBottomLeft + rule + kDoubleBarBottomRight,
  };
  for (int i = 0; i < 3; ++i) {
    console.WriteAt(kBoxTop + i, 1, kWhite, kBlack, lead);
    console.SetColour(kWhite, kBlue);
    console.Write(rows[i]);
  }
  console.WriteAt(kFieldRow, kFieldCol, kBlack, kLightGrey, ":" + Blanks(kFieldWidth - 1));
}

void WriteFoundLine(Console& console, std::int64_t recordNumber, const BbsUserRecord& user) {
  console.WriteAt(kFoundRow, kFoundCol, kWhite, kBlack, "Found # ");
  console.SetColour(kLightGreen, kBlack);
  console.Write(NumberText(recordNumber));
  console.SetColour(kWhite, kBlack);
  console.Write(", who is: ");
  console.SetColour(kLightGreen, kBlack);
  console.Write(user.Name.Trimmed());
  console.SetColour(kWhite, kBlack);
  console.Write(", Alias: ");
  console.SetColour(kLightGreen, kBlack);
  console.Write(user.Handle.Trimmed());
}

void WriteActionLine(Console& console) {
  console.Locate(kActionRow, kActionCol);
  HotKeyLabel(console, {"  Action: [", "B", "]atch, [", "P", "]rint, [", "V", "]iew [", "Q",
                        "]uit, [", "Space-Bar", " Forwards", " - ", "Backwards [ ] "});
  console.EndLine();
}

// An empty search text occurs in every non-empty text and in no empty one.
bool Occurs(const std::string& text, std::string_view search) {
  return !text.empty() && text.find(search) != std::string::npos;
}

}  // namespace

bool RolloDexMatches(const BbsUserRecord& user, const BatchRecord& batch, std::string_view search) {
  const std::string name = UpperCase(user.Name.Trimmed());
  const std::string handle = UpperCase(user.Handle.Trimmed());
  return Occurs(name, search) || Occurs(handle, search) || batch.UserNumber.Trimmed() == search;
}

void RolloDex(Manager& manager) {
  Console& console = manager.console;
  DrawSearchScreen(console);
  console.Locate(kFieldRow, kEntryCol);
  console.SetColour(kBlack, kLightGrey);
  const std::string search = UpperCase(
      LineEntry(console, "", {.questionMark = false, .stayOnRow = true, .maxLength = kSearchMax}));

  // A night overwrites qletdata.dat in place, so its records are read under
  // the working-directory lock, which is let go before every key wait.
  std::optional<ChangingLock> lock(std::in_place, manager.context);
  // Opened for reading only; a missing copy simply holds no one.
  std::optional<RecordFile> users = OpenUserCopy(manager.context);
  const std::int64_t count = users ? users->Count() : 0;
  const std::int64_t last = count;

  for (std::int64_t r = 1; r <= last; ++r) {
    if (!lock) lock.emplace(manager.context);
    manager.currentUser = BbsUserRecord::Decode(users->Read(r));
    manager.currentUserNumber = static_cast<std::int32_t>(r);
    manager.currentBatch = MakeBatchRecord(manager.currentUser, manager.currentUserNumber);
    if (!RolloDexMatches(manager.currentUser, manager.currentBatch, search)) continue;
    lock.reset();

    WriteFoundLine(console, r, manager.currentUser);
    WriteActionLine(console);
    console.SetColour(kWhite, kBlack);
    const char key =
        KeyPrompt(console, kActionRow, kActionSpinnerCol, kActionKeys, KeyKind::kLetter);
    console.WriteAt(kFoundRow, 1, kWhite, kBlack, Blanks(kFoundBlanks));
    console.SetColour(kWhite, kBlack);
    switch (key) {
      case 'B': AddToBatch(manager); break;
      case 'P': PrintUserRecord(manager); break;
      case 'V': ViewUserRecord(manager); break;
      case 'Q': return;
      case '-': r -= 2; break;
      default: break;
    }
    // A step back from record 1 wraps to the last record.
    if (r < 0) r = count - 1;
  }

  lock.reset();
  console.WriteAt(kEndRow, kEndCol, kYellow, kBlack, kEndText);
  TimedPause(console, kEndPause);
  console.WriteAt(kEndRow, kEndCol, kYellow, kBlack, Blanks(kEndBlanks));
}

}  // namespace quillet
