// The one line on row 25 that QLET and QLETINIT show while they wait for the
// working-directory lock; the row comes back as it was when the wait ends.
#pragma once

#include "common/console/console.h"
#include "common/files/work_lock.h"

namespace quillet {

WorkLockWaitNotice BottomRowWaitNotice(Console& console);

}  // namespace quillet
