// The bulletin settings file as the night reads it: which line turns on
// which step, and the texts the bulletins are given.
#include "bulletins/night_settings.h"

#include <gtest/gtest.h>

#include "tests/bulletins/bulletin_fixtures.h"

namespace quillet::testing {
namespace {

using NightSettingsTest = InTempDir;

// What the fixture's file holds, with every switch off.
NightSettings FixtureNight() {
  NightSettings n;
  n.BulletinPath = "bull";
  n.NewUserHeader = "New Users";
  n.LeechHeader = "Leeches";
  n.LeechExcludeLevel = 100;
  n.BestUploaderHeader = "Best Uploaders";
  n.BulletinAHeader = "List A";
  n.BulletinBHeader = "List B";
  return n;
}

TEST_F(NightSettingsTest, EachSwitchLineTurnsOnItsOwnStepAndNoOther) {
  struct Case {
    std::string SettingsLines::*line;
    bool NightSettings::*step;
  } cases[] = {
      {&SettingsLines::pack, &NightSettings::PackFiles},
      {&SettingsLines::newUserOn, &NightSettings::NewUserBulletinOn},
      {&SettingsLines::leechOn, &NightSettings::LeechBulletinOn},
      {&SettingsLines::bestOn, &NightSettings::BestUploaderOn},
      {&SettingsLines::statsOn, &NightSettings::SystemStatsOn},
      {&SettingsLines::aOn, &NightSettings::BulletinAOn},
      {&SettingsLines::bOn, &NightSettings::BulletinBOn},
      {&SettingsLines::trim, &NightSettings::TrimNewUserFile},
  };
  WriteFileBytes("bull.cfg", SettingsLines{}.Bytes());
  EXPECT_EQ(ReadNightSettings(DosName("bull.cfg")), FixtureNight()) << "all off";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SettingsLines lines;
    lines.*cases[i].line = "\"  yes \"";  // quoted: the blanks stay for the switch rule
    WriteFileBytes("bull.cfg", lines.Bytes());
    NightSettings expected = FixtureNight();
    expected.*cases[i].step = true;
    EXPECT_EQ(ReadNightSettings(DosName("bull.cfg")), expected) << "switch " << i;
  }
}

TEST_F(NightSettingsTest, TextsAreTrimmedAndALevelThatIsNoNumberStaysUnknown) {
  SettingsLines lines;
  lines.path = "\"  C:\\BULLS  \"";  // quoted, so the blanks reach the trim
  lines.newUserHeader = "\"  New Users \"";
  lines.level = "abc";
  lines.aHeader = "\" nOnE \"";
  lines.bHeader = "None Today";
  WriteFileBytes("night.cfg", lines.Bytes());
  NightSettings expected = FixtureNight();
  expected.BulletinPath = "C:\\BULLS";
  expected.LeechExcludeLevel = std::nullopt;
  expected.BulletinAHeader = "";
  expected.BulletinBHeader = "None Today";
  EXPECT_EQ(ReadNightSettings(DosName("NIGHT.CFG")), expected);
}

}  // namespace
}  // namespace quillet::testing
