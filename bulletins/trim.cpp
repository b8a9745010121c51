#include "bulletins/trim.h"

#include <algorithm>
#include <string>

#include "bulletins/bulletin_console.h"
#include "common/files/atomic_save.h"
#include "common/files/scratch_file.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"

namespace quillet {

namespace {

constexpr std::int64_t kKept = 10;

}  // namespace

void TrimNewUserFile(BulletinConsole& console, SaveGroup* group) {
  console.PrintLine("Trimming New-User File...");
  if (ScratchFile* packed = group ? group->Pending(kNewUserFileInTrim) : nullptr) {
    // The packed file holds whole records only.
    const auto size = static_cast<std::int64_t>(BatchRecord::kSize);
    if (packed->Written() < size) {
      console.PrintLine("New User File is empty. Aborting...");
      return;
    }
    packed->KeepLast(kKept * size);
    return;
  }
  std::string kept;
  {
    BatchFile newUsers(kNewUserFileInTrim);
    const std::int64_t n = newUsers.Count();
    if (n == 0) {
      console.PrintLine("New User File is empty. Aborting...");
      return;
    }
    // Ten whole records or fewer: the trim would write the same bytes back.
    if (n <= kKept && !newUsers.EndsInPartRecord()) return;
    for (std::int64_t r = std::max<std::int64_t>(1, n - kKept + 1); r <= n; ++r) {
      Bytes record = newUsers.ReadStored(r);
      kept.append(record.begin(), record.end());
    }
  }
  SaveWholeFile(kNewUserFileInTrim, kept, group);
}

}  // namespace quillet
