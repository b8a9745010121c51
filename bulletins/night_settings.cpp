#include "bulletins/night_settings.h"

#include "common/text/text.h"

namespace quillet {

namespace {

std::string Text(std::string_view value) { return std::string(TrimBlanks(value)); }

// Bulletins A and B: "NONE" stands for no title.
std::string Title(std::string_view header) {
  std::string title = Text(header);
  if (UpperCase(title) == "NONE") title.clear();
  return title;
}

NightSettings TypedNightSettings(const BulletinSettings& s) {
  NightSettings night;
  night.BulletinPath = Text(s.BulletinPath);
  night.PackFiles = SwitchOn(s.PackFiles);
  night.NewUserBulletinOn = SwitchOn(s.NewUserBulletinOn);
  night.NewUserHeader = Text(s.NewUserHeader);
  night.LeechBulletinOn = SwitchOn(s.LeechBulletinOn);
  night.LeechHeader = Text(s.LeechHeader);
  night.LeechExcludeLevel = s.LeechExcludeLevel;
  night.BestUploaderOn = SwitchOn(s.BestUploaderOn);
  night.BestUploaderHeader = Text(s.BestUploaderHeader);
  night.SystemStatsOn = SwitchOn(s.SystemStatsOn);
  night.BulletinAOn = SwitchOn(s.BulletinAOn);
  night.BulletinAHeader = Title(s.BulletinAHeader);
  night.BulletinBOn = SwitchOn(s.BulletinBOn);
  night.BulletinBHeader = Title(s.BulletinBHeader);
  night.TrimNewUserFile = SwitchOn(s.TrimNewUserFile);
  return night;
}

}  // namespace

NightSettings ReadNightSettings(std::string_view dosName) {
  return TypedNightSettings(ReadBulletinSettings(dosName));
}

}  // namespace quillet
