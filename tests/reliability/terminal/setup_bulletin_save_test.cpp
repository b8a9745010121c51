// QLETINIT's save of a bulletin settings file, typed into the real program
// on a terminal, killed and failed at every call of each writing system call it makes.
#include <gtest/gtest.h>

#include "tests/reliability/sweep.h"
#include "tests/reliability/terminal/typed_run.h"

namespace quillet::reliability {
namespace {

// The menu takes keys once it has drawn its highlight.
bool MenuReady(e2e::PtySession& session) { return session.Cell(2, 4).fg == 14; }

const TypedStep kMenu = {"Quillet Configuration Utility", "\t\r", 10, MenuReady};
const TypedStep kFileName = {"Filename For This Configuration File:", "night.cfg\r"};
const TypedStep kSave = {"[S] to Save", "s"};
const TypedStep kLeave = {"Quillet Configuration Utility", "\x1B", 10, MenuReady};

// A first-time entry of every item; the best uploaders' header is skipped.
std::vector<TypedStep> FirstEntry() {
  std::vector<TypedStep> steps = {kMenu, kFileName};
  const std::pair<const char*, const char*> answers[] = {
      {"Bulletin Path: ", "c:\\bulls\r"},
      {"Pack Files (Y/N): ", "y\r"},
      {"Create New-User Bulletin (Y/N): ", "y\r"},
      {"New User-Bulletin Header: ", "New Callers\r"},
      {"Create File-Leech Bulletin (Y/N): ", "y\r"},
      {"Header for Leech Bulletin: ", "Top Leeches\r"},
      {"Security level and above to Exclude from Leech Bulletin: ", "100\r"},
      {"Create Best-Uploader Bulletin (Y/N): ", "n\r"},
      {"Create System Statistics Bulletin (Y/N): ", "y\r"},
      {"Create User-Defined Bulletin-A (Y/N): ", "y\r"},
      {"Header for User-Defined Bulletin-A", "Friends of the Board\r"},
      {"Create User-Defined Bulletin-B (Y/N): ", "no\r"},
      {"Trim Newuser.Dat (Y/N): ", "y\r"},
  };
  for (const auto& [prompt, keys] : answers) steps.push_back({prompt, keys, 5});
  steps.push_back(kSave);
  steps.push_back(kLeave);
  return steps;
}

// The file as the editor writes it: the switches and the path upper-cased,
// the level as a printed number.
const std::string kSaved =
    CrLfLines({"C:\\BULLS", "YES", "YES", "New Callers", "YES", "Top Leeches", " 100 ", "N", "",
               "YES", "YES", "Friends of the Board", "N", "", "YES"});

Scenario BulletinSaveScenario(const fs::path& root, std::string& problem) {
  Scenario s;
  s.name = "qletinit save of a bulletin settings file";
  s.root = root;
  s.before = {
      {"control.dat", std::string(16, '\0')},
      {"qlprint.dat", ""},
      {"qlphone.dat", ""},
      {"newuser.dat", ""},
      {"qlbull-a.dat", ""},
      {"qlbull-b.dat", ""},
      {"qlset.cfg", CrLfLines({"Pat", "Sample", "", "Quillet Test BBS", "C:\\DATA", "C:\\DB",
                               "C:\\TEXT", "100 Main Street", "Springfield", "IL", "62701"})},
      // Another night's settings, which the save must leave alone.
      {"weekly.cfg", CrLfLines({"C:\\WEEKLY", "N"})}};
  s.run.argv = {(BinDir() / "qletinit").string()};
  s.run.cwd = root;
  // An empty file is entered item by item; a saved one opens on the review
  // screen, where the run after a kill that came after the save saves again.
  s.runner = [](const RunSpec& run) {
    std::error_code ec;
    bool saved = fs::file_size(run.cwd / "night.cfg", ec) > 0 && !ec;
    if (saved) return RunTyped(run, {kMenu, kFileName, kSave, kLeave});
    return RunTyped(run, FirstEntry());
  };
  // The platform's report of a failed save, on the terminal or after it is restored.
  s.reportsError = [](const RunResult& r) { return !r.err.empty() && r.exitCode != 0; };
  // The editor creates the named file empty before it asks the first item.
  Tree created = s.before;
  created["night.cfg"] = "";
  s.waypoints.push_back(created);
  Tree end = s.before;
  end["night.cfg"] = kSaved;
  s.waypoints.push_back(end);
  problem = CheckCleanRun(s);
  return s;
}

TEST(SetupBulletinSaveLog, FlushedBeforeAndAfterTheRenameWithEveryCallSwept) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  ScratchRoot scratch("setup-bulletin-log");
  std::string problem;
  Scenario scenario = BulletinSaveScenario(scratch.path(), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  DurabilityReport report = CheckDurableSaves(scenario);
  EXPECT_EQ(report.problems, "");
  // The start makes sure of control.dat, replacing it whole.
  EXPECT_EQ(report.saved, (std::set<std::string>{"control.dat", "night.cfg"}));
  EXPECT_EQ(report.writingCalls,
            std::set<std::string>(kSetupSaveCalls.begin(), kSetupSaveCalls.end()));
}

class SetupBulletinSave : public ::testing::TestWithParam<std::string> {};

TEST_P(SetupBulletinSave, KilledAndFailedAtEveryCall) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  const auto start = std::chrono::steady_clock::now();
  ScratchRoot scratch("setup-bulletin");
  std::string problem;
  Scenario scenario = BulletinSaveScenario(scratch.path(), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  SweepCount count = KillAndErrorSweep(scenario, GetParam(), true);
  PrintSweep(
      "qletinit bulletin settings save, SIGKILL (ENOSPC and EIO but on write) at " + GetParam(),
      count, std::chrono::steady_clock::now() - start);
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

INSTANTIATE_TEST_SUITE_P(Syscalls, SetupBulletinSave, ::testing::ValuesIn(kSetupSaveCalls),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace quillet::reliability
