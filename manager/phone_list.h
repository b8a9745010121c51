// The printed phone book: a paged list, one line per record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/formats/records.h"

namespace quillet {

enum class PhoneColumn { kHandle, kName };

// The page title line: the title centred in 79 columns (halves to the even
// count of blanks), then the page number as NumberText.
std::string PhoneListTitle(std::string_view bbsName, std::string_view date, std::int64_t page);

// One record's line of the list.
std::string PhoneListLine(const BatchRecord& record, PhoneColumn column);

}  // namespace quillet
