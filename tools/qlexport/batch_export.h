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

// How the CSV's values are written: as stored, for a label program or a
// mail merge, or for a spreadsheet, where a value that starts with "=",
// "+", "-", "@", a tab or a carriage return gets a "'" before it so that no
// caller's text is taken for a formula.
enum class CsvCells { kAsStored, kForSpreadsheet };

// The header line naming every field of the batch record in record order,
// then one line per record.
std::string BatchCsv(const std::vector<BatchRecord>& records, CsvCells cells = CsvCells::kAsStored);

// The FN of a card whose record holds no name, no handle and no user number.
inline constexpr std::string_view kNoNameContact = "Unnamed user";

// One card per record: FN the name (else the handle, else "User" and the
// user number, else kNoNameContact), N, NICKNAME the handle, the phones,
// ADR, NOTE the security level, and a UID made from the user number and
// the handle, the same on every export.
std::string BatchVcards(const std::vector<BatchRecord>& records);

}  // namespace quillet
