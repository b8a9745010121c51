/*
 * Formats the current time in the local time zone as ten characters, which fit the buffer with
 * their terminator.
 */
#include "common/console/clock.h"

#include <ctime>

namespace quillet {

std::string SystemClock::DateText() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  const std::size_t length = std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return std::string(text, length);
}

}  // namespace quillet
