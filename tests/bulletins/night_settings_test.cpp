// The bulletin settings file as the night reads it: which line turns on
// which step, and the texts the bulletins are given.
#include "bulletins/night_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "bulletins/frame.h"
#include "tests/bulletins/bulletin_fixtures.h"

namespace quillet::testing {
namespace {

using NightSettingsTest = InTempDir;

TEST_F(NightSettingsTest, EachSwitchLineTurnsOnItsOwnStepAndNoOther) {
  struct Case {
    std::string SettingsLines::*line;
    SettingSwitch step;
  } cases[] = {
      {&SettingsLines::pack, &BulletinSettings::PackFiles},
      {&SettingsLines::newUserOn, &BulletinSettings::NewUserBulletinOn},
      {&SettingsLines::leechOn, &BulletinSettings::LeechBulletinOn},
      {&SettingsLines::bestOn, &BulletinSettings::BestUploaderOn},
      {&SettingsLines::statsOn, &BulletinSettings::SystemStatsOn},
      {&SettingsLines::aOn, &BulletinSettings::BulletinAOn},
      {&SettingsLines::bOn, &BulletinSettings::BulletinBOn},
      {&SettingsLines::trim, &BulletinSettings::TrimNewUserFile},
  };
  // Which of the eight steps the file turns on, in the order above.
  auto stepsOn = [&] {
    const BulletinSettings settings =
        ReadBulletinSettings(testing::ContextHere(), DosName("bull.cfg"));
    std::vector<bool> on;
    for (const Case& c : cases) on.push_back(SwitchOn(settings.*c.step));
    return on;
  };
  WriteFileBytes("bull.cfg", SettingsLines{}.Bytes());
  EXPECT_EQ(stepsOn(), std::vector<bool>(std::size(cases), false)) << "all off";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SettingsLines lines;
    lines.*cases[i].line = "\"  yes \"";  // quoted: the blanks stay for the switch rule
    WriteFileBytes("bull.cfg", lines.Bytes());
    std::vector<bool> expected(std::size(cases), false);
    expected[i] = true;
    EXPECT_EQ(stepsOn(), expected) << "switch " << i;
  }
}

TEST_F(NightSettingsTest, TextsAreTrimmedAndALevelThatIsNoNumberStaysUnknown) {
  SettingsLines lines;
  lines.path = "\"  C:\\BULLS  \"";  // quoted, so the blanks reach the trim
  lines.newUserHeader = "\"  New Users \"";
  lines.leechHeader = "\" Leeches \"";
  lines.bestHeader = "\"Best Uploaders  \"";
  lines.level = "abc";
  lines.aHeader = "\" nOnE \"";
  lines.bHeader = "None Today";
  WriteFileBytes("night.cfg", lines.Bytes());
  const BulletinSettings s = ReadBulletinSettings(testing::ContextHere(), DosName("NIGHT.CFG"));
  EXPECT_EQ(BulletinFileName(s, "qlnewusr.ans").text(), "C:\\BULLS\\qlnewusr.ans");
  EXPECT_EQ(NightText(s.NewUserHeader), "New Users");
  EXPECT_EQ(NightText(s.LeechHeader), "Leeches");
  EXPECT_EQ(NightText(s.BestUploaderHeader), "Best Uploaders");
  EXPECT_EQ(s.LeechExcludeLevel, std::nullopt);
  EXPECT_EQ(BulletinTitle(s.BulletinAHeader), "");
  EXPECT_EQ(BulletinTitle(s.BulletinBHeader), "None Today");
}

}  // namespace
}  // namespace quillet::testing
