#include "tests/reliability/sweep.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quillet::reliability {

namespace {

// QUILLET_SWEEP_DUMP=DIR keeps a copy of the first faulty tree there, for a
// developer who wants to look at it.
void DumpOnce(const Scenario& scenario, const Tree& expected) {
  static bool dumped = false;
  const char* dir = std::getenv("QUILLET_SWEEP_DUMP");
  if (dir == nullptr || dumped) return;
  dumped = true;
  fs::path to(dir);
  fs::remove_all(to);
  fs::create_directories(to / "actual");
  fs::copy(scenario.root, to / "actual", fs::copy_options::recursive);
  LayTree(to / "expected", expected);
}

RunResult RunStep(const Scenario& scenario, const RunSpec& run) {
  return scenario.runner ? scenario.runner(run) : RunProgram(run);
}

bool IsDirectoryEntry(const std::string& rel) { return !rel.empty() && rel.back() == '/'; }

std::string Where(const std::string& syscall, const std::string& action, int k) {
  return syscall + " #" + std::to_string(k) + " " + action;
}

// Per file: is its contents (or its absence) that of one of `states`?
// Files in none of them are scratch files, allowed only when `extrasAllowed`.
// Files in `anyState` may hold anything.
std::string CheckStates(const std::vector<const Tree*>& states, const Tree& tree,
                        bool extrasAllowed, const std::vector<std::string>& anyState = {}) {
  std::ostringstream out;
  std::set<std::string> names;
  for (const Tree* t : states)
    for (const auto& [rel, bytes] : *t) names.insert(rel);
  for (const auto& [rel, bytes] : tree) names.insert(rel);
  for (const std::string& rel : names) {
    if (std::find(anyState.begin(), anyState.end(), rel) != anyState.end()) continue;
    bool known = false;
    bool allowed = false;
    auto now = tree.find(rel);
    for (const Tree* t : states) {
      auto it = t->find(rel);
      if (it != t->end()) known = true;
      bool same = (it == t->end()) ? now == tree.end()
                                   : (now != tree.end() && now->second == it->second);
      if (same) allowed = true;
    }
    if (allowed || (!known && extrasAllowed)) continue;
    if (now == tree.end()) {
      out << "  missing: " << rel << "\n";
    } else if (!known) {
      out << "  scratch file left: " << rel << " (" << now->second.size() << " bytes)\n";
    } else if (!IsDirectoryEntry(rel)) {
      out << "  not a state it passes through: " << rel << " (" << now->second.size()
          << " bytes)\n";
    }
  }
  return out.str();
}

// The run after an interruption: it must complete, every file must hold an
// end state of a night run from one of the waypoints, and no scratch file
// may be left.
std::string CheckRecovery(const Scenario& scenario) {
  RunResult r = RunStep(scenario, scenario.run);
  if (!r.Completed()) return "the next run did not complete: " + r.Describe();
  Tree after = SnapshotTree(scenario.root);
  std::vector<const Tree*> ends{&scenario.waypoints.back()};
  for (const Tree& t : scenario.otherEnds) ends.push_back(&t);
  for (const Tree& t : scenario.recoveryEnds) ends.push_back(&t);
  std::string bad = CheckStates(ends, after, false);
  if (bad.empty()) return "";
  DumpOnce(scenario, scenario.waypoints.back());
  return "the next run left:\n" + bad;
}

}  // namespace

std::string CheckAllowed(const Scenario& scenario, const Tree& tree, bool extrasAllowed) {
  std::vector<const Tree*> states{&scenario.before};
  for (const Tree& t : scenario.waypoints) states.push_back(&t);
  for (const Tree& t : scenario.otherEnds) states.push_back(&t);
  return CheckStates(states, tree, extrasAllowed, scenario.rebuiltEveryRun);
}

