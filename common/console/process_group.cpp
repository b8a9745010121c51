#include "common/console/process_group.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>

namespace quillet {

namespace {

// The longest slice of the wait.
constexpr long kSliceMs = 20;

// Read with clock_gettime, which a signal handler may call.
long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Sleep(void* /*context*/, int sliceMs) {
  const timespec slice{0, static_cast<long>(sliceMs) * 1000 * 1000};
  ::nanosleep(&slice, nullptr);
}

bool GroupLives(pid_t group) { return ::kill(-group, 0) == 0; }

// Reaps the child if it has ended. A child that is no longer ours to wait
// for counts as reaped, with status 0.
void TryReap(pid_t child, GroupEnd& end) {
  int status = 0;
  const pid_t got = ::waitpid(child, &status, WNOHANG);
  if (got == child) {
    end = {true, status};
  } else if (got < 0 && errno != EINTR) {
    end = {true, 0};
  }
}

// Waits until `done` holds or `deadline` passes; true when it held.
template <typename Done>
bool WaitUntil(long deadline, GroupWaitSlice waitSlice, void* context, Done done) {
  for (;;) {
    if (done()) return true;
    const long left = deadline - NowMs();
    if (left <= 0) return false;
    waitSlice(context, static_cast<int>(std::min(left, kSliceMs)));
  }
}

}  // namespace

GroupEnd EndProcessGroup(pid_t group, pid_t child, bool childReaped,
                         std::chrono::milliseconds grace, GroupWaitSlice waitSlice, void* context) {
  if (waitSlice == nullptr) waitSlice = Sleep;
  GroupEnd end;
  bool reaped = childReaped;
  auto childGone = [&] {
    if (!reaped) TryReap(child, end);
    reaped = reaped || end.reaped;
    return reaped;
  };
  ::kill(-group, SIGTERM);
  const bool ended = WaitUntil(NowMs() + static_cast<long>(grace.count()), waitSlice, context,
                               [&] { return childGone() && !GroupLives(group); });
  if (ended) return end;
  ::kill(-group, SIGKILL);
  WaitUntil(NowMs() + static_cast<long>(kKilledGroupWait.count()), waitSlice, context, childGone);
  return end;
}

}  // namespace quillet
