/*
 * Writes to a slow descriptor by trying, then polling for at most a slice, until nothing is left,
 * a write fails or the deadline passes. Each write that takes bytes moves the deadline on.
 */
#include "common/console/printer_wait.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>

namespace quillet {

using std::chrono::milliseconds;

void SleepFor(milliseconds span) { ::poll(nullptr, 0, static_cast<int>(span.count())); }

int WaitSliceUntil(PrinterClock::time_point until) {
  const auto left = std::chrono::duration_cast<milliseconds>(until - PrinterClock::now());
  // With 500 ms left this gives 20, with 7 ms 7, and past the deadline 0, since poll would take a
  // negative time-out as endless.
  return static_cast<int>(std::clamp(left, milliseconds{0}, kPrinterWaitSlice).count());
}

BoundedWriteEnd WriteWithinBound(int fd, std::string_view& rest, milliseconds bound,
                                 const std::function<ssize_t(std::string_view)>& writeOnce) {
  auto deadline = PrinterClock::now() + bound;
  bool spuriousReady = false;
  while (!rest.empty()) {
    const ssize_t written = writeOnce(rest);
    if (written > 0) {
      rest.remove_prefix(static_cast<std::size_t>(written));
      deadline = PrinterClock::now() + bound;
      spuriousReady = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {.error = errno};
    // Checked only after a write took nothing, so even a bound of 0 gets one try.
    if (PrinterClock::now() >= deadline) return {.stalled = true};
    // A parallel port answers poll with "writable" even while busy.
    if (spuriousReady) SleepFor(kPrinterWaitSlice);
    pollfd out{fd, POLLOUT, 0};
    spuriousReady = ::poll(&out, 1, WaitSliceUntil(deadline)) > 0;
  }
  return {};
}

}  // namespace quillet
