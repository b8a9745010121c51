// Step 8 of the night: the records marked "D" leave the five batch files.
#pragma once

namespace quillet {

class BulletinConsole;

// The generator's order: the two bulletin lists first, the new-user file last.
void PackBatchFiles(BulletinConsole& console);

}  // namespace quillet
