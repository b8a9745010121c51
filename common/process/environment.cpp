/*
 * Reads settings from the process environment. Numbers pass through one strict parse that yields a
 * value, nothing, or a refusal message; EnvironmentNumber puts the fallback in place of the last
 * two.
 */
#include "common/process/environment.h"

#include <cerrno>
#include <cstdlib>

namespace quillet {

namespace {

std::string Range(const NumberSetting& setting) {
  return "from " + std::to_string(setting.lowest) + " to " + std::to_string(setting.highest);
}

}  // namespace

const char* ReadEnvironment(const char* name) { return std::getenv(name); }

NumberReading ReadEnvironmentNumber(const NumberSetting& setting) {
  const char* text = ReadEnvironment(setting.name);
  if (text == nullptr || *text == '\0') return {};
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a stale error would refuse a good
  // number. The end pointer catches text without digits and trailing characters, as in "60s".
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || number < setting.lowest ||
      number > setting.highest)
    return {std::nullopt,
            std::string(setting.name) + "=" + text + " is not a whole number " + Range(setting)};
  return {number, {}};
}

long long EnvironmentNumber(const NumberSetting& setting) {
  return ReadEnvironmentNumber(setting).value.value_or(setting.fallback);
}

bool NoColourAsked() {
  const char* text = ReadEnvironment("NO_COLOR");
  return text != nullptr && *text != '\0';
}

}  // namespace quillet
