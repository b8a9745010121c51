// What a run takes from its environment. Every variable a program reads is
// read through ReadEnvironment, and stands in the help table of each program
// that reads it (the end-to-end tests record the reads and hold them to the
// tables); the numeric settings (QUILLET_LOCK_WAIT, QUILLET_PRINTER_WAIT)
// have one reading, so every setting accepts the same forms.
#pragma once

#include <optional>
#include <string>

namespace quillet {

// The variable's value; nullptr when it is unset.
const char* ReadEnvironment(const char* name);

// One numeric setting: its variable, its range and its value when unset.
struct NumberSetting {
  const char* name;
  long long lowest;
  long long highest;
  long long fallback;
};

// The seconds a wait setting may ask for: a day, which the clock's
// arithmetic in milliseconds holds many times over.
inline constexpr long long kLongestWaitSeconds = 86400;

// The whole number in the setting's variable (decimal, blanks before it and
// a sign allowed, nothing after it) when it lies in the setting's range;
// nothing when the variable is unset or empty; the message that refuses it
// otherwise ("QUILLET_LOCK_WAIT=abc is not a whole number from 0 to 86400").
struct NumberReading {
  std::optional<long long> value;
  std::string refusal;
};
NumberReading ReadEnvironmentNumber(const NumberSetting& setting);

// The setting's value; its fallback when unset, empty or refused. A program
// refuses a bad value at its start-up, before it gets here.
long long EnvironmentNumber(const NumberSetting& setting);

// NO_COLOR is set and not empty: output chosen automatically carries no
// colour (an explicit choice of colour still does).
bool NoColourAsked();

}  // namespace quillet
