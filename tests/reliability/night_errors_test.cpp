// QLBULL's whole night with a full disk or an I/O error at every call of
// each writing system call it makes, and on a real file system that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <tuple>

#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {
namespace {

using ErrorCase = std::tuple<std::string, std::string>;  // system call, error

class NightErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(NightErrors, ReportedWithEveryFileWhole) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace denied)";
  const auto& [syscall, error] = GetParam();
#ifdef QUILLET_SANITIZED
  if (syscall == "write")
    GTEST_SKIP() << "the sanitizer runtime's own writes would take the injected error";
#endif
  ScratchRoot scratch("night-errors");
  std::string problem;
  Scenario scenario = NightScenario(NightLayout(scratch.path()), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  SweepCount count = ErrorSweep(scenario, syscall, error);
  PrintSweep("qlbull night, " + error + " at " + syscall, count);
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

std::vector<ErrorCase> AllErrorCases() {
  std::vector<ErrorCase> cases;
  for (const std::string& call : NightCalls())
    for (const char* error : {"ENOSPC", "EIO"}) cases.emplace_back(call, error);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Syscalls, NightErrors, ::testing::ValuesIn(AllErrorCases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& p) {
                           return std::get<0>(p.param) + "_" + std::get<1>(p.param);
                         });

// A small tmpfs of our own; unmounted when the object goes.
class SmallDisk {
 public:
  SmallDisk() : scratch_("small-disk") {
    mounted_ = ::mount("tmpfs", scratch_.path().c_str(), "tmpfs", 0, "size=512k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(scratch_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return scratch_.path(); }

  // Fills the disk, then frees `bytes` of it again.
  void FillLeaving(std::size_t bytes) {
    fs::path filler = path() / "filler";
    {
      std::ofstream out(filler, std::ios::binary | std::ios::trunc);
      std::string block(4096, 'F');
      while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    auto size = fs::file_size(filler);
    fs::resize_file(filler, size > bytes ? size - bytes : 0);
  }
  void Empty() {
    std::error_code ec;
    fs::remove(path() / "filler", ec);
  }

 private:
  ScratchRoot scratch_;
  bool mounted_ = false;
};

// The disk filled up at every page of room the night could use: the night
// completes, or it reports the full disk and every file stays whole.
TEST(NightFullDisk, ReportedWithEveryFileWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "a real full disk needs root to mount a small tmpfs";
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string problem;
  // A print queue of 60 records, 20 of them marked "D": its pack needs
  // three pages of room, so the disk fills in the pack as well as in the copy.
  Tree before = NightBefore();
  std::string queue;
  for (int i = 1; i <= 60; ++i)
    queue += BatchRecordBytes("Queued User", "Q_" + std::to_string(i), 20, i % 3 ? 'P' : 'D', i);
  before["work/QLPRINT.DAT"] = queue;
  Scenario scenario = NightScenario(NightLayout(disk.path() / "night"), problem, before);
  ASSERT_TRUE(problem.empty()) << problem;
  SweepCount count;
  int failures = 0;
  std::size_t largestFailing = 0;
  for (std::size_t room = 0; room <= 160 * 1024; room += 4096) {
    ++count.points;
    disk.Empty();
    LayTree(scenario.root, scenario.before);
    disk.FillLeaving(room);
    RunResult r = RunProgram(scenario.run);
    Tree tree = SnapshotTree(scenario.root);
    disk.Empty();
    const std::string where = "room " + std::to_string(room) + ": ";
    if (r.timedOut || r.signal != 0) {
      count.Fault(where + r.Describe());
      continue;
    }
    if (r.Completed()) {
      bool known = tree == scenario.waypoints.back();
      for (const Tree& other : scenario.otherEnds) known = known || tree == other;
      if (!known)
        count.Fault(where + "exit 0 with another state:\n" +
                    DescribeDifference(scenario.waypoints.back(), tree));
      continue;
    }
    if (r.exitCode == scenario.otherCompletion) {
      // The copy met the full disk: the night ran on the previous copy.
      bool known = false;
      for (const Tree& other : scenario.otherEnds) known = known || tree == other;
      if (!known || r.err.find("Disk full") == std::string::npos)
        count.Fault(where +
                    "completed on the previous copy without its report or state: " + r.Describe());
      continue;
    }
    ++failures;
    largestFailing = room;
    if (r.err.find("Disk full") == std::string::npos)
      count.Fault(where + "no \"Disk full\" report: " + r.Describe());
    std::string bad = CheckAllowed(scenario, tree, false);
    if (!bad.empty()) count.Fault(where + "\n" + bad);
    RunResult again = RunProgram(scenario.run);
    if (!again.Completed()) count.Fault(where + "the next night failed: " + again.Describe());
  }
  PrintSweep("qlbull night on a full disk", count);
  std::cout << "          " << failures << " of the nights met the full disk (room up to "
            << largestFailing << " bytes)\n";
  EXPECT_GT(failures, 0) << "the disk never filled: the test proves nothing";
  EXPECT_EQ(count.faults, 0) << count.findings.front();
}

}  // namespace
}  // namespace quillet::reliability
