// QLET and QLETINIT stopped from outside (SIGTSTP) and continued under a
// shell with job control: while stopped, the shell has its terminal as it
// was (line mode, echo, the main screen); after "fg", raw mode again and the
// program's screen drawn whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "common/formats/settings.h"
#include "tests/e2e/fixture.h"

namespace quillet::e2e {
namespace {

struct Program {
  const char* name;
  // Where the first screen shows that it is up, and the key that ends it.
  int row, col;
  const char* ready;
  const char* quit;
};

class JobControl : public E2eTest, public ::testing::WithParamInterface<Program> {
 protected:
  JobControl() {
    fs::create_directories(dir_.path() / "DATA");
    WriteFileBytes(dir_.path() / "DATA" / "USERFILE.DAT", "");
    ManagerSettings settings;
    settings.SysopFirstName = "Pat";
    settings.DataDirectory = "C:\\DATA";
    WriteFileBytes(dir_.path() / "QLSET.CFG", EncodeManagerSettings(settings));
  }

  PtySession::Options UnderShell(const Program& program) const {
    PtySession::Options options = ProgramIn("jobshell");
    options.args = {ProgramPath(program.name)};
    options.env = {{"QUILLET_DRIVE_C", dir_.path().string()}};
    return options;
  }
};

bool RawMode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

TEST_P(JobControl, StopGivesTheShellItsTerminalAndContinueRedrawsInRawMode) {
  const Program program = GetParam();
  PtySession session(UnderShell(program));
  ASSERT_TRUE(session.WaitForText(program.row, program.col, program.ready, kScreenWait))
      << session.ScreenText();
  ASSERT_TRUE(RawMode(session.Modes()));

  session.Signal(SIGUSR1);  // the shell stops its job
  ASSERT_TRUE(session.WaitForTextAnywhere("[stopped] jobshell>", kScreenWait))
      << session.ScreenText();
  EXPECT_TRUE(session.WaitUntil([&] { return session.ModesRestored(); }, kScreenWait))
      << "line mode, echo, the cursor and the main screen while stopped";
  EXPECT_EQ(session.ScreenText().find(program.ready), std::string::npos)
      << "the program's screen stays behind while the shell has the terminal";

  session.SendText("fg\r");
  ASSERT_TRUE(session.WaitUntil([&] { return session.AltScreen(); }, kScreenWait));
  ASSERT_TRUE(session.WaitForText(program.row, program.col, program.ready, kScreenWait))
      << "drawn whole again after the continue\n"
      << session.ScreenText();
  EXPECT_TRUE(RawMode(session.Modes()));
  EXPECT_FALSE(session.CursorVisible());

  // A second stop and continue work the same way, and the program still
  // takes its keys afterwards.
  session.Signal(SIGUSR1);
  EXPECT_TRUE(session.WaitUntil([&] { return session.ModesRestored(); }, kScreenWait));
  session.SendText("fg\r");
  ASSERT_TRUE(session.WaitForText(program.row, program.col, program.ready, kScreenWait))
      << session.ScreenText();
  session.SendText(program.quit);
  EXPECT_EQ(session.WaitExit(kScreenWait), 0);
  EXPECT_TRUE(session.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(Programs, JobControl,
                         ::testing::Values(Program{"qlet", 21, 32, "Select 1-5 [", "5"},
                                           Program{"qletinit", 10, 20,
                                                   "Quillet Configuration Utility", "\x1b"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillet::e2e
