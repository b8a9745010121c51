// The editor of a bulletin settings file, entry 2 of the setup menu.
#pragma once

#include "setup/entry_screen.h"
#include "setup/setup_menu.h"

namespace quillet {

// Asks for the file name and creates the file when it is missing; an empty
// file starts the first-time entry, a filled one is loaded. Then the review
// screen, changes of single items, "S" to save and "Q" to leave without
// saving; says which of the two ended it.
EditorEnd BulletinSettingsEditor(Setup& setup);

}  // namespace quillet