std::string CheckCleanRun(const Scenario& scenario) {
  LayTree(scenario.root, scenario.before);
  RunResult r = RunStep(scenario, scenario.run);
  if (!r.Completed()) return "the clean run did not complete: " + r.Describe();
  Tree after = SnapshotTree(scenario.root);
  if (after != scenario.waypoints.back())
    return "the clean run's end state differs:\n" + DescribeDifference(scenario.waypoints.back(), after);
  return "";
}

SweepCount KillSweep(const Scenario& scenario, const std::string& syscall) {
  SweepCount count;
  LayTree(scenario.root, scenario.before);
  const int calls = CountCalls(scenario.run, syscall, scenario.runner);
  for (int k = 1; k <= calls; ++k) {
    ++count.points;
    LayTree(scenario.root, scenario.before);
    RunResult r = RunStep(scenario, Injected(scenario.run, syscall, "signal=SIGKILL", k));
    const std::string where = scenario.name + ": kill at " + Where(syscall, "", k);
    if (r.timedOut) {
      count.Fault(where + ": hung");
      continue;
    }
    if (r.signal != SIGKILL) {
      // The calls are counted on the same run, so every one of them is reached.
      count.Fault(where + ": the kill did not happen: " + r.Describe());
      continue;
    }
    std::string bad = CheckAllowed(scenario, SnapshotTree(scenario.root), true);
    if (!bad.empty()) {
      count.Fault(where + ":\n" + bad);
      continue;
    }
    std::string recovery = CheckRecovery(scenario);
    if (!recovery.empty()) count.Fault(where + ": " + recovery);
  }
  return count;
}

SweepCount ErrorSweep(const Scenario& scenario, const std::string& syscall,
                      const std::string& error) {
  SweepCount count;
  LayTree(scenario.root, scenario.before);
  const int calls = CountCalls(scenario.run, syscall, scenario.runner);
  const bool cleanupMayFail = syscall == "unlink" || syscall == "unlinkat";
  for (int k = 1; k <= calls; ++k) {
    ++count.points;
    LayTree(scenario.root, scenario.before);
    RunResult r = RunStep(scenario, Injected(scenario.run, syscall, "error=" + error, k));
    const std::string where = scenario.name + ": " + error + " at " + Where(syscall, "", k);
    Tree tree = SnapshotTree(scenario.root);
    if (r.timedOut) {
      count.Fault(where + ": hung");
      continue;
    }
    if (r.signal != 0) {
      count.Fault(where + ": crashed: " + r.Describe());
      continue;
    }
    if (r.Completed()) {
      bool known = tree == scenario.waypoints.back();
      for (const Tree& other : scenario.otherEnds) known = known || tree == other;
      if (!known) {
        count.Fault(where + ": completed with exit 0 but left another state:\n" +
                    DescribeDifference(scenario.waypoints.back(), tree));
      }
      continue;
    }
    bool reported = scenario.reportsError ? scenario.reportsError(r) : !r.err.empty();
    if (!reported) count.Fault(where + ": failed without a report: " + r.Describe());
    std::string bad = CheckAllowed(scenario, tree, cleanupMayFail);
    if (!bad.empty()) {
      count.Fault(where + ": " + r.Describe() + "\n" + bad);
      continue;
    }
    std::string recovery = CheckRecovery(scenario);
    if (!recovery.empty()) count.Fault(where + ": " + recovery);
  }
  return count;
}

SweepCount KillAndErrorSweep(const Scenario& scenario, const std::string& syscall,
                             bool fileWritesOnly) {
  SweepCount count = KillSweep(scenario, syscall);
  if (fileWritesOnly && syscall == "write") return count;
#ifdef QUILLET_SANITIZED
  // The sanitizer runtime's own writes would take the injected error.
  if (syscall == "write") return count;
#endif
  for (const char* error : {"ENOSPC", "EIO"}) count.Add(ErrorSweep(scenario, syscall, error));
  return count;
}

}  // namespace quillet::reliability
