// The Quill Vaded-Ede: search the user-file copy and act on each user found.
#pragma once

#include <string_view>

#include "common/formats/records.h"
#include "manager/manager.h"

namespace quillet {

// Asks for a search text, then stops at every user of qletdata.dat whose
// name or handle holds it, or whose user number is it; returns to the menu.
void RolloDex(Manager& manager);

// The stop rule: `search` already folded to upper case.
bool RolloDexMatches(const BbsUserRecord& user, const BatchRecord& batch, std::string_view search);

}  // namespace quillet
