// The printing loops' abort test: the phone list, form printing and the
// template forms stop at a key pressed while they print.
#pragma once

#include "common/console/console.h"

namespace quillet {

// True, with the key taken, when one is waiting; never waits.
bool AbortKeyPressed(Console& console);

}  // namespace quillet
