// The console on a real terminal: raw mode, the alternate screen, CP437 shown
// as UTF-8, typed UTF-8 and escape sequences turned into PC keys, and the
// terminal restored on every way out.
#pragma once

#include <memory>
#include <stdexcept>

#include "common/console/console.h"

namespace quillet {

// Standard input or output is not a terminal, or the terminal refused the
// raw mode the console needs. what() is the message after "program: ".
class NotATerminal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens the console on the controlling terminal (standard input and output).
// Throws NotATerminal when they are not a terminal, when TERM is unset, empty
// or "dumb", or when the locale is not UTF-8 and QUILLET_CHARSET is unset;
// BadCharsetSetting (charset.h) for a QUILLET_CHARSET it does not know; all
// before anything is written to either. Destroying the console (or
// any way the program ends, signals included) restores the terminal.
std::unique_ptr<Console> OpenTerminalConsole();

}  // namespace quillet
