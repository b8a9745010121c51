// The bulletin settings as the night reads them. The night keeps the values
// as the file stores them (BulletinSettings, which the setup editor saves);
// these are its rules for reading them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/formats/settings.h"

namespace quillet {

// One of the eight switches, each of which turns on a step of the night by
// SwitchOn's rule.
using SettingSwitch = std::string BulletinSettings::*;

// The bulletin path or a header as the night uses it: trimmed of blanks at
// both ends.
std::string NightText(std::string_view value);

// The title of bulletin A or B: the trimmed header, where one that reads
// "NONE" in any letter case is the empty title.
std::string BulletinTitle(std::string_view header);

// A switch left off by a value that is neither YES nor NO (nor N, nor
// empty): the sysop meant something by it, so the night says the step is
// off where it would have run. The line names the value by its place among
// the values of the settings file `settingsName` (a comma in a value shifts
// the values away from the lines), e.g.
// NIGHTLY.CFG value 5: "TOP TEN LEECHES" is not YES: the file-leech bulletin is off
// Nothing when the switch is on, or off by a clear value.
std::optional<std::string> UnclearSwitchNotice(std::string_view settingsName,
                                               const BulletinSettings& settings,
                                               SettingSwitch step);

}  // namespace quillet
