// The forms of a print run: labels and post-card fronts, with their test
// patterns. Every form is a fixed number of lines; none sends a form feed.
#pragma once

#include <string>
#include <vector>

#include "common/formats/records.h"
#include "common/formats/settings.h"

namespace quillet {

// Six lines: name, address, city and state, zip, two empty lines.
std::vector<std::string> LabelLines(const BatchRecord& record);
std::vector<std::string> TestLabelLines();

// Twenty-four lines: the BBS's return address, then the user's address.
std::vector<std::string> CardFrontLines(const ManagerSettings& bbs, const BatchRecord& record);
std::vector<std::string> TestCardLines(const ManagerSettings& bbs);

}  // namespace quillet
