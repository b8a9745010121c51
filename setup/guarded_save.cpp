/*
 * Keeps a save from overwriting another program's change by comparing the file's whole contents,
 * with check and write under one lock.
 */
#include "setup/guarded_save.h"

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"

namespace quillet {

namespace {

constexpr int kNoticeRow = 24;
constexpr int kNoticeSeconds = 2;

}  // namespace

std::string BytesBeforeEdit(const RunContext& context, const DosName& dosName) {
  // A missing file and an empty one therefore compare equal.
  return DosFileExists(context, dosName) ? ReadWholeFile(context, dosName) : std::string();
}

bool SaveIfUnchanged(Console& console, const RunContext& context, const DosName& dosName,
                     std::string& readBytes, const std::function<void(const ChangingLock&)>& save) {
  {
    // The block releases the lock before the notice, so other programs need not wait out its two
    // seconds.
    ChangingLock lock(context);
    std::string now = BytesBeforeEdit(context, dosName);
    if (now == readBytes) {
      save(lock);
      // Read back under the same lock, so a later save is compared with what this one wrote.
      readBytes = BytesBeforeEdit(context, dosName);
      return true;
    }
    readBytes = std::move(now);
  }
  std::string notice =
      " " + dosName.str() + " was changed by another program: not saved. [S] again saves over it.";
  notice.resize(79, ' ');
  const int fg = console.screen().Foreground();
  const int bg = console.screen().Background();
  console.WriteAt(kNoticeRow, 1, kLightRed, bg, notice);
  console.SetColour(fg, bg);
  TimedPause(console, kNoticeSeconds);
  return false;
}

}  // namespace quillet
