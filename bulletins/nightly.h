// QLBULL's run: the start-up and the nine steps of the night, in their fixed
// order, all working on one NightlyRun.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "bulletins/stats.h"
#include "bulletins/top_ten.h"
#include "common/clock.h"
#include "common/control.h"
#include "common/settings.h"

namespace quillet {

struct NightlyRun {
  BulletinConsole& console;
  const Clock& clock;

  std::string sysopFirstName;  // QLSET.CFG line 1
  std::string dataDirectory;   // QLSET.CFG line 5
  std::string settingsName;    // the command tail
  BulletinSettings settings;   // text values trimmed, "NONE" headers emptied
  StatsRecord stats;
  ControlRecord control;       // as the new-user detection left it
  // Ranked by the leech step's pass for the best-uploader step that follows.
  std::optional<RankTable> bestUploaders;
};

// The arguments joined by blanks, leading blanks removed, upper-cased.
std::string CommandTail(int argc, const char* const* argv);

// The start-up: reads QLSET.CFG, copies the user file, reads statvbbs.dat and
// the bulletin settings named by the command tail, clears the screen.
// Throws DosError as the files fail.
NightlyRun StartNightlyRun(std::string_view commandTail, BulletinConsole& console,
                           const Clock& clock);

// The nine steps; a step switched off is skipped.
void RunNightlySequence(NightlyRun& run);

}  // namespace quillet
