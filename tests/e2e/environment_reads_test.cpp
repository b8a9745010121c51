// Each program reads exactly the environment variables its help shows: the
// program run over its main paths, its reads recorded by a preloaded library
// (getenv_log.cpp), against the Environment of its --help (made from the
// program's table, which its manual page is checked against too). An entry
// "not followed" is shown so that the sysop knows, and must not be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/formats/settings.h"
#include "tests/e2e/fixture.h"

namespace quillet::e2e {
namespace {

using quillet::testing::RunCaptured;

// The locale the C library loads for setlocale(..., "") is read from these.
constexpr char kLocaleEntry[] = "LC_ALL, LC_CTYPE, LANG";

// The variables the Environment of `program --help` shows, less those it
// says are not followed.
std::set<std::string> FollowedInHelp(const std::string& program) {
  std::istringstream help(RunCaptured(ProgramPath(program) + " --help").out);
  std::vector<std::pair<std::string, std::string>> entries;  // name, first line of its text
  bool inside = false;
  for (std::string line; std::getline(help, line);) {
    if (line == "Environment:") {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside && line.size() > 2 && line[2] != ' ') {
      // A name of more than 20 columns stands alone, its text below it.
      const bool alone = line.size() <= 23 || line[22] != ' ';
      std::string name = alone ? line.substr(2) : line.substr(2, 21);
      name.erase(name.find_last_not_of(' ') + 1);
      entries.emplace_back(name, alone ? "" : line.substr(23));
    } else if (inside && !entries.empty() && entries.back().second.empty()) {
      entries.back().second = line.substr(line.find_first_not_of(' '));
    }
  }
  std::set<std::string> followed;
  for (const auto& [name, text] : entries)
    if (!text.starts_with("not followed")) followed.insert(name);
  return followed;
}

class EnvironmentReadsTest : public E2eBoardTest {
 protected:
  EnvironmentReadsTest() {
    WriteFileBytes(work_ / "QLSET.CFG", kBoardSettings);
    BulletinSettings night;
    night.BulletinPath = "C:\\BULL";
    night.PackFiles = "YES";
    night.NewUserBulletinOn = "YES";
    night.NewUserHeader = "New";
    night.LeechBulletinOn = "NO";
    night.LeechExcludeLevel = 255;
    night.BestUploaderOn = "NO";
    night.SystemStatsOn = "YES";
    night.BulletinAOn = "NO";
    night.BulletinBOn = "NO";
    night.TrimNewUserFile = "YES";
    WriteFileBytes(work_ / "NIGHTLY.CFG", EncodeBulletinSettings(night));
    fs::create_directories(dir_.path() / "BULL");
    fs::create_directories(dir_.path() / "preview");
    WriteFileBytes(dir_.path() / "page.ans", "\x1b[1;31mRED\r\n");
  }

  // What the program's runs have read, as its help names them.
  std::set<std::string> Read(const std::string& program) const {
    std::set<std::string> names;
    std::istringstream log(ReadFileBytes(log_));
    for (std::string who, name; log >> who >> name;) {
      if (who != program) continue;
      if (name == "(locale)")
        name = kLocaleEntry;
      else if (name.starts_with("QUILLET_DRIVE_") && name.size() == 15)
        name = "QUILLET_DRIVE_C";  // one entry for every drive letter
      names.insert(name);
    }
    return names;
  }

  // A terminal session of the program, its reads recorded.
  PtySession::Options Recorded(PtySession::Options options) const {
    options.env.emplace_back("LD_PRELOAD", QUILLET_GETENV_LOG_LIBRARY);
    options.env.emplace_back("QUILLET_TEST_GETENV_LOG", log_.string());
    // A sanitizer's runtime is then not the first library loaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS",
                             std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    return options;
  }

