// What an action threw as a DOS error: the number, or the whole error when
// its message or file matters too.
#pragma once

#include <functional>
#include <optional>

#include "common/files/dos_error.h"

namespace quillet::testing {

// The error number `action` threw; 0 when it returned.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.number();
  }
  return 0;
}

// The error `action` threw; nothing when it returned.
inline std::optional<DosError> DosErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace quillet::testing
