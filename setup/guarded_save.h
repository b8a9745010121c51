// QLETINIT's save of a settings file after an edit that may have taken long:
// under the working-directory lock, and only over the file as it was read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/files/dos_name.h"
#include "common/files/work_lock.h"

namespace quillet {

// The file's bytes as the editor reads them before the edit ("" when missing).
std::string BytesBeforeEdit(const RunContext& context, const DosName& dosName);

// Runs `save` with the lock held (and given to it) when the file still holds
// `readBytes`.
// Otherwise another program changed it since: nothing is written, one line on
// row 24 says so, `readBytes` takes the file's present bytes (so a second
// save goes over it, as the sysop then chooses) and the result is false.
bool SaveIfUnchanged(Console& console, const RunContext& context, const DosName& dosName,
                     std::string& readBytes, const std::function<void(const ChangingLock&)>& save);

}  // namespace quillet
