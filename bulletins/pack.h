// Step 8 of the night: the records marked "D" leave the five batch files.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

class BulletinConsole;
class SaveGroup;

// What the night's pack did.
struct NightPack {
  // Each batch file and the records that left it, in the order packed.
  std::vector<std::pair<std::string_view, std::int64_t>> files;
  // The new-user file's kept records its pack left out for the trim.
  std::int64_t newUsersCut = 0;
};

// The generator's order: the two bulletin lists first, the new-user file last.
// The packed files are added to `group`, whose lock stays held until it is
// committed. With `newUsersKept` of 0 or more (the trim follows), the
// new-user file's pack writes only its last `newUsersKept` kept records.
NightPack PackBatchFiles(BulletinConsole& console, SaveGroup& group,
                         std::int64_t newUsersKept = -1);

}  // namespace quillet
