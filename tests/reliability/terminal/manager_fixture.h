// A small BBS and working directory on which QLET does one piece of work,
// typed on its terminal, from its start-up (the user-file copy and
// control.dat) to its quit: 6 users of whom the old copy holds 5, 3 new users
// to report, and batch files holding records marked "D", one of them with a
// trailing part of a record and one missing.
#pragma once

#include <string>

#include "tests/reliability/sweep.h"

namespace quillet::reliability {

struct ManagerPaths {
  fs::path root;     // everything the manager may write, checked
  fs::path work;     // the working directory
  fs::path printer;  // the printer file, outside the root (a second run prints again)
};

ManagerPaths ManagerLayout(const fs::path& scratch);

enum class ManagerWork {
  kPack,    // Batch Utilities, Pack Files
  kMark,    // Batch Utilities, View/Edit Batch: the print queue's first record deleted
  kAppend,  // Vaded-Ede: one user added to the print queue
  kPurge,   // Printer Functions: labels of the print queue, then the purge
  // The same labels through a print command (`|cat > printer`): their marks
  // wait for the command's exit status. A failed job gets Esc at the fault
  // screen, and the purge then finds nothing new to remove.
  kPurgeCommand,
};

// The scenario of one piece of work. Every state a file passes through is
// built here from the records' bytes; the clean run must end in the state so
// built, else `problem` says what differs.
Scenario ManagerScenario(const ManagerPaths& paths, ManagerWork work, std::string& problem);

// The writing system calls each piece of work makes, each of them swept.
const std::vector<std::string>& ManagerCalls();

// On a run that ended non-zero: the handler's report after the terminal is
// restored, and for any error but a missing file or printer the general
// report's screen; or the loader's report, when the program could not start.
bool ManagerReportedError(const RunResult& r);

}  // namespace quillet::reliability
