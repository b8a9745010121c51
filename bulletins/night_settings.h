// The bulletin settings as the night uses them: read once at start-up and
// typed there, so every step reads a field instead of re-reading text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/formats/settings.h"

namespace quillet {

struct NightSettings;

// A switch left off by a value that is neither YES nor NO (nor N, nor
// empty): the sysop meant something by it, so the night says the step is
// off where it would have run.
struct UnclearSwitch {
  bool NightSettings::*step = nullptr;
  std::string value;  // as read
  bool operator==(const UnclearSwitch&) const = default;
};

// The fifteen values in file order. The switches are on only by SwitchOn's
// rule; the texts are trimmed of blanks at both ends, and a bulletin A or B
// header that reads "NONE" in any letter case is the empty title.
struct NightSettings {
  std::string BulletinPath;
  bool PackFiles = false;
  bool NewUserBulletinOn = false;
  std::string NewUserHeader;
  bool LeechBulletinOn = false;
  std::string LeechHeader;
  // nullopt: line 7 held no number. The leech step says so when it runs, so
  // a night with that bulletin off never mentions it.
  std::optional<float> LeechExcludeLevel;
  bool BestUploaderOn = false;
  std::string BestUploaderHeader;
  bool SystemStatsOn = false;
  bool BulletinAOn = false;
  std::string BulletinAHeader;
  bool BulletinBOn = false;
  std::string BulletinBHeader;
  bool TrimNewUserFile = false;
  // In file order.
  std::vector<UnclearSwitch> unclearSwitches;
  bool operator==(const NightSettings&) const = default;
};

// Reads the settings file and types it; the errors of ReadBulletinSettings.
NightSettings ReadNightSettings(const DosName& dosName);

// The line the night says for `unclear`, naming the value by its place among
// the values of the settings file `settingsName` (a comma in a value shifts
// the values away from the lines), e.g.
// NIGHTLY.CFG value 5: "TOP TEN LEECHES" is not YES: the file-leech bulletin is off
std::string UnclearSwitchNotice(std::string_view settingsName, const UnclearSwitch& unclear);

}  // namespace quillet
