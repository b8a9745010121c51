// The sweeps: one step of a real program, interrupted (SIGKILL) or failed
// (ENOSPC, EIO) at every call of one system call in turn, with the files
// checked after each interruption and after the run that follows it.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/support.h"

namespace quillet::reliability {

struct Scenario {
  std::string name;
  fs::path root;  // the whole tree under it is checked
  Tree before;    // laid down before every run
  RunSpec run;    // the step
  // The states the step passes through on a clean run, its end state last
  // (waypoints.back()). After an interruption every file must hold its
  // contents in `before` or in one of these (or be absent where they are).
  std::vector<Tree> waypoints;
  // Other end states a completed run may leave, for instance when the
  // user-file copy failed and the night ran on the previous copy.
  std::vector<Tree> otherEnds;
  // A non-zero exit status with which the step still completes, leaving one
  // of otherEnds and a report (qlbull's 3: completed on the previous copy);
  // -1 for none.
  int otherCompletion = -1;
  // The end states of the step run again from each waypoint: what the run
  // after an interruption may leave (a bulletin rewritten from a batch file
  // that the interrupted run had already packed, for instance).
  std::vector<Tree> recoveryEnds;
  // Files every run rebuilds before it reads them (the user-file copy): after
  // an interrupted or failed run they may hold anything or be gone, since
  // the next run makes them afresh; the run after it must still leave them whole.
  std::vector<std::string> rebuiltEveryRun = {"work/qletdata.dat"};
  // Runs the step (a program on a terminal with its keys, say); default RunProgram.
  std::function<RunResult(const RunSpec&)> runner;
  // Decides whether a run that failed on an injected error told the user;
  // default: something on standard error.
  std::function<bool(const RunResult&)> reportsError;
};

// Lays down `before`, runs the step cleanly, and checks the end state is
// waypoints.back(); "" when it is, otherwise what differs.
std::string CheckCleanRun(const Scenario& scenario);

// Every call of `syscall` killed in turn: after the kill each file is whole
// in one of its allowed states; the next run completes, leaves exactly the
// end state and no scratch file. Calls that would leave the files exactly as
// the call before them leaves them are tried once (DistinctKillPoints).
SweepCount KillSweep(const Scenario& scenario, const std::string& syscall);

// A kill at a call (strace kills on entry) leaves what the calls before it
// did; the killed process's memory, open files and locks go with it. So when
// call k-1 of `syscall`, and every call between it and call k, change
// nothing outside the process (a read-only open of a regular file, a read, a
// write to the terminal), a kill at call k leaves the files a kill at call
// k-1 leaves, and the run after it makes the same calls. From the log of
// every call of one clean run (TraceCalls with {"all"}): the numbers, from
// 1, of the calls of `syscall` left to kill at. The first is always one; a
// log of more than one process, or with a shared memory mapping (whose
// writes make no call), keeps every call.
std::vector<int> DistinctKillPoints(const std::vector<TracedCall>& log, const std::string& syscall);

// True unless `call` certainly changes nothing a later run or a check can
// see: every call not known to be harmless counts as a change.
bool MayChangeFiles(const TracedCall& call);

// Every call of `syscall` failed in turn with `error` ("ENOSPC", "EIO"): the
// run either completes with an allowed end state, or ends non-zero with a
// report, every file whole in an allowed state and no scratch file left; the
// next run completes with the end state.
SweepCount ErrorSweep(const Scenario& scenario, const std::string& syscall,
                      const std::string& error);

// KillSweep, then ErrorSweep with ENOSPC and with EIO, at every call of
// `syscall`. A program on a terminal writes to it with write: a failed write
// there leaves it waiting behind a screen the typist cannot read, so
// `fileWritesOnly` leaves the errors out on write.
SweepCount KillAndErrorSweep(const Scenario& scenario, const std::string& syscall,
                             bool fileWritesOnly);

// What one clean run of the step shows in its system-call log.
struct DurabilityReport {
  std::set<std::string> saved;         // files replaced by a rename, relative to the root
  std::set<std::string> writingCalls;  // the calls of WriteSyscalls() the step makes
  std::string problems;                // "" when every save is in order
};

// The step run once, cleanly, under strace. Every whole-file save (a rename
// over a file under the root) must be durable: the scratch file written,
// then flushed (fsync or fdatasync), then renamed, then its directory
// flushed. A kill never loses what is in the page cache, so the kill sweeps
// cannot see a missing flush; this order can. (qletdata.dat is no such save:
// every run overwrites it in place from the user file, unflushed.)
DurabilityReport CheckDurableSaves(const Scenario& scenario);

// The order check of CheckDurableSaves on a log already traced (strace -f
// -y of WriteSyscalls(), paths under `root`, relative ones taken from
// `cwd`). Saves may be grouped: scratch files written side by side, flushed,
// renamed, each directory flushed once. A save whose scratch is made after
// another's rename must find that one's directory flushed before its own
// rename, since it may depend on it.
DurabilityReport CheckSaveOrder(const std::vector<TracedCall>& calls, const fs::path& root,
                                const fs::path& cwd);

// The files of `tree` that are not in any allowed state of the scenario ("" when none).
std::string CheckAllowed(const Scenario& scenario, const Tree& tree, bool extrasAllowed);

// The writing calls of qletinit's saves, each of them swept.
inline const std::vector<std::string> kSetupSaveCalls = {
    "openat", "write", "pwrite64", "fsync", "renameat",
    // The working-directory lock, taken around the work.
    "flock"};

}  // namespace quillet::reliability
