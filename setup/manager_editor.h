// The editor of QLSET.CFG, entry 1 of the setup menu.
#pragma once

#include "setup/entry_screen.h"
#include "setup/setup_menu.h"

namespace quillet {

// Loads qlset.cfg (an empty file starts the first-time entry of every item),
// shows the review screen, changes single items, saves with "S" and leaves
// without saving with "Q", and says which of the two ended it.
EditorEnd ManagerSettingsEditor(Setup& setup);

}  // namespace quillet
