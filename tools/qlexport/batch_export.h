// A batch file's records as the office and contacts programs of today read
// them: CSV (RFC 4180) or vCard 4.0 (RFC 6350), UTF-8 with CR LF line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/formats/records.h"

namespace quillet {

// A field's value as the forms print it: control bytes blanked, the blanks
// at both ends dropped, still CP437.
std::string ExportedValue(std::string_view stored);

// The header line naming every field of the batch record in record order,
// then one line per record.
std::string BatchCsv(const std::vector<BatchRecord>& records);

// One card per record.
std::string BatchVcards(const std::vector<BatchRecord>& records);

}  // namespace quillet
