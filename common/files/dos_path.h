// DOS file names on a POSIX file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillet {

// A DOS name as a path on this system. "\" and "/" both separate directories;
// each component is matched without regard to letter case against what
// exists; a component that does not exist keeps its spelling (so a new file is
// created under the name as spelled). "X:" at the start maps to the directory
// in the environment variable QUILLET_DRIVE_X; unset, that is error 76.
// A name that cannot be a file name (empty, or holding a NUL byte) is error 64.
std::filesystem::path ResolveDosPath(std::string_view dosName);

}  // namespace quillet
