#include "tests/reliability/sweep.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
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

// A sweep with no point to try proves nothing: the step no longer makes the
// call, and the list of calls swept for it is out of date.
std::string NoCalls(const Scenario& scenario, const std::string& syscall) {
  return scenario.name + ": the step makes no " + syscall + " call, so there is nothing to sweep";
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
      bool same =
          (it == t->end()) ? now == tree.end() : (now != tree.end() && now->second == it->second);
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

// What the run after an interruption did, by the tree the interruption left
// ("" when all was well). That run starts from nothing but the files (the
// keys typed into it are chosen from them too), so from a tree it has
// already been tried on it makes the same calls to the same end: it is
// tried once per tree a sweep meets.
using Recoveries = std::map<Tree, std::string>;

std::string RunRecovery(const Scenario& scenario);

std::string CheckRecovery(const Scenario& scenario, const Tree& left, Recoveries& tried) {
  auto known = tried.find(left);
  if (known != tried.end()) return known->second;
  std::string outcome = RunRecovery(scenario);
  tried.emplace(left, outcome);
  return outcome;
}

// The run after an interruption: it must complete, every file must hold an
// end state of a night run from one of the waypoints, and no scratch file
// may be left.
std::string RunRecovery(const Scenario& scenario) {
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
    return "the clean run's end state differs:\n" +
           DescribeDifference(scenario.waypoints.back(), after);
  return "";
}

namespace {

// The calls that flush a file's data to the disk.
bool IsFlush(const std::string& name) { return name == "fsync" || name == "fdatasync"; }

bool IsFileWrite(const std::string& name) {
  return name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" ||
         name == "pwritev2";
}

// A path argument of rename, renameat or renameat2 made absolute: a relative
// name is taken from the directory argument before it (renameat) or, without
// one or at AT_FDCWD, from the run's working directory (the programs never
// change it).
fs::path RenamePath(const TracedCall& call, std::size_t pathArg, bool hasDirArg,
                    const fs::path& cwd) {
  fs::path p = TracedPath(call.args.at(pathArg));
  if (p.is_absolute()) return p.lexically_normal();
  fs::path base = cwd;
  if (hasDirArg) {
    std::string dir = TracedPath(call.args.at(pathArg - 1));
    if (!dir.empty()) base = dir;
  }
  return (base / p).lexically_normal();
}

}  // namespace

DurabilityReport CheckSaveOrder(const std::vector<TracedCall>& calls, const fs::path& root,
                                const fs::path& cwd) {
  DurabilityReport report;
  std::ostringstream problems;
  for (const TracedCall& c : calls)
    for (const std::string& w : WriteSyscalls())
      if (c.name == w) report.writingCalls.insert(w);
  struct Save {
    std::string name;
    std::size_t rename;                   // its index in the log
    std::optional<std::size_t> made;      // the scratch's creation
    std::optional<std::size_t> dirFlush;  // the first flush of its directory after the rename
    std::string what;
  };
  std::vector<Save> saves;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const TracedCall& rename = calls[i];
    if (rename.result != 0) continue;
    fs::path from, to;
    if (rename.name == "rename" && rename.args.size() == 2) {
      from = RenamePath(rename, 0, false, cwd);
      to = RenamePath(rename, 1, false, cwd);
    } else if ((rename.name == "renameat" || rename.name == "renameat2") &&
               rename.args.size() >= 4) {
      from = RenamePath(rename, 1, true, cwd);
      to = RenamePath(rename, 3, true, cwd);
    } else {
      continue;
    }
    const fs::path rel = to.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") continue;
    Save save{rel.generic_string(), i, std::nullopt, std::nullopt, ""};
    report.saved.insert(save.name);
    // Back from the rename: the scratch's last change (a write, a cut, or,
    // for an empty file, its creation), and a flush after it.
    std::optional<std::size_t> lastWrite, flush;
    for (std::size_t j = i; j-- > 0 && !save.made;) {
      const TracedCall& c = calls[j];
      if (c.result < 0) continue;
      if (c.name == "openat" && TracedPath(c.returned) == from.string()) {
        save.made = j;
        if (!lastWrite) lastWrite = j;
      }
      if (lastWrite || c.args.empty() || TracedPath(c.args[0]) != from.string()) continue;
      if (IsFlush(c.name)) flush = j;
      if ((IsFileWrite(c.name) && c.result > 0) || c.name == "ftruncate") lastWrite = j;
    }
    // On from the rename: a flush of the directory that holds the new entry.
    for (std::size_t j = i + 1; j < calls.size() && !save.dirFlush; ++j) {
      const TracedCall& c = calls[j];
      if (IsFlush(c.name) && c.result == 0 && !c.args.empty() &&
          TracedPath(c.args[0]) == to.parent_path().string())
        save.dirFlush = j;
    }
    save.what = "save of " + save.name + " (call " + std::to_string(i + 1) + " of the log)";
    if (!lastWrite)
      problems << "  " << save.what << ": the scratch " << from.filename()
               << " was not made in this run\n";
    else if (!flush)
      problems << "  " << save.what << ": renamed without a flush after its last write\n";
    if (!save.dirFlush)
      problems << "  " << save.what << ": its directory is not flushed after the rename\n";
    saves.push_back(save);
  }
  // A save whose scratch was made after another's rename may depend on it
  // (control.dat counting the new users): that one's directory is flushed
  // before the later save is renamed. Saves made side by side and renamed
  // together depend on none of each other.
  for (const Save& first : saves) {
    if (!first.dirFlush) continue;
    for (const Save& later : saves) {
      if (!later.made || *later.made < first.rename || later.rename > *first.dirFlush) continue;
      problems << "  " << first.what << ": its directory is flushed only after the " << later.what
               << ", made after it\n";
      break;
    }
  }
  report.problems = problems.str();
  return report;
}

