// QLBULL's run: the start-up and the nine steps of the night, in their fixed
// order, all working on one NightlyRun.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulletins/bulletin_console.h"
#include "bulletins/night_settings.h"
#include "bulletins/stats.h"
#include "bulletins/top_ten.h"
#include "common/console/clock.h"
#include "common/files/dos_error.h"
#include "common/formats/control.h"
#include "common/formats/user_copy.h"

namespace quillet {

class ChangingLock;

// What the night did, for the closing line of a nightly job's log.
struct NightSummary {
  std::int64_t newUsers = 0;
  int bulletinsWritten = 0;
  std::int64_t recordsPacked = 0;
  // Each pack's batch file and the records it dropped; empty when the
  // packs are switched off.
  std::vector<std::pair<std::string_view, std::int64_t>> packs;
  // The records the trim cut; none when it is switched off.
  std::optional<std::int64_t> trimmed;
};

struct NightlyRun {
  BulletinConsole& console;
  const Clock& clock;
  // The run whose files the night opens.
  const RunContext& context;

  std::string sysopFirstName;  // QLSET.CFG line 1
  std::string dataDirectory;   // QLSET.CFG line 5
  std::string settingsName;    // the command tail
  BulletinSettings settings;   // the command tail's file, as stored
  StatsRecord stats;
  ControlRecord control = {};  // as the new-user detection left it
  // Ranked by the leech step's pass for the best-uploader step that follows.
  std::optional<RankTable> bestUploaders = {};
  // The user-file copy failed and the night works on the copy of before.
  bool onPreviousCopy = false;
  NightSummary summary = {};
  // How the user-file copy waits when the user file changes or shrinks.
  UserCopyTiming copyTiming = {};
};

// The arguments joined by blanks, leading blanks removed, upper-cased.
std::string CommandTail(int argc, const char* const* argv);

// Before the night takes the lock: a directory without QLSET.CFG is no
// working directory, and nothing is created in it (DosError 53).
void RequireWorkingDirectory(const RunContext& context);

// The start-up, under the night's lock: reads QLSET.CFG, copies the user
// file, reads statvbbs.dat and the bulletin settings named by the command
// tail, clears the screen. A root run that stayed root first refuses a data
// or bulletin directory others can write (UntrustedDirectory); a user file
// that never holds still through its copy ends the start-up
// (UserFileKeptChanging).
// Throws DosError as the files fail, and NoUserFileCopy when the copy failed
// with no copy of before to work on. A failed copy over an earlier one is
// reported on `errors` and the night goes on (onPreviousCopy).
NightlyRun StartNightlyRun(std::string_view commandTail, BulletinConsole& console,
                           const Clock& clock, std::ostream& errors, const ChangingLock& lock,
                           const UserCopyTiming& copyTiming = {});

// The copy failed and there is no earlier copy: detecting new users on an
// empty copy would set the stored count to 0 and lose every user who joins
// before the next good night, so the night ends before it. `error` is why
// the copy failed.
struct NoUserFileCopy {
  DosError error;
};

// The nine steps, under the working-directory lock held throughout the
// night; a step switched off is skipped, and one left off by a switch that
// is neither YES nor NO says so in its place. Each step adds its saves to the
// group it is given.
void RunNightlySequence(NightlyRun& run, const ChangingLock& lock);

}  // namespace quillet
