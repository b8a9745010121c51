// Define Batch: fills the phone book or the print queue in one step with
// every user who has a flag letter, or every user of one security level.
#include "manager/batch_define.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/console/console.h"
#include "common/files/dos_path.h"
#include "common/files/record_file.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/user_copy.h"
#include "common/text/text.h"
#include "manager/screens.h"

namespace quillet {
namespace {

// All on row 23 of the batch menu's screen, in the order drawn.
constexpr int kRow = 23;
constexpr int kModeCol = 23;  // "By [F]lags, [S]ecurity, or [Q]uit: "
constexpr int kModeCursorCol = 19;
constexpr int kLevelCol = 25;
constexpr std::string_view kLevelPrompt = "Enter Security-Level to Include: ";
constexpr int kFlagCol = 22;
constexpr std::string_view kFlagPrompt = "Enter User Flag to select...";
constexpr int kTargetCol = 24;  // "[L]Phone or [P]rint-Queue, or [Q]uit:"
constexpr int kPendingCol = 15;
constexpr std::string_view kPendingQuestion =
    "There are pending Jobs in the Print-Queue, Continue?(Y/N)";

// New records are written in runs of about this many bytes.
constexpr std::size_t kRunBytes = 64 * 1024;

// Any key at all, extended keys included; it waits without a spinner, so
// each read may block a while.
Key WaitForAnyKey(Console& console) {
  for (;;) {
    if (const std::optional<Key> key = console.ReadKey(std::chrono::milliseconds{1000}))
      return *key;
  }
}

// The print queue may still hold forms not yet printed.
bool ContinueOverPendingJobs(Console& console) {
  console.WriteAt(kRow, kPendingCol, kLightRed, kBlack, kPendingQuestion);
  char answer = WaitForKey(console, "YN");
  console.SetColour(kWhite, kBlack);
  WriteBlanks(console, kRow, kPendingCol, 57);
  return answer == 'Y';
}

}  // namespace

bool UserSelected(const BbsUserRecord& user, const UserSelection& selection) {
  if (selection.mode == UserSelection::Mode::kSecurity) {
    return static_cast<float>(user.Security) == selection.level;
  }
  return UpperCase(user.Flags.View()).find(selection.flag) != std::string::npos;
}

std::int64_t AppendSelectedUsers(const ChangingLock& lock, RecordFile& users, BatchFile& target,
                                 const UserSelection& selection) {
  // Every handle now in the target, kept up to date as records are appended,
  // stands in for reading the whole target again for each user.
  std::int64_t count = target.Count();
  const std::int64_t userCount = users.Count();
  // Room for every handle there can be: the set never grows mid-scan.
  std::unordered_set<std::string> handles;
  handles.reserve(static_cast<std::size_t>(count + userCount));
  for (std::int64_t n = 1; n <= count; ++n) handles.insert(target.Read(n).Handle.Str());

  // New records go out in runs rather than one write each; whatever was
  // appended before a failure is still written before the error goes on.
  Bytes run;
  std::int64_t runStart = count + 1;
  auto flush = [&] {
    if (run.empty()) return;
    target.WriteRun(lock, runStart, run);
    runStart += static_cast<std::int64_t>(run.size() / BatchRecord::kSize);
    run.clear();
  };

  std::int64_t added = 0;
  try {
    for (std::int64_t k = 1; k <= userCount; ++k) {
      BbsUserRecord user = BbsUserRecord::Decode(users.Read(k));
      if (!UserSelected(user, selection)) continue;
      BatchRecord record = MakeBatchRecord(user, static_cast<std::int32_t>(k));
      if (!handles.insert(record.Handle.Str()).second) continue;
      Bytes encoded = record.Encode();
      run.insert(run.end(), encoded.begin(), encoded.end());
      ++added;
      if (run.size() >= kRunBytes) flush();
    }
  } catch (...) {
    flush();
    throw;
  }
  flush();
  return added;
}

void BatchDefinition(Manager& manager) {
  Console& console = manager.console;

  console.Locate(kRow, kModeCol);
  HotKeyLabel(console, {"By [", "F", "]lags, [", "S", "]ecurity, or [", "Q", "]uit: "});
  console.SetColour(kLightGreen, kBlack);
  console.Locate(kRow, kModeCursorCol);
  char mode = WaitForKey(console, "FSQ");
  WriteBlanks(console, kRow, 20, 50);

  UserSelection selection;
  if (mode == 'Q') return;
  if (mode == 'S') {
    selection.mode = UserSelection::Mode::kSecurity;
    console.Locate(kRow, kLevelCol);
    selection.level = static_cast<float>(NumberEntry(console, kLevelPrompt));
  } else {
    console.Locate(kRow, kFlagCol);
    console.Write(kFlagPrompt);
    // An extended key is looked for as the two bytes the keyboard gives.
    selection.flag = UpperCase(WaitForAnyKey(console).Bytes());
  }

  WriteBlanks(console, kRow, 20, 50);
  console.Locate(kRow, kTargetCol);
  HotKeyLabel(console, {"[", "L", "]Phone or [", "P", "]rint-Queue, or [", "Q", "]uit:"});
  char target = WaitForKey(console, "LPQ");
  WriteBlanks(console, kRow, 20, 48);
  if (target == 'Q') return;
  const DosName& file = target == 'P' ? kPrintQueueLower : kPhoneBookLower;
  manager.CurrentBatchFile = file.str();
  WriteBlanks(console, kRow, 18, 44);

  // The question is asked with no file open; the appends then go to the
  // print queue as it is after it (a night may have packed it meanwhile).
  if (target == 'P' && BatchRecordCount(manager.context, file) > 0 &&
      !ContinueOverPendingJobs(console))
    return;
  ChangingLock lock(manager.context);
  // A missing user-file copy selects nobody.
  std::optional<RecordFile> users = OpenUserCopy(manager.context);
  BatchFile batch(manager.context, file);
  if (users) AppendSelectedUsers(lock, *users, batch, selection);
}

}  // namespace quillet
