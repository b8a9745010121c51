// QLET's system-call log for each piece of work: every whole-file save
// flushed before and after its rename, and every writing call it makes swept.
#include <gtest/gtest.h>

#include "tests/reliability/terminal/manager_fixture.h"

namespace quillet::reliability {
namespace {

struct LogCase {
  const char* name;
  ManagerWork work;
  std::set<std::string> saved;  // relative to the root
};

// The start-up replaces control.dat; the pack, the files with records to
// drop (QLBULL-A.DAT and QLBULL-B.DAT stay as they are). Marking and
// appending write records in place.
const std::set<std::string> kPacked = {"work/control.dat", "work/QLPRINT.DAT", "work/QLPHONE.DAT",
                                       "work/NEWUSER.DAT"};

const LogCase kCases[] = {
    {"pack", ManagerWork::kPack, kPacked},
    {"mark", ManagerWork::kMark, {"work/control.dat"}},
    {"append", ManagerWork::kAppend, {"work/control.dat"}},
    {"purge", ManagerWork::kPurge, kPacked},
};

class ManagerLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ManagerLog, SavesFlushedAndEveryWritingCallSwept) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  ScratchRoot scratch("manager-log");
  std::string problem;
  Scenario scenario = ManagerScenario(ManagerLayout(scratch.path()), GetParam().work, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  DurabilityReport report = CheckDurableSaves(scenario);
  EXPECT_EQ(report.problems, "");
  EXPECT_EQ(report.saved, GetParam().saved);
  const std::vector<std::string>& swept = ManagerCalls();
  EXPECT_EQ(report.writingCalls, std::set<std::string>(swept.begin(), swept.end()));
}

INSTANTIATE_TEST_SUITE_P(Work, ManagerLog, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LogCase>& p) { return p.param.name; });

}  // namespace
}  // namespace quillet::reliability
