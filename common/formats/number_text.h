// Numbers as the screens, the printer and the files write them.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

// One sign position (blank or "-") and the digits: 5 -> " 5", -12 -> "-12".
std::string NumberText(std::int64_t value);
// NumberText and one trailing blank: the form of every number shown directly.
std::string PrintedNumber(std::int64_t value);

// A single-precision value in the same form: the digits, with a decimal point
// and fraction only when the value has one (100 -> " 100", 2.5 -> " 2.5").
std::string SingleText(float value);
std::string PrintedSingle(float value);

}  // namespace quillet
