// The console on a real terminal: raw mode, the alternate screen, CP437 shown
// as UTF-8, typed UTF-8 and escape sequences turned into PC keys, and the
// terminal restored on every way out.
#pragma once

#include <memory>

#include "common/console.h"

namespace quillet {

// Opens the console on the controlling terminal (standard input and output).
// Throws DosError when they are not a terminal. Destroying the console (or
// any way the program ends, signals included) restores the terminal.
std::unique_ptr<Console> OpenTerminalConsole();

// Restores the terminal now if a terminal console is open (safe to call twice).
void RestoreTerminal();

}  // namespace quillet
