// QLBULL's whole night killed at every call of each writing system call it makes.
#include <gtest/gtest.h>

#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {
namespace {

// The parameter is the name of the system call at which the night is killed.
class NightKill : public ::testing::TestWithParam<std::string> {};

TEST_P(NightKill, EveryFileWholeAndTheNextNightCompletes) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  ScratchRoot scratch("night-kill");
  NightPaths paths = NightLayout(scratch.path());
  std::string problem;
  Scenario scenario = NightScenario(paths, problem);
  // With a problem set the scenario has no waypoints, so there would be nothing to judge the
  // killed nights against.
  ASSERT_TRUE(problem.empty()) << problem;
  SweepCount count = KillSweep(scenario, GetParam());
  PrintSweep("qlbull night, SIGKILL at " + GetParam(), count);
  // The message is built only when the check fails, so findings is not read while it is empty.
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

INSTANTIATE_TEST_SUITE_P(Syscalls, NightKill, ::testing::ValuesIn(NightCalls()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace quillet::reliability
