// The exit codes of the error handler's paths that end the program, and the
// guard that routes the failures of a piece of work to the handler.
#pragma once

#include <functional>

#include "manager/manager.h"

namespace quillet {

// Exit codes: only QuitManager ends with 0.
inline constexpr int kExitQuit = 0;
inline constexpr int kExitGeneralError = 1;
inline constexpr int kExitMissingFile = 2;
inline constexpr int kExitNoPrinter = 3;

// True for the printer faults the sysop can fix and retry (25, 27, 57).
bool IsPrinterFault(int errorNumber);

// Runs `work`; a DosError it raises goes to the handler. Returns normally when
// the work ends, when the handler's problem report sends the sysop back to
// the main menu, or when a printer fault raised outside PrintText has been
// acknowledged (the work is then abandoned). ManagerExit passes through.
void RunHandled(Manager& manager, const std::function<void()>& work);

}  // namespace quillet
