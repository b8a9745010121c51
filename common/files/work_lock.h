// The working directory's lock: one exclusive advisory lock on quillet.lck,
// taken by every program around each read-modify-write of the shared files
// (control.dat, the batch files, the settings) so that QLET, QLBULL and
// QLETINIT running side by side never lose a record.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/process/environment.h"

namespace quillet {

inline constexpr std::string_view kWorkLockFile = "quillet.lck";

// How a program shows that it waits for another to let go of the lock.
struct WorkLockWaitNotice {
  // Once, when the lock is found held by another run. `holder` is what that
  // run wrote into the lock file ("qlbull 1234"), empty when unknown or when
  // that process is gone.
  std::function<void(std::string_view holder)> begin;
  // Once, when that wait ends (the lock taken or given up).
  std::function<void()> end;
  // Between tries: waits up to `wait` for the sysop to give up the wait;
  // true when they did (WorkLockGivenUp). Without it the wait only sleeps.
  std::function<bool(std::chrono::milliseconds wait)> giveUp;
};

// Names this program in the lock file ("qlet") and sets how its waits show.
// Called once at start-up; without it the lock file names "quillet".
void SetWorkLockOwner(std::string_view program, WorkLockWaitNotice notice = {});

// Seconds a take waits (0 for not at all), up to a day.
inline constexpr NumberSetting kLockWaitSetting = {"QUILLET_LOCK_WAIT", 0, kLongestWaitSeconds,
                                                   600};

// How long a take waits: $QUILLET_LOCK_WAIT seconds, 600 when unset.
std::chrono::seconds WorkLockWaitBound();

// The lock stayed held past the wait bound; nothing was changed. The holder
// is named only while its process lives ("held by another process" otherwise).
class WorkLockTimeout : public std::runtime_error {
 public:
  explicit WorkLockTimeout(std::string holder);
  const std::string& holder() const { return holder_; }

 private:
  WorkLockTimeout(std::string alive, int);
  std::string holder_;
};

// The sysop gave up the wait for the lock; nothing was changed.
class WorkLockGivenUp : public std::runtime_error {
 public:
  explicit WorkLockGivenUp(std::string_view holder);
};

// The lock cannot be had at all (a file system without locks, something
// other than a regular file at the name): "cannot lock quillet.lck: <reason>".
// A lock file that cannot be created or opened is a DosError naming it.
class WorkLockUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds the lock for its lifetime. Guards nest: within one process only the
// outermost takes and releases it, so a step that locks for itself can run
// inside a night that holds the lock throughout. Each take also removes the
// scratch files that dead runs left in the working directory. Stop signals
// wait until the lock is released.
class WorkLock {
 public:
  enum class Use {
    kChanging,
    // Only to read consistently (a preview): an existing lock file is opened
    // read-only and keeps its holder line, and no leftover scratch file is
    // removed; a missing one is created as for a change.
    kReading,
  };
  // Waits for the lock up to WorkLockWaitBound(); throws WorkLockTimeout,
  // WorkLockGivenUp, WorkLockUnavailable or DosError.
  explicit WorkLock(Use use = Use::kChanging);
  ~WorkLock();
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;
};

// True while this process holds the lock.
bool WorkLockHeld();

}  // namespace quillet
