// Step 9 of the night: the new-user file keeps only its ten most recent records.
#pragma once

namespace quillet {

class BulletinConsole;

// The last ten records (fewer when the file is shorter) stay, in their
// order, numbered from 1. The kept records replace the file in one rename,
// so an interrupted trim leaves the old file whole.
void TrimNewUserFile(BulletinConsole& console);

}  // namespace quillet
