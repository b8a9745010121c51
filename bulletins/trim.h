// Step 9 of the night: the new-user file keeps only its ten most recent records.
#pragma once

namespace quillet {

class BulletinConsole;
class SaveGroup;

// The last ten records (fewer when the file is shorter) stay, in their
// order, numbered from 1. The kept records replace the file in one rename,
// so an interrupted trim leaves the old file whole. With a `group`, the save
// is added to it, and a pack of the file pending there is trimmed before it
// is ever renamed: the file goes from its old records to the trimmed ones in
// one save.
void TrimNewUserFile(BulletinConsole& console, SaveGroup* group = nullptr);

}  // namespace quillet
