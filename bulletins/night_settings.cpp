#include "bulletins/night_settings.h"

#include "common/text/text.h"

namespace quillet {

namespace {

// The eight switches: their place among the file's fifteen values, the
// value that turns their step on, and what the night does without that step.
struct Switch {
  int valueNumber;
  SettingSwitch step;
  std::string_view off;
};

// clang-format off
constexpr Switch kSwitches[] = {
    { 2, &BulletinSettings::PackFiles,         "the batch files are not packed"},
    { 3, &BulletinSettings::NewUserBulletinOn, "the new-user bulletin is off"},
    { 5, &BulletinSettings::LeechBulletinOn,   "the file-leech bulletin is off"},
    { 8, &BulletinSettings::BestUploaderOn,    "the best-uploader bulletin is off"},
    {10, &BulletinSettings::SystemStatsOn,     "the system statistics bulletin is off"},
    {11, &BulletinSettings::BulletinAOn,       "user-defined bulletin A is off"},
    {13, &BulletinSettings::BulletinBOn,       "user-defined bulletin B is off"},
    {15, &BulletinSettings::TrimNewUserFile,   "the new-user file is not trimmed"},
};
// clang-format on

// The editor writes YES, NO, N or nothing; anything else was typed as an
// answer of its own, and reads as off all the same.
bool Unclear(std::string_view value) {
  const std::string word = UpperCase(TrimBlanks(value));
  return !(word.empty() || word == "YES" || word == "NO" || word == "N");
}

}  // namespace

std::string NightText(std::string_view value) { return std::string(TrimBlanks(value)); }

std::string BulletinTitle(std::string_view header) {
  std::string title = NightText(header);
  if (UpperCase(title) == "NONE") title.clear();
  return title;
}

std::optional<std::string> UnclearSwitchNotice(std::string_view settingsName,
                                               const BulletinSettings& settings,
                                               SettingSwitch step) {
  const std::string& value = settings.*step;
  if (!Unclear(value)) return std::nullopt;
  for (const Switch& sw : kSwitches)
    if (sw.step == step)
      return std::string(settingsName) + " value " + std::to_string(sw.valueNumber) + ": \"" +
             value + "\" is not YES: " + std::string(sw.off);
  return std::nullopt;
}

}  // namespace quillet
