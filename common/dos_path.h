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

// "QUILLET_DRIVE_C" for a name starting "C:" or "c:"; empty for a name on no drive.
std::string DriveVariable(std::string_view dosName);

// The hint that goes with error `number` about `dosName`: "set
// QUILLET_DRIVE_C to the directory that stands for drive C:" when it is
// "Path not found" on drive C: and that variable is unset or empty, since
// then the path was never looked for; otherwise empty.
std::string UnmappedDriveHint(int number, std::string_view dosName);

bool DosFileExists(std::string_view dosName);
// Removes the file; error 53 when it does not exist.
void DeleteDosFile(std::string_view dosName);
// Creates an empty file when there is none; an existing file is not changed.
void TouchDosFile(std::string_view dosName);

}  // namespace quillet
