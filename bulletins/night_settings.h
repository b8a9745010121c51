// The bulletin settings as the night uses them: read once at start-up and
// typed there, so every step reads a field instead of re-reading text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/formats/settings.h"

namespace quillet {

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
  bool operator==(const NightSettings&) const = default;
};

// Reads the settings file and types it; the errors of ReadBulletinSettings.
NightSettings ReadNightSettings(std::string_view dosName);

}  // namespace quillet
