// Step 9 of the night: the new-user file keeps only its ten most recent records.
#pragma once

#include <cstdint>

namespace quillet {

class BulletinConsole;
class SaveGroup;

// The last ten records (fewer when the file is shorter) stay, in their
// order, numbered from 1. The kept records replace the file in one rename
// made with `group`, so an interrupted trim leaves the old file whole. A save
// of the file already pending there (the pack's) is what is trimmed, and the
// trimmed records take its place: the file goes from its old records to the
// trimmed ones in one save. Returns the whole records cut.
inline constexpr std::int64_t kNewUsersKept = 10;
std::int64_t TrimNewUserFile(BulletinConsole& console, SaveGroup& group);

}  // namespace quillet
