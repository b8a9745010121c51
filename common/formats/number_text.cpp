#include "common/formats/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quillet {

std::string NumberText(std::int64_t value) {
  // The magnitude as unsigned, so the most negative value has one too.
  auto magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                             : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  return (value < 0 ? "-" : " ") + digits;
}

std::string PrintedNumber(std::int64_t value) { return NumberText(value) + " "; }

std::string SingleText(float value) {
  // Seven significant digits, as a single-precision value prints.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(std::fabs(value)));
  std::string digits = buf;
  // A fraction prints without its leading zero (".5"), an exponent with "E".
  if (digits.size() > 2 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  for (char& c : digits)
    if (c == 'e') c = 'E';
  return (value < 0 ? "-" : " ") + digits;
}

std::string PrintedSingle(float value) { return SingleText(value) + " "; }

}  // namespace quillet
