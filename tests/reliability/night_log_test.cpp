// QLBULL's system-call log for a whole night: every whole-file save flushed
// before and after its rename, and every writing call it makes swept.
#include <gtest/gtest.h>

#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {
namespace {

TEST(NightLog, SavesFlushedAndEveryWritingCallSwept) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  ScratchRoot scratch("night-log");
  std::string problem;
  Scenario scenario = NightScenario(NightLayout(scratch.path()), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  DurabilityReport report = CheckDurableSaves(scenario);
  EXPECT_EQ(report.problems, "");
  // QLPHONE.DAT holds no record to drop; bulletin B lists an empty file.
  const std::set<std::string> saved = {
      "bbs/BULLS/qlbestul.ans", "bbs/BULLS/qlbull-a.ans", "bbs/BULLS/qlleech.ans",
      "bbs/BULLS/qlnewusr.ans", "bbs/BULLS/qlstats.ans",  "work/NEWUSER.DAT",
      "work/QLBULL-A.DAT",      "work/QLPRINT.DAT",       "work/control.dat"};
  EXPECT_EQ(report.saved, saved);
  EXPECT_EQ(report.writingCalls, std::set<std::string>(NightCalls().begin(), NightCalls().end()));
}

}  // namespace
}  // namespace quillet::reliability
