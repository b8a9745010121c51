// The work the manager's menus start. Each runs on the manager's state and
// returns to the menu that started it.
#pragma once

#include "manager/manager.h"

namespace quillet {

// Batch utilities.
void BatchViewEdit(Manager& manager);
void BatchDeletion(Manager& manager);
void BatchDefinition(Manager& manager);
void PhoneBookViewer(Manager& manager);
// The manager's pack of the five batch files, with its texts and pauses.
void PackBatchFiles(Manager& manager);

// Printing.
void PhoneListPrint(Manager& manager);
void FormPrinting(Manager& manager);

}  // namespace quillet
