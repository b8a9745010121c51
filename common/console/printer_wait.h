// How the printers wait: never longer than their bound without progress, and
// in short slices, so that a print command's error output keeps draining
// while it is waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace quillet {

using PrinterClock = std::chrono::steady_clock;

// The longest sleep of a printer's wait.
inline constexpr std::chrono::milliseconds kPrinterWaitSlice{20};

void SleepFor(std::chrono::milliseconds span);

// A poll time-out: what is left until `until`, at most one slice, never below 0.
int WaitSliceUntil(PrinterClock::time_point until);

// How a bounded write ended: all written, nothing taken for a whole bound
// (`stalled`), or a write that failed with `error` (an errno).
struct BoundedWriteEnd {
  bool stalled = false;
  int error = 0;
};

// Writes `rest` to `fd` through `writeOnce` (one write or send of what it is
// given, returning what that call returns), waiting for `fd` to take more
// whenever it takes nothing, but never `bound` without progress. `rest`
// keeps what was not written.
BoundedWriteEnd WriteWithinBound(int fd, std::string_view& rest, std::chrono::milliseconds bound,
                                 const std::function<ssize_t(std::string_view)>& writeOnce);

}  // namespace quillet
