// The Vaded-Ede's "B" action: the user on screen into one of four batch files.
#pragma once

#include "manager/manager.h"

namespace quillet {

// Asks for the file by key and appends the current batch record to it,
// unless a record with the same handle is there already.
void AddToBatch(Manager& manager);

}  // namespace quillet
