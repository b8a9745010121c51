// The mistakes a new sysop makes, each run on the real programs: the exact
// line on standard error, the exit status, and the files as they were.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <functional>

#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {
namespace {

struct Mistake {
  std::string name;
  std::function<void(const NightPaths&, RunSpec&)> make;
  // The whole of standard error, with <work>, <root> and <here> standing for
  // the working directory, the root and the directory the run is in.
  std::string err;
  int status;
  // What the run may leave besides the tree it found ("work/quillet.lck"
  // once the night has taken the lock); nothing else may change.
  std::vector<std::string> leaves;
};

std::string Filled(std::string text, const NightPaths& paths, const fs::path& here) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"<work>", paths.work},
                                   {"<root>", paths.root},
                                   {"<here>", here}})
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  return text;
}

void Check(const Mistake& m) {
  SCOPED_TRACE(m.name);
  ScratchRoot scratch("mistakes");
  const NightPaths paths = NightLayout(scratch.path());
  LayTree(paths.root, NightBefore());
  RunSpec run = NightRun(paths);
  m.make(paths, run);
  const Tree before = SnapshotTree(paths.root);
  const RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, m.status) << r.Describe();
  EXPECT_EQ(r.err, Filled(m.err, paths, run.cwd));
  Tree after = SnapshotTree(paths.root);
  for (const std::string& left : m.leaves) after.erase(left);
  EXPECT_TRUE(after == before) << "files changed or created";
}

void SetEnv(RunSpec& run, const std::string& name, const std::string& value) {
  for (auto& [n, v] : run.env)
    if (n == name) {
      v = value;
      return;
    }
  run.env.emplace_back(name, value);
}

TEST(Mistakes, EachSaysWhatHappenedAndChangesNothing) {
  const std::string qlet = (BinDir() / "qlet").string();
  const std::string qletinit = (BinDir() / "qletinit").string();
  const Mistake mistakes[] = {
      {"qlbull in a directory without QLSET.CFG",
       [](const NightPaths& p, RunSpec& run) {
         fs::create_directory(p.root / "elsewhere");
         run.cwd = p.root / "elsewhere";
       },
       "qlbull: File not found: qlset.cfg (<here>/qlset.cfg) (run qletinit in <here> to set up a "
       "working directory there)\n",
       1,
       {}},
      {"QUILLET_DRIVE_C naming a missing directory",
       [](const NightPaths& p, RunSpec& run) {
         SetEnv(run, "QUILLET_DRIVE_C", (p.root / "srv").string());
       },
       "qlbull: Path not found: C:\\DATA\\statvbbs.dat (<root>/srv/DATA/statvbbs.dat) "
       "(QUILLET_DRIVE_C=<root>/srv does not exist)\n",
       1,
       {"work/quillet.lck"}},
      // The user file is not copied and the night ends on statvbbs.dat: it
      // never says that it runs on the previous copy.
      {"the data directory missing",
       [](const NightPaths& p, RunSpec&) { fs::remove_all(p.data); },
       "qlbull: Path not found: C:\\DATA\\statvbbs.dat (<root>/bbs/DATA/statvbbs.dat)\n",
       1,
       {"work/quillet.lck"}},
      {"QUILLET_LOCK_WAIT not a number",
       [](const NightPaths&, RunSpec& run) { SetEnv(run, "QUILLET_LOCK_WAIT", "abc"); },
       "qlbull: QUILLET_LOCK_WAIT=abc is not a whole number from 0 to 86400\n",
       64,
       {}},
      {"QUILLET_LOCK_WAIT below its range",
       [](const NightPaths&, RunSpec& run) { SetEnv(run, "QUILLET_LOCK_WAIT", "-1"); },
       "qlbull: QUILLET_LOCK_WAIT=-1 is not a whole number from 0 to 86400\n",
       64,
       {}},
      // A day is the longest wait: more would overflow the clock's arithmetic.
      {"QUILLET_LOCK_WAIT above a day",
       [](const NightPaths&, RunSpec& run) { SetEnv(run, "QUILLET_LOCK_WAIT", "86401"); },
       "qlbull: QUILLET_LOCK_WAIT=86401 is not a whole number from 0 to 86400\n",
       64,
       {}},
      {"QUILLET_LOCK_WAIT of a day, taken",
       [](const NightPaths& p, RunSpec& run) {
         SetEnv(run, "QUILLET_LOCK_WAIT", "86400");
         fs::create_directory(p.root / "elsewhere");
         run.cwd = p.root / "elsewhere";
       },
       "qlbull: File not found: qlset.cfg (<here>/qlset.cfg) (run qletinit in <here> to set up a "
       "working directory there)\n",
       1,
       {}},
      {"qlet with QUILLET_PRINTER_WAIT above a day",
       [qlet](const NightPaths&, RunSpec& run) {
         run.argv = {qlet};
         SetEnv(run, "QUILLET_PRINTER_WAIT", "86401");
       },
       "qlet: QUILLET_PRINTER_WAIT=86401 is not a whole number from 1 to 86400\n",
       64,
       {}},
      {"qlet with both waits of a day, taken",
       [qlet](const NightPaths&, RunSpec& run) {
         run.argv = {qlet};
         SetEnv(run, "QUILLET_PRINTER_WAIT", "86400");
         SetEnv(run, "QUILLET_LOCK_WAIT", "86400");
         SetEnv(run, "TERM", "xterm");
         SetEnv(run, "QUILLET_CHARSET", "utf-8");
       },
       "qlet: standard input is not a terminal\n",
       1,
       {}},
      {"qlet with QUILLET_PRINTER_WAIT of 0",
       [qlet](const NightPaths&, RunSpec& run) {
         run.argv = {qlet};
         SetEnv(run, "QUILLET_PRINTER_WAIT", "0");
       },
       "qlet: QUILLET_PRINTER_WAIT=0 is not a whole number from 1 to 86400\n",
       64,
       {}},
      {"qletinit with QUILLET_LOCK_WAIT of 1.5",
       [qletinit](const NightPaths&, RunSpec& run) {
         run.argv = {qletinit};
         SetEnv(run, "QUILLET_LOCK_WAIT", "1.5");
       },
       "qletinit: QUILLET_LOCK_WAIT=1.5 is not a whole number from 0 to 86400\n",
       64,
       {}},
  };
  for (const Mistake& m : mistakes) Check(m);
}

// The working directory on a read-only file system: the system's reason
// beside the DOS message. A read-only bind mount needs mount(2).
TEST(Mistakes, AReadOnlyWorkingDirectorySaysSo) {
  ScratchRoot scratch("mistakes-ro");
  const NightPaths paths = NightLayout(scratch.path());
  const Tree before = NightBefore();
  LayTree(paths.root, before);
  const char* work = paths.work.c_str();
  if (::mount(work, work, nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "mount(2) is not allowed here: no read-only directory to try";
  const bool readOnly =
      ::mount(nullptr, work, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  RunResult r;
  if (readOnly) r = RunProgram(NightRun(paths));
  ::umount2(work, MNT_DETACH);
  if (!readOnly) GTEST_SKIP() << "a bind mount cannot be made read-only here";
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(r.err, "qlbull: Permission denied: quillet.lck (" + paths.work.string() +
                       "/quillet.lck: Read-only file system)\n");
  EXPECT_TRUE(SnapshotTree(paths.root) == before);
}

}  // namespace
}  // namespace quillet::reliability
