// The sysop's working directory after a root night: the sysop's own night
// and QLET, run by the sysop or started by root, all find it theirs to work
// in. The sysop's account is made for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/reliability/night_fixture.h"
#include "tests/support/account.h"

namespace quillet::reliability {
namespace {

using e2e::PtySession;
using quillet::testing::Account;
using quillet::testing::ReadFileBytes;

TEST(RootManager, ARootNightThenTheSysopsNightAndQletAllWorkAsTheSysop) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to make a second account and run qlbull and qlet as root (CI "
                    "runs as root)";
  Account sysop;
  if (!sysop.made()) GTEST_SKIP() << "useradd could not make an account";
  ScratchRoot scratch("root-manager");
  const NightPaths paths = NightLayout(scratch.path());
  LayTree(paths.root, NightBefore());
  ASSERT_EQ(::chmod(paths.root.c_str(), 0755), 0);
  sysop.Own(paths.work);
  sysop.Own(paths.root / "bbs");
  const auto everyFileTheSysops = [&](const char* after) {
    for (const auto& e : fs::directory_iterator(paths.work))
      EXPECT_TRUE(sysop.Owns(e.path())) << e.path() << " after " << after;
  };

  const RunResult root = RunProgram(NightRun(paths));
  ASSERT_EQ(root.exitCode, 0) << root.Describe();
  RunSpec own = NightRun(paths);
  own.argv = sysop.As(own.argv);
  const RunResult night = RunProgram(own);
  ASSERT_EQ(night.exitCode, 0) << night.Describe();
  everyFileTheSysops("the two nights");

  // QLET to its main menu and out again, its standard error kept apart.
  const fs::path err = paths.root / "qlet.err";
  const auto quitFromTheMainMenu = [&](const std::vector<std::string>& argv) {
    PtySession::Options options;
    options.program = argv.front();
    options.args.assign(argv.begin() + 1, argv.end());
    options.workDir = paths.work;
    options.env = {{"QUILLET_DRIVE_C", (paths.root / "bbs").string()}};
    PtySession qlet(e2e::StderrTo(options, err));
    ASSERT_TRUE(e2e::AtMainMenu(qlet)) << qlet.ScreenText();
    // The title box above the menu's.
    EXPECT_TRUE(qlet.RowText(5).starts_with("                 ██│ Quillet      "))
        << qlet.ScreenText();
    EXPECT_EQ(qlet.Cell(9, 27).ch, U'╒') << qlet.ScreenText();
    EXPECT_EQ(qlet.ScreenText().find("Error: 70"), std::string::npos) << qlet.ScreenText();
    qlet.SendText("5");
    EXPECT_EQ(qlet.WaitExit(e2e::kScreenWait), 0) << qlet.ScreenText();
    EXPECT_TRUE(qlet.ModesRestored());
  };
  const std::string qlet = (BinDir() / "qlet").string();

  quitFromTheMainMenu(sysop.As({qlet}));
  EXPECT_EQ(ReadFileBytes(err), "");
  everyFileTheSysops("the sysop's qlet");

  quitFromTheMainMenu({qlet});
  EXPECT_EQ(ReadFileBytes(err),
            "qlet: running as " + sysop.name() + ", the owner of " + paths.work.string() + "\n");
  everyFileTheSysops("root's qlet");
}

}  // namespace
}  // namespace quillet::reliability
