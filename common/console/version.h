// The version every program reports with --version, set once in the top CMakeLists.
#pragma once

#include <string_view>

namespace quillet {

inline constexpr std::string_view kVersion = QUILLET_VERSION;

}  // namespace quillet
