// QLET from its start to its end: the start-up sequence, the title box and
// new-user notice, the main menu with its three submenus, and the quit.
#pragma once

#include "manager/manager.h"

namespace quillet {

// The program's entry: settings, the user-file copy, the control record, the
// title box and notice, then the main menu. Never returns: the program ends
// by ManagerExit (QuitManager or a fatal path of the error handler).
[[noreturn]] void StartManager(Manager& manager);

// Sets 15/0, clears the screen and draws the start-up box.
void TitleBox(Manager& manager);
// The count of new users (or the no-new-users line), the count cleared in
// control.dat, and the three-second pause.
void NewUserNotice(Manager& manager);

// Loops until the sysop quits; every piece of work returns to a freshly drawn
// main menu, and its failures go through the error handler.
[[noreturn]] void MainMenu(Manager& manager);
void PrinterMenu(Manager& manager);
void QuilldeskMenu(Manager& manager);
void BatchMenu(Manager& manager);
// The batch utilities' panel alone, without its prompt (view/edit draws it
// again as it leaves).
void DrawBatchMenuPanel(Manager& manager);

// Clears the screen in 0/0 and ends the program with exit code 0.
[[noreturn]] void QuitManager(Manager& manager);

}  // namespace quillet
