#include "bulletins/trim.h"

#include <algorithm>
#include <string>

#include "bulletins/bulletin_console.h"
#include "common/batch.h"
#include "common/atomic_save.h"
#include "common/record_file.h"

namespace quillet {

namespace {

constexpr std::string_view kNewUserFile = "Newuser.dat";
constexpr std::int64_t kKept = 10;

}  // namespace

void TrimNewUserFile(BulletinConsole& console) {
  console.PrintLine("Trimming New-User File...");
  std::string kept;
  {
    BatchFile newUsers(kNewUserFile);
    const std::int64_t n = newUsers.Count();
    if (n == 0) {
      console.PrintLine("New User File is empty. Aborting...");
      return;
    }
    RecordFile& file = newUsers.file();
    // Ten whole records or fewer: the trim would write the same bytes back.
    if (n <= kKept && file.Length() == n * static_cast<std::int64_t>(BatchRecord::kSize)) return;
    // Whole records, the Mark included, exactly as stored.
    for (std::int64_t r = std::max<std::int64_t>(1, n - kKept + 1); r <= n; ++r) {
      Bytes record = file.Read(r);
      kept.append(record.begin(), record.end());
    }
  }
  ReplaceFileAtomically(kNewUserFile, kept);
}

}  // namespace quillet
