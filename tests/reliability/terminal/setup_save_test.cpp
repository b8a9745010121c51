// QLETINIT's save of QLSET.CFG, typed into the real program on a terminal,
// killed and failed at every call of each writing system call it makes.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/reliability/sweep.h"

namespace quillet::reliability {
namespace {

using namespace std::chrono_literals;

// One answer of the script: wait for `prompt` in the row (0: anywhere), then type `keys`.
struct Answer {
  int row;
  std::string prompt, keys;
};

// Runs the step on an 80x25 terminal and types the answers; stops typing
// once the program has ended (killed, or failed on an injected error).
RunResult RunTyped(const RunSpec& run, const std::vector<Answer>& answers) {
  e2e::PtySession::Options options;
  options.program = run.argv.front();
  options.args.assign(run.argv.begin() + 1, run.argv.end());
  options.workDir = run.cwd;
  options.env = run.env;
  // The faults are injected for the working files: the locale's files are not read.
  options.env.emplace_back("QUILLET_CHARSET", "utf-8");
  e2e::PtySession session(options);
  RunResult result;
  for (const Answer& a : answers) {
    bool shown = session.WaitUntil(
        [&] {
          if (!session.Running()) return true;
          // Rows are UTF-8 (box characters take three bytes): look for the text in the row.
          std::string text = a.row ? session.RowText(a.row) : session.ScreenText();
          if (text.find(a.prompt) == std::string::npos) return false;
          // The menu takes keys once it has drawn its highlight.
          return a.row != 10 || session.Cell(2, 4).fg == 14;
        },
        10s);
    if (!shown || !session.Running()) break;
    session.SendBytes(a.keys);
  }
  std::optional<int> status = session.WaitExit(10s);
  result.out = session.Output();
  result.err = session.ScreenText();  // what the program showed, its reports included
  if (!status) {
    result.timedOut = true;
    session.Signal(SIGKILL);
  } else if (*status > 128) {
    result.signal = *status - 128;
  } else {
    result.exitCode = *status;
  }
  return result;
}

const std::vector<Answer>& ManagerSettingsAnswers() {
  static const std::vector<Answer> answers = {
      {10, "Quillet Configuration Utility", "\r"},
      {5, "First Name: ", "Ada\r"},
      {5, "Last Name: ", "Quill\r"},
      {5, "BBS Name: ", "The Quill Board\r"},
      {5, "Path to VBBS Data Directory: ", "C:\\VBBS\\DATA\r"},
      {5, "Path to VBBS DB Directory: ", "C:\\VBBS\\DB\r"},
      {5, "Path to VBBS Text Directory: ", "C:\\VBBS\\TEXT\r"},
      {5, "BBS Mailing Address: ", "10 Elm St\r"},
      {5, "BBS City: ", "Springfield\r"},
      {5, "BBS State: ", "IL\r"},
      {5, "BBS Zip-Code: ", "62701\r"},
      {0, "[S] to Save", "s"},
      {10, "Quillet Configuration Utility", "\x1B"},
  };
  return answers;
}

Scenario SetupScenario(const fs::path& root, std::string& problem) {
  Scenario s;
  s.name = "qletinit save of QLSET.CFG";
  s.root = root;
  s.before = {{"control.dat", std::string(16, '\0')},
              {"qlprint.dat", ""},
              {"qlphone.dat", ""},
              {"newuser.dat", ""},
              {"qlbull-a.dat", ""},
              {"qlbull-b.dat", ""},
              {"qlset.cfg", ""}};
  s.run.argv = {(BinDir() / "qletinit").string()};
  s.run.cwd = root;
  // Once the settings are saved, the editor opens on the review screen: the
  // run after a kill that came after the save answers that screen instead.
  s.runner = [](const RunSpec& run) {
    static const std::vector<Answer> review = {{10, "Quillet Configuration Utility", "\r"},
                                               {0, "[S] to Save", "s"},
                                               {10, "Quillet Configuration Utility", "\x1B"}};
    std::error_code ec;
    bool saved = fs::file_size(run.cwd / "qlset.cfg", ec) > 0 && !ec;
    return RunTyped(run, saved ? review : ManagerSettingsAnswers());
  };
  // The report a failed save shows, on the terminal or after it is restored.
  s.reportsError = [](const RunResult& r) { return !r.err.empty() && r.exitCode != 0; };
  LayTree(root, s.before);
  RunResult clean = s.runner(s.run);
  if (!clean.Completed()) {
    problem = "the clean setup did not complete: " + clean.Describe() + "\n" + clean.err;
    return s;
  }
  Tree end = SnapshotTree(root);
  const std::string expected =
      "Ada\r\nQuill\r\n\r\nThe Quill Board\r\nC:\\VBBS\\DATA\r\nC:\\VBBS\\DB\r\n"
      "C:\\VBBS\\TEXT\r\n10 Elm St\r\nSpringfield\r\nIL\r\n62701\r\n";
  if (end["qlset.cfg"] != expected) {
    problem = "the clean setup wrote another QLSET.CFG";
    return s;
  }
  s.waypoints.push_back(end);
  return s;
}

TEST(SetupSaveLog, FlushedBeforeAndAfterTheRenameWithEveryCallSwept) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  ScratchRoot scratch("setup-log");
  std::string problem;
  Scenario scenario = SetupScenario(scratch.path(), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  DurabilityReport report = CheckDurableSaves(scenario);
  EXPECT_EQ(report.problems, "");
  // The start makes sure of control.dat, replacing it whole.
  EXPECT_EQ(report.saved, (std::set<std::string>{"control.dat", "qlset.cfg"}));
  EXPECT_EQ(report.writingCalls,
            std::set<std::string>(kSetupSaveCalls.begin(), kSetupSaveCalls.end()));
}

class SetupSave : public ::testing::TestWithParam<std::string> {};

TEST_P(SetupSave, KilledAtEveryCall) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  ScratchRoot scratch("setup-kill");
  std::string problem;
  Scenario scenario = SetupScenario(scratch.path(), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  // A failed write to the terminal leaves the program waiting behind a screen
  // the typist cannot read; the error sweeps keep to the file calls.
  SweepCount count = KillAndErrorSweep(scenario, GetParam(), true);
  PrintSweep("qletinit save, SIGKILL (ENOSPC and EIO but on write) at " + GetParam(), count);
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

INSTANTIATE_TEST_SUITE_P(Syscalls, SetupSave, ::testing::ValuesIn(kSetupSaveCalls),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace quillet::reliability
