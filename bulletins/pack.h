// Step 8 of the night: the records marked "D" leave the five batch files.
#pragma once

#include <cstdint>

namespace quillet {

class BulletinConsole;

// The generator's order: the two bulletin lists first, the new-user file last.
// Returns how many records left the files.
std::int64_t PackBatchFiles(BulletinConsole& console);

}  // namespace quillet
