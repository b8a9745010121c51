// Step 8 of the night: the records marked "D" leave the five batch files.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

class BulletinConsole;
class SaveGroup;

// The generator's order: the two bulletin lists first, the new-user file last.
// Returns how many records left each file, in that order. The packed files
// are added to `group`, whose lock stays held until it is committed. With
// `newUsersKept` of 0 or more (the trim follows), the new-user file's pack
// writes only its last `newUsersKept` kept records, and `cut` gets how many
// it left out.
std::vector<std::pair<std::string_view, std::int64_t>> PackBatchFiles(
    BulletinConsole& console, SaveGroup& group, std::int64_t newUsersKept = -1,
    std::int64_t* cut = nullptr);

}  // namespace quillet
