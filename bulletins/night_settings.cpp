#include "bulletins/night_settings.h"

#include "common/text/text.h"

namespace quillet {

namespace {

// The eight switches: their place among the file's fifteen values, the
// field they are read into, the step they turn on, and what the night does
// without that step.
struct Switch {
  int valueNumber;
  std::string BulletinSettings::*stored;
  bool NightSettings::*step;
  std::string_view off;
};

// clang-format off
constexpr Switch kSwitches[] = {
    { 2, &BulletinSettings::PackFiles,         &NightSettings::PackFiles,         "the batch files are not packed"},
    { 3, &BulletinSettings::NewUserBulletinOn, &NightSettings::NewUserBulletinOn, "the new-user bulletin is off"},
    { 5, &BulletinSettings::LeechBulletinOn,   &NightSettings::LeechBulletinOn,   "the file-leech bulletin is off"},
    { 8, &BulletinSettings::BestUploaderOn,    &NightSettings::BestUploaderOn,    "the best-uploader bulletin is off"},
    {10, &BulletinSettings::SystemStatsOn,     &NightSettings::SystemStatsOn,     "the system statistics bulletin is off"},
    {11, &BulletinSettings::BulletinAOn,       &NightSettings::BulletinAOn,       "user-defined bulletin A is off"},
    {13, &BulletinSettings::BulletinBOn,       &NightSettings::BulletinBOn,       "user-defined bulletin B is off"},
    {15, &BulletinSettings::TrimNewUserFile,   &NightSettings::TrimNewUserFile,   "the new-user file is not trimmed"},
};
// clang-format on

std::string Text(std::string_view value) { return std::string(TrimBlanks(value)); }

// Bulletins A and B: "NONE" stands for no title.
std::string Title(std::string_view header) {
  std::string title = Text(header);
  if (UpperCase(title) == "NONE") title.clear();
  return title;
}

// The editor writes YES, NO, N or nothing; anything else was typed as an
// answer of its own, and reads as off all the same.
bool Unclear(std::string_view value) {
  const std::string word = UpperCase(TrimBlanks(value));
  return !(word.empty() || word == "YES" || word == "NO" || word == "N");
}

NightSettings TypedNightSettings(const BulletinSettings& s) {
  NightSettings night;
  night.BulletinPath = Text(s.BulletinPath);
  night.NewUserHeader = Text(s.NewUserHeader);
  night.LeechHeader = Text(s.LeechHeader);
  night.LeechExcludeLevel = s.LeechExcludeLevel;
  night.BestUploaderHeader = Text(s.BestUploaderHeader);
  night.BulletinAHeader = Title(s.BulletinAHeader);
  night.BulletinBHeader = Title(s.BulletinBHeader);
  for (const Switch& sw : kSwitches) {
    const std::string& value = s.*sw.stored;
    night.*sw.step = SwitchOn(value);
    if (Unclear(value)) night.unclearSwitches.push_back({sw.step, value});
  }
  return night;
}

}  // namespace

NightSettings ReadNightSettings(const DosName& dosName) {
  return TypedNightSettings(ReadBulletinSettings(dosName));
}

std::string UnclearSwitchNotice(std::string_view settingsName, const UnclearSwitch& unclear) {
  for (const Switch& sw : kSwitches)
    if (sw.step == unclear.step)
      return std::string(settingsName) + " value " + std::to_string(sw.valueNumber) + ": \"" +
             unclear.value + "\" is not YES: " + std::string(sw.off);
  return {};
}

}  // namespace quillet
