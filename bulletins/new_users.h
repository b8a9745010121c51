// Step 1 of the night: the users who joined since the last check are
// appended to newuser.dat, and control.dat records the new count.
#pragma once

#include <cstdint>

namespace quillet {

class SaveGroup;
struct NightlyRun;

// control.dat holds 16-bit counts: only this many user records are checked.
inline constexpr std::int64_t kMostCheckedUsers = 32767;

void DetectNewUsers(NightlyRun& run, SaveGroup& saves);

}  // namespace quillet
