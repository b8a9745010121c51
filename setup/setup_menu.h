// QLETINIT's program-wide state, the start that makes the working files, and
// the menu that starts the two settings editors.
#pragma once

#include "common/console/console.h"
#include "common/files/run_context.h"

namespace quillet {

class ChangingLock;

struct Setup {
  Console& console;
  // The run: the editors' saves take the working-directory lock from it.
  const RunContext& context;
  // The highlighted menu entry, 1 or 2.
  int SelectedEntry = 1;

  Setup(Console& c, const RunContext& run) : console(c), context(run) {}
};

// Creates control.dat (one record of zero bytes), the five batch files and
// qlset.cfg when they are missing; changes nothing that exists.
void EnsureWorkingFiles(const ChangingLock& lock);

// The menu loop. Returns when the sysop presses Esc, with the screen cleared
// to white on black; the program then ends with exit code 0.
void SetupMenu(Setup& setup);

}  // namespace quillet
