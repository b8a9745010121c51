// The editor of QLSET.CFG, entry 1 of the setup menu.
#pragma once

#include "setup/setup_menu.h"

namespace quillet {

// Loads qlset.cfg (an empty file starts the first-time entry of every item),
// shows the review screen, changes single items, saves with "S" and leaves
// without saving with "Q". Sets EditorReturned when it ends.
void ManagerSettingsEditor(Setup& setup);

}  // namespace quillet