DurabilityReport CheckDurableSaves(const Scenario& scenario) {
  LayTree(scenario.root, scenario.before);
  std::vector<std::string> traced = WriteSyscalls();
  for (const char* more : {"writev", "pwritev", "pwritev2"}) traced.emplace_back(more);
  const std::vector<TracedCall> calls = TraceCalls(scenario.run, traced, scenario.runner);
  const fs::path root = fs::weakly_canonical(scenario.root);
  const fs::path cwd =
      fs::weakly_canonical(scenario.run.cwd.empty() ? fs::current_path() : scenario.run.cwd);
  return CheckSaveOrder(calls, root, cwd);
}

namespace {

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The terminal the programs run on (a pseudo-terminal); the next run has
// one of its own.
bool OnTerminal(const std::vector<std::string>& args) {
  return !args.empty() && TracedPath(args[0]).starts_with("/dev/pts/");
}

// An open that can change nothing: read-only, and of a regular file or a
// directory (a FIFO's or a device's open can act on the other side).
bool ReadOnlyOpen(const TracedCall& call) {
  if (call.args.size() < 3) return false;
  const std::string& flags = call.args[2];
  for (const char* writing : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"})
    if (Contains(flags, writing)) return false;
  if (!Contains(flags, "O_RDONLY")) return false;
  if (call.result < 0) return true;  // nothing was opened
  const std::string path = TracedPath(call.returned);
  if (path.empty() || path.starts_with("/dev/") || path.starts_with("/proc/")) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return ec || fs::is_regular_file(status) || fs::is_directory(status) ||
         status.type() == fs::file_type::not_found;
}

}  // namespace

bool MayChangeFiles(const TracedCall& call) {
  // Calls that act only on the process itself, its memory, its signals and
  // its file descriptors, or only read.
  static const std::set<std::string> kHarmless = {"read",
                                                  "pread64",
                                                  "readv",
                                                  "preadv",
                                                  "preadv2",
                                                  "lseek",
                                                  "fstat",
                                                  "newfstatat",
                                                  "stat",
                                                  "lstat",
                                                  "statx",
                                                  "statfs",
                                                  "fstatfs",
                                                  "close",
                                                  "poll",
                                                  "ppoll",
                                                  "select",
                                                  "pselect6",
                                                  "rt_sigaction",
                                                  "rt_sigprocmask",
                                                  "rt_sigreturn",
                                                  "sigaltstack",
                                                  "brk",
                                                  "munmap",
                                                  "mprotect",
                                                  "madvise",
                                                  "clock_gettime",
                                                  "clock_nanosleep",
                                                  "nanosleep",
                                                  "gettimeofday",
                                                  "getdents64",
                                                  "access",
                                                  "faccessat",
                                                  "faccessat2",
                                                  "readlink",
                                                  "readlinkat",
                                                  "getcwd",
                                                  "uname",
                                                  "futex",
                                                  "set_tid_address",
                                                  "set_robust_list",
                                                  "rseq",
                                                  "prlimit64",
                                                  "getrandom",
                                                  "arch_prctl",
                                                  "getpid",
                                                  "getppid",
                                                  "gettid",
                                                  "getuid",
                                                  "geteuid",
                                                  "getgid",
                                                  "getegid",
                                                  "getpgrp",
                                                  "getpgid",
                                                  "getsid",
                                                  "sysinfo",
                                                  "times",
                                                  "getrusage",
                                                  "sched_getaffinity",
                                                  "sched_yield",
                                                  "dup",
                                                  "dup2",
                                                  "dup3",
                                                  "fadvise64",
                                                  "umask",
                                                  "exit_group"};
  if (kHarmless.count(call.name)) return false;
  if (call.name == "openat") return !ReadOnlyOpen(call);
  // What is shown on the terminal, and how it is set up, go with this run's terminal.
  if (call.name == "write" || call.name == "writev" || call.name == "ioctl")
    return !OnTerminal(call.args);
  if (call.name == "fcntl" && call.args.size() >= 2) {
    const std::string& command = call.args[1];
    return !(command.starts_with("F_GET") || command == "F_SETFD" || command == "F_SETFL" ||
             command.starts_with("F_DUPFD"));
  }
  // A private mapping's pages are the process's own.
  if (call.name == "mmap") return call.args.size() < 4 || !Contains(call.args[3], "MAP_PRIVATE");
  return true;
}

std::vector<int> DistinctKillPoints(const std::vector<TracedCall>& log,
                                    const std::string& syscall) {
  std::vector<int> every;
  bool keepAll = false;
  for (const TracedCall& call : log) {
    if (call.name == syscall) every.push_back(static_cast<int>(every.size()) + 1);
    keepAll =
        keepAll || call.pid != log.front().pid ||
        (call.name == "mmap" && call.args.size() >= 4 && Contains(call.args[3], "MAP_SHARED"));
  }
  if (keepAll) return every;
  std::vector<int> points;
  bool changed = true;  // since the last call of `syscall` began
  int k = 0;
  for (const TracedCall& call : log) {
    if (call.name == syscall) {
      ++k;
      if (changed) points.push_back(k);
      changed = false;
    }
    changed = changed || MayChangeFiles(call);
  }
  return points;
}

namespace {

// What the sweeps of one scenario learn once and share: how often a clean
// run makes each call (every clean run makes the same calls), and the next
// run's outcome from each tree an interruption left.
struct Tried {
  std::map<std::string, int> calls;
  Recoveries next;
};

int Calls(const Scenario& scenario, const std::string& syscall, Tried& tried) {
  auto known = tried.calls.find(syscall);
  if (known != tried.calls.end()) return known->second;
  LayTree(scenario.root, scenario.before);
  const int calls = CountCalls(scenario.run, syscall, scenario.runner);
  tried.calls.emplace(syscall, calls);
  return calls;
}

SweepCount KillSweep(const Scenario& scenario, const std::string& syscall, Tried& tried) {
  SweepCount count;
  const int calls = Calls(scenario, syscall, tried);
  if (calls == 0) count.Fault(NoCalls(scenario, syscall));
  // The log of every call, from a clean run of its own; should it not make
  // the calls the counting run made, every call is tried.
  LayTree(scenario.root, scenario.before);
  const std::vector<TracedCall> log = TraceCalls(scenario.run, {"all"}, scenario.runner);
  std::vector<int> points = DistinctKillPoints(log, syscall);
  const auto made =
      std::count_if(log.begin(), log.end(), [&](const TracedCall& c) { return c.name == syscall; });
  if (made != calls) {
    points.clear();
    for (int k = 1; k <= calls; ++k) points.push_back(k);
  }
  count.alike = calls - static_cast<int>(points.size());
  for (int k : points) {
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
    const Tree left = SnapshotTree(scenario.root);
    std::string bad = CheckAllowed(scenario, left, true);
    if (!bad.empty()) {
      count.Fault(where + ":\n" + bad);
      continue;
    }
    std::string recovery = CheckRecovery(scenario, left, tried.next);
    if (!recovery.empty()) count.Fault(where + ": " + recovery);
  }
  return count;
}

SweepCount ErrorSweep(const Scenario& scenario, const std::string& syscall,
                      const std::string& error, Tried& tried) {
  SweepCount count;
  const int calls = Calls(scenario, syscall, tried);
  if (calls == 0) count.Fault(NoCalls(scenario, syscall));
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
    if (r.exitCode == scenario.otherCompletion) {
      bool known = false;
      for (const Tree& other : scenario.otherEnds) known = known || tree == other;
      if (!known || r.err.empty())
        count.Fault(where +
                    ": completed otherwise without its report or its state: " + r.Describe());
      continue;
    }
    bool reported = scenario.reportsError ? scenario.reportsError(r) : !r.err.empty();
    if (!reported) count.Fault(where + ": failed without a report: " + r.Describe());
    std::string bad = CheckAllowed(scenario, tree, cleanupMayFail);
    if (!bad.empty()) {
      count.Fault(where + ": " + r.Describe() + "\n" + bad);
      continue;
    }
    std::string recovery = CheckRecovery(scenario, tree, tried.next);
    if (!recovery.empty()) count.Fault(where + ": " + recovery);
  }
  return count;
}

}  // namespace

SweepCount KillSweep(const Scenario& scenario, const std::string& syscall) {
  Tried tried;
  return KillSweep(scenario, syscall, tried);
}

SweepCount ErrorSweep(const Scenario& scenario, const std::string& syscall,
                      const std::string& error) {
  Tried tried;
  return ErrorSweep(scenario, syscall, error, tried);
}

SweepCount KillAndErrorSweep(const Scenario& scenario, const std::string& syscall,
                             bool fileWritesOnly) {
  Tried tried;
  SweepCount count = KillSweep(scenario, syscall, tried);
  if (fileWritesOnly && syscall == "write") return count;
#ifdef QUILLET_SANITIZED
  // The sanitizer runtime's own writes would take the injected error.
  if (syscall == "write") return count;
#endif
  for (const char* error : {"ENOSPC", "EIO"})
    count.Add(ErrorSweep(scenario, syscall, error, tried));
  return count;
}

}  // namespace quillet::reliability
