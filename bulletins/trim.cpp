#include "bulletins/trim.h"

#include <algorithm>
#include <optional>
#include <string>

#include "bulletins/bulletin_console.h"
#include "common/files/atomic_save.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"

namespace quillet {

namespace {

constexpr std::size_t kRecordSize = BatchRecord::kSize;

// The new-user file's whole records as the night leaves them so far, and
// whether a part of a record follows them.
struct NewUserRecords {
  std::string whole;
  bool partRecord = false;
};

// What the save pending in the group (the pack's) will leave there, or else
// the file itself (a missing one created empty, a link at the name refused).
NewUserRecords RecordsSoFar(const SaveGroup& group) {
  NewUserRecords records;
  if (std::optional<std::string> pending = group.PendingBytes(kNewUserFileInTrim)) {
    records.partRecord = pending->size() % kRecordSize != 0;
    records.whole = pending->substr(0, pending->size() - pending->size() % kRecordSize);
    return records;
  }
  BatchFile newUsers(group.context(), kNewUserFileInTrim);
  for (std::int64_t r = 1; r <= newUsers.Count(); ++r) {
    Bytes record = newUsers.ReadStored(r);
    records.whole.append(record.begin(), record.end());
  }
  records.partRecord = newUsers.EndsInPartRecord();
  return records;
}

}  // namespace

std::int64_t TrimNewUserFile(BulletinConsole& console, SaveGroup& group) {
  console.PrintLine("Trimming New-User File...");
  const NewUserRecords records = RecordsSoFar(group);
  const auto n = static_cast<std::int64_t>(records.whole.size() / kRecordSize);
  if (n == 0) {
    console.PrintLine("New User File is empty. Aborting...");
    return 0;
  }
  // Ten whole records or fewer: the trim would leave the same bytes.
  if (n <= kNewUsersKept && !records.partRecord) return 0;
  const auto dropped = static_cast<std::size_t>(std::max<std::int64_t>(0, n - kNewUsersKept));
  group.Replace(kNewUserFileInTrim, std::string_view(records.whole).substr(dropped * kRecordSize));
  return static_cast<std::int64_t>(dropped);
}

}  // namespace quillet
