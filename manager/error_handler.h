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

// True for the printer's faults the sysop can fix and retry (25, 27, 57 of
// the printer device); a file's 57 is none.
bool IsPrinterFault(const DosError& error);

// Runs `work`; a DosError it raises goes to the handler. Returns normally when
// the work ends or when the handler's problem report sends the sysop back to
// the main menu. A printer fault that got past PrintText takes the general
// report, which ends the program. ManagerExit passes through.
void RunHandled(Manager& manager, const std::function<void()>& work);

}  // namespace quillet
