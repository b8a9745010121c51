// The one way a process group of this program's is ended: TERM, a bounded
// wait for it to go, KILL, and its leader (or the child that stands for it)
// reaped. The print command's runs go this way on every path, the
// terminal's way out on a signal and the supervisor's on this program's
// death included.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace quillet {

// How long a group is waited for after KILL before its leader is left to
// be reaped by whoever inherits it.
inline constexpr std::chrono::milliseconds kKilledGroupWait{60000};

// What became of the group's leader.
struct GroupEnd {
  bool reaped = false;  // this call reaped it, or it was not ours to wait for
  int status = 0;       // its wait status when this call reaped it; 0 when not ours
};

// One slice of the wait, at most `sliceMs` long; `context` is the caller's.
// A null one sleeps the slice.
using GroupWaitSlice = void (*)(void* context, int sliceMs);

// TERM to process group `group`, up to `grace` for `child` (a child of this
// program that ends when the group's leader does) to be reaped and the whole
// group to go, then KILL to what is left and the child reaped, within
// kKilledGroupWait. `childReaped`: its status is known already, only the
// group is ended. Async-signal-safe when `waitSlice` is.
GroupEnd EndProcessGroup(pid_t group, pid_t child, bool childReaped,
                         std::chrono::milliseconds grace, GroupWaitSlice waitSlice = nullptr,
                         void* context = nullptr);

// The same for a group whose leader is the child.
inline GroupEnd EndProcessGroup(pid_t leader, bool leaderReaped, std::chrono::milliseconds grace,
                                GroupWaitSlice waitSlice = nullptr, void* context = nullptr) {
  return EndProcessGroup(leader, leader, leaderReaped, grace, waitSlice, context);
}

}  // namespace quillet
