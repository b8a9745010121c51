// Waiting for what a test can see (a file's content, a child's state)
// rather than for a fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillet::testing {

// True once `condition` holds, false when `bound` passes first. It is asked
// again every few milliseconds.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quillet::testing
