// QLET's pack (Batch Utilities, Pack Files), typed into the real program
// from its start-up to its quit, killed and failed at every call of each
// writing system call it makes.
#include <gtest/gtest.h>

#include "tests/reliability/terminal/manager_fixture.h"

namespace quillet::reliability {
namespace {

class ManagerPack : public ::testing::TestWithParam<std::string> {};

TEST_P(ManagerPack, EveryFileWholeAndTheNextRunCompletes) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  const auto start = std::chrono::steady_clock::now();
  ScratchRoot scratch("manager-pack");
  std::string problem;
  Scenario scenario = ManagerScenario(ManagerLayout(scratch.path()), ManagerWork::kPack, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  SweepCount count = KillAndErrorSweep(scenario, GetParam(), true);
  PrintSweep("qlet pack, SIGKILL (ENOSPC and EIO but on write) at " + GetParam(), count,
             std::chrono::steady_clock::now() - start);
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

INSTANTIATE_TEST_SUITE_P(Syscalls, ManagerPack, ::testing::ValuesIn(ManagerCalls()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace quillet::reliability
