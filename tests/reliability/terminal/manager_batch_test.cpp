// QLET's other writes to the batch files, typed into the real program from
// its start-up to its quit: a record marked deleted in View/Edit Batch, a
// user added from the Vaded-Ede, and the labels of the print queue printed
// and purged. Each killed and failed at every call of each writing system call it makes.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/reliability/terminal/manager_fixture.h"

namespace quillet::reliability {
namespace {

using BatchCase = std::tuple<ManagerWork, std::string>;  // the work, the system call

std::string WorkName(ManagerWork work) {
  switch (work) {
    case ManagerWork::kMark: return "mark";
    case ManagerWork::kAppend: return "append";
    case ManagerWork::kPurge: return "purge";
    case ManagerWork::kPurgeCommand: return "purge_command";
    case ManagerWork::kPack: break;
  }
  return "pack";
}

class ManagerBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(ManagerBatch, EveryFileWholeAndTheNextRunCompletes) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  const auto& [work, syscall] = GetParam();
  const auto start = std::chrono::steady_clock::now();
  ScratchRoot scratch("manager-" + WorkName(work));
  std::string problem;
  Scenario scenario = ManagerScenario(ManagerLayout(scratch.path()), work, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  SweepCount count = KillAndErrorSweep(scenario, syscall, true);
  PrintSweep("qlet " + WorkName(work) + ", SIGKILL (ENOSPC and EIO but on write) at " + syscall,
             count, std::chrono::steady_clock::now() - start);
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

std::vector<BatchCase> AllCases() {
  std::vector<BatchCase> cases;
  for (ManagerWork work : {ManagerWork::kMark, ManagerWork::kAppend, ManagerWork::kPurge})
    for (const std::string& call : ManagerCalls()) cases.emplace_back(work, call);
  // With a print command, QLET's own writes to the batch files. The
  // command's calls (its start-up's opens, cat's writes) interleave with
  // QLET's from run to run, so a call counted on one run is not the same
  // call on the next: those are left out. The command's failures are tried
  // on the terminal by the printing tests.
  for (const std::string& call : ManagerCalls())
    if (call != "openat" && call != "write") cases.emplace_back(ManagerWork::kPurgeCommand, call);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Syscalls, ManagerBatch, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<BatchCase>& p) {
                           return WorkName(std::get<0>(p.param)) + "_" + std::get<1>(p.param);
                         });

}  // namespace
}  // namespace quillet::reliability
