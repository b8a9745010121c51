/*
 * Reads settings from environment variables, treating an empty variable like an unset one.
 */
#include "common/text/environment.h"

#include <cerrno>
#include <cstdlib>

namespace quillet {

long long EnvironmentNumber(const char* name, long long lowest, long long highest,
                            long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // reject a good number.
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || number < lowest || number > highest) return fallback;
  return number;
}

bool NoColourAsked() {
  const char* text = std::getenv("NO_COLOR");
  return text != nullptr && *text != '\0';
}

}  // namespace quillet
