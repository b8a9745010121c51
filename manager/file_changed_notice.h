// The one line QLET shows when a file it was working through was changed by
// another program (a night's pack, a second QLET) before it could write.
#pragma once

#include "common/console/console.h"

namespace quillet {

// Row 24 in light red on black for two seconds (a key ends it sooner), then
// blanked again.
void ShowFileChangedNotice(Console& console);

}  // namespace quillet