  // A run without a terminal, as from cron, in `dir` with `env` (shell words).
  int RunRecorded(const fs::path& dir, const std::string& env, const std::string& command) const {
    const PtySession::Options options = Recorded({});
    std::string line = "cd '" + dir.string() + "' && env";
    for (const auto& [name, value] : options.env) line += " '" + name + "=" + value + "'";
    line += " QUILLET_DRIVE_C='" + dir_.path().string() + "' " + env + " " + command;
    return RunCaptured(line).status;
  }

  const fs::path log_ = dir_.path() / "reads.log";
};

TEST_F(EnvironmentReadsTest, QletReadsWhatItsHelpShows) {
  ASSERT_EQ(SampleUsers(5), 0);
  PtySession::Options options = Recorded(Qlet());
  options.unset = {"QUILLET_CHARSET", "NO_COLOR"};
  PtySession qlet(options);
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();
  qlet.SendText("5");
  ASSERT_EQ(qlet.WaitExit(kScreenWait), 0) << qlet.ScreenText();
  EXPECT_EQ(Read("qlet"), FollowedInHelp("qlet"));
}

TEST_F(EnvironmentReadsTest, QletinitReadsWhatItsHelpShows) {
  PtySession::Options options = Recorded(OnDriveC("qletinit", work_));
  options.unset = {"QUILLET_CHARSET", "NO_COLOR"};
  PtySession setup(options);
  ASSERT_TRUE(setup.WaitForText(2, 4, "Configure QLET", kScreenWait)) << setup.ScreenText();
  // A settings file on a drive.
  setup.SendKey(PtyKey::kTab);
  setup.SendKey(PtyKey::kEnter);
  ASSERT_TRUE(setup.WaitForTextAnywhere("Filename For This Configuration File:", kScreenWait));
  setup.SendText("C:\\WORK\\OTHER.CFG\r");
  ASSERT_TRUE(setup.WaitForText(5, 5, "Bulletin Path: ", kScreenWait)) << setup.ScreenText();
  EXPECT_EQ(Read("qletinit"), FollowedInHelp("qletinit"));
}

TEST_F(EnvironmentReadsTest, QlbullReadsWhatItsHelpShows) {
  ASSERT_EQ(SampleUsers(5), 0);
  EXPECT_EQ(RunRecorded(work_, "", ProgramPath("qlbull") + " NIGHTLY.CFG"), 0);
  EXPECT_EQ(RunRecorded(work_, "", ProgramPath("qlbull") + " --preview ../preview NIGHTLY.CFG"), 0);
  EXPECT_EQ(Read("qlbull"), FollowedInHelp("qlbull"));
}

TEST_F(EnvironmentReadsTest, QlviewReadsWhatItsHelpShows) {
  PtySession::Options options = Recorded(ProgramIn("qlview"));
  options.args = {"page.ans"};
  options.unset = {"QUILLET_CHARSET", "NO_COLOR"};
  PtySession view(options);
  EXPECT_EQ(view.WaitExit(kScreenWait), 0);
  for (const char* form : {"--plain", "--html", "--color=always"})
    EXPECT_EQ(RunRecorded(dir_.path(), "", ProgramPath("qlview") + " " + form + " page.ans"), 0);
  EXPECT_EQ(Read("qlview"), FollowedInHelp("qlview"));
}

TEST_F(EnvironmentReadsTest, QlexportAndQlsampleReadWhatTheirHelpsShow) {
  ASSERT_EQ(RunRecorded(dir_.path(), "", ProgramPath("qlsample") + " VBBS/DATA 5"), 0);
  WriteFileBytes(work_ / "qlprint.dat", "");
  EXPECT_EQ(RunRecorded(work_, "", ProgramPath("qlexport") + " --vcard 'C:\\WORK\\QLPRINT.DAT'"),
            0);
  EXPECT_EQ(
      RunRecorded(work_, "", ProgramPath("qlexport") + " --mark -o 'C:\\out.csv' QLPRINT.DAT"), 0);
  EXPECT_EQ(Read("qlexport"), FollowedInHelp("qlexport"));
  EXPECT_EQ(Read("qlsample"), FollowedInHelp("qlsample"));
}

}  // namespace
}  // namespace quillet::e2e
