// The one error handler, the exit codes of its paths that end the program,
// and the guard that routes the failures of a piece of work to it.
#pragma once

#include <functional>

#include "common/files/dos_error.h"
#include "manager/manager.h"

namespace quillet {

// Exit codes: only QuitManager ends with 0.
inline constexpr int kExitQuit = 0;
inline constexpr int kExitGeneralError = 1;
inline constexpr int kExitMissingFile = 2;
inline constexpr int kExitNoPrinter = 3;

// The one error handler: shows the screen of the error's path. Printer faults
// (25, 27, 57) wait for a key and return, so the caller repeats the failed
// print step, or throw PrintRunAbandoned when that key is Esc; every other
// path throws ManagerExit or BackToMainMenu.
void ManagerErrorHandler(Manager& manager, const DosError& error);

// True for the printer's faults the sysop can fix and retry (25, 27, 57 of
// the printer device); a file's 57 is none.
bool IsPrinterFault(const DosError& error);

// Runs `work`; a DosError it raises goes to the handler. Returns normally when
// the work ends or when the handler's problem report sends the sysop back to
// the main menu. A printer fault that got past PrintText takes the general
// report, which ends the program. ManagerExit passes through.
void RunHandled(Manager& manager, const std::function<void()>& work);

}  // namespace quillet
