// QLET's program-wide state and the ways its error handler leaves the work
// that failed. Each screen is a free function taking a Manager&.
#pragma once

#include <cstdint>
#include <string>

#include "common/console/clock.h"
#include "common/console/console.h"
#include "common/console/printer.h"
#include "common/files/run_context.h"
#include "common/formats/control.h"
#include "common/formats/records.h"
#include "common/formats/settings.h"

namespace quillet {

// The values of PurgePending, which the system writes "Y", "N" and "". The
// flag is neither shown nor stored, so the texts appear nowhere else.
enum class PurgeFlag {
  kEmpty,  // "": as QLET starts, and after a pack
  kYes,    // "Y": records were marked, the purge question is due
  kNo,     // "N": the chosen batch file was empty
};

struct Manager {
  Console& console;
  Printer& printer;
  Clock& clock;
  // The run: the screens take the working-directory lock from it.
  const RunContext& context;

  ManagerSettings settings;
  ControlRecord control;

  BbsUserRecord currentUser;           // the user the Vaded-Ede shows
  std::int32_t currentUserNumber = 0;  // its record number in qletdata.dat
  BatchRecord currentBatch;            // the batch record being worked on

  // The names the error handler shows when a file cannot be found.
  std::string CurrentBatchFile;
  std::string CurrentTemplateFile;
  // Whether form printing ends with the purge question.
  PurgeFlag PurgePending = PurgeFlag::kEmpty;

  Manager(Console& c, Printer& p, Clock& k, const RunContext& run)
      : console(c), printer(p), clock(k), context(run) {}
};

// Thrown by the handler's paths that end the program; main() catches it,
// restores the terminal and exits with `code`.
struct ManagerExit {
  int code;
  // What main() prints after the terminal is restored, so the reason is not
  // lost with the screen; empty on the quit path.
  std::string report = {};
};

// Thrown by the handler's problem report: the main menu catches it and is
// drawn afresh; the work that failed is abandoned.
struct BackToMainMenu {};

// Thrown when the sysop gives up at a printer fault (Esc): the job is
// dropped, nothing more is sent, and the print run goes to its end as after
// the abort key.
struct PrintRunAbandoned {};

}  // namespace quillet
