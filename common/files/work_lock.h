// The working directory's lock: one exclusive advisory lock on quillet.lck,
// taken by every program around each read-modify-write of the shared files
// (control.dat, the batch files, the settings) so that QLET, QLBULL and
// QLETINIT running side by side never lose a record.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/files/lock_file.h"
#include "common/files/run_context.h"
#include "common/process/environment.h"

namespace quillet {

// Seconds a take waits (0 for not at all), up to a day.
inline constexpr NumberSetting kLockWaitSetting = {"QUILLET_LOCK_WAIT", 0, kLongestWaitSeconds,
                                                   600};

// How long a take waits: $QUILLET_LOCK_WAIT seconds, 600 when unset.
std::chrono::seconds WorkLockWaitBound();

// The lock stayed held past the wait bound; nothing was changed. `holder`
// names the process that holds it ("<program> <pid>", " (a preview)" after a
// take only to read), empty when that cannot be known ("held by another
// process"); `note` ends the message (a lock file others can open).
class WorkLockTimeout : public std::runtime_error {
 public:
  // `bound` is said in whole seconds, as QUILLET_LOCK_WAIT gives it.
  WorkLockTimeout(std::string holder, std::chrono::milliseconds bound, std::string_view note = {});
  const std::string& holder() const { return holder_; }

 private:
  std::string holder_;
};

// The sysop gave up the wait for the lock; nothing was changed.
class WorkLockGivenUp : public std::runtime_error {
 public:
  explicit WorkLockGivenUp(std::string_view holder, std::string_view note = {});
};

// The lock cannot be had at all (a file system without locks, something
// other than a regular file at the name): "cannot lock quillet.lck: <reason>".
// A lock file that cannot be created or opened is a DosError naming it.
class WorkLockUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lock held, as a token: a function that reads working files
// consistently takes `const WorkLock&` (either kind), one that changes a
// working file takes `const ChangingLock&`, so a change under a reading lock,
// or with no lock at all, does not compile. A token is the hold itself: it
// is neither copied nor moved, and each use asserts that it still holds.
//
// Holds the lock for its lifetime. Guards nest: within one process only the
// outermost of a directory's guards takes and releases it, so a step that
// locks for itself can run inside a night that holds the lock throughout; a
// changing lock inside a reading one is a fault of the program
// (std::logic_error). Stop signals wait until the lock is released. A take
// waits for the lock up to WorkLockWaitBound(), showing the wait through the
// run context's lockWait; it throws WorkLockTimeout, WorkLockGivenUp,
// WorkLockUnavailable or DosError.
class WorkLock {
 public:
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;

  // This token was taken and not yet let go, and the process holds the lock.
  bool Held() const;

  // The run the lock was taken by: what is read or saved under the lock
  // opens its files with it.
  const RunContext& context() const { return context_; }

  // Which take of the lock this token stands for (nested guards share the
  // outermost's). What may outlive the token (a save group) keeps this and
  // asks HoldLasts, never the token itself.
  using HoldId = std::uint64_t;
  HoldId hold() const { return hold_; }
  static bool HoldLasts(HoldId hold);

  // What a take is for.
  enum class Use { kChanging, kReading };

 protected:
  WorkLock(const RunContext& context, int directoryFd, const std::filesystem::path& lockPath,
           Use use);
  ~WorkLock();

 private:
  const RunContext& context_;
  int dirFd_;
  HoldId hold_ = 0;
};

// Only to read consistently (a preview, the phone book viewer): an existing
// lock file is opened read-only and keeps its holder line, and no leftover
// scratch file is removed; a missing one is created as for a change.
class ReadingLock : public WorkLock {
 public:
  explicit ReadingLock(const RunContext& context);
  // The lock of another directory, as ChangingLock's below.
  ReadingLock(const RunContext& context, int directoryFd, const std::filesystem::path& lockPath);
};

// The permission to change the working files. Each take also removes the
// scratch files that dead runs left in the directory.
class ChangingLock : public WorkLock {
 public:
  // The lock of the run's working directory.
  explicit ChangingLock(const RunContext& context);
  // The lock of another directory, by its descriptor; `lockPath` names its
  // lock file in messages.
  ChangingLock(const RunContext& context, int directoryFd, const std::filesystem::path& lockPath);
  ChangingLock(ChangingLock&&) = delete;
  ChangingLock& operator=(ChangingLock&&) = delete;
};

// True while this process holds a lock: from the take on (not while it
// waits for another run to let go) until the outermost guard is let go.
bool WorkLockHeld();

}  // namespace quillet
