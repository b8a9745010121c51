// The numeric settings a run takes from its environment (QUILLET_LOCK_WAIT,
// QUILLET_PRINTER_WAIT): one reading of them, so every setting accepts the
// same forms.
#pragma once

namespace quillet {

// The whole number in environment variable `name` (decimal, blanks before it
// and a sign allowed, nothing after it) when it lies from `lowest` to
// `highest`; `fallback` when the variable is unset, empty or holds anything
// else.
long long EnvironmentNumber(const char* name, long long lowest, long long highest,
                            long long fallback);

// NO_COLOR is set and not empty: output chosen automatically carries no
// colour (an explicit choice of colour still does).
bool NoColourAsked();

}  // namespace quillet
