#include "common/files/work_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/process_state.h"
#include "common/files/scratch_file.h"
#include "common/files/stop_deferral.h"
#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"
#include "common/process/environment.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kRetryEvery{50};
constexpr std::size_t kHolderTextMax = 80;
// "<program> <pid>" blank-padded to one width, then a newline: each holder
// writes over the last one's line whole, so no cut frees the file's block
// first and no stale bytes stay behind.
constexpr std::size_t kHolderLineWidth = 32;
// Only the directory's owner and group may open the lock: flock needs no more
// than a read-only descriptor, so anyone who can open it could hold it.
constexpr mode_t kLockFileMode = 0660;

// The lock file opened for a take.
struct LockFile {
  UniqueFd fd;
  bool writable = false;  // a lock file opened read-only gets no holder line
};

// Where a take's lock file is: a directory's descriptor and, for messages,
// the lock file's path (empty: the current directory's).
struct LockPlace {
  int dirFd;
  const fs::path& lockPath;

  std::string ForMessages() const {
    return lockPath.empty() ? AbsoluteLinuxPath(kWorkLockFile) : lockPath.string();
  }
};

LockState& State() { return Process().lock; }

std::string CannotLock(std::string_view reason) {
  return "cannot lock " + std::string(kWorkLockFile) + ": " + std::string(reason);
}

// "<program> <pid>" while that process lives, empty otherwise: a holder long
// gone is never named. kill(pid, 0) answers EPERM for another account's.
std::string WhileAlive(std::string holder) {
  const auto space = holder.rfind(' ');
  if (space == std::string::npos) return {};
  const std::string digits = holder.substr(space + 1);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return {};
  const pid_t pid = static_cast<pid_t>(std::stol(digits));
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return {};
  return holder;
}

// What the holder wrote: "<program> <pid>", first line only, while it lives.
std::string ReadHolder(int fd) {
  char text[kHolderTextMax];
  ssize_t n = Sys().pread(fd, text, sizeof text, 0);
  if (n <= 0) return {};
  std::string holder(text, static_cast<std::size_t>(n));
  holder = holder.substr(0, holder.find_first_of("\r\n"));
  holder.erase(holder.find_last_not_of(' ') + 1);
  for (char& c : holder)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return WhileAlive(std::move(holder));
}

void WriteHolder(int fd, const std::string& program) {
  std::string text = program + " " + std::to_string(::getpid());
  text.resize(std::max(text.size(), kHolderLineWidth - 1), ' ');
  text += '\n';
  // Only a name for waiters to show: a failure to write it changes nothing.
  // A longer file (another build's, or planted) is cut to the line.
  struct stat st {};
  if (Sys().fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(text.size()))
    (void)Sys().ftruncate(fd, static_cast<off_t>(text.size()));
  (void)!Sys().pwrite(fd, text.data(), text.size(), 0);
}

// Reading (a preview) opens an existing lock file read-only and changes
// nothing of it.
LockFile OpenLockFile(const LockPlace& place, WorkLock::Use use) {
  // A lock file opened to read is left as it was found.
  bool asFound = use == WorkLock::Use::kReading;
  const std::string name(kWorkLockFile);
  // O_NONBLOCK: a FIFO planted at the name must not hang the open.
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  LockFile file;
  UniqueFd& fd = file.fd;
  if (asFound) fd = UniqueFd(Sys().openat(place.dirFd, name.c_str(), O_RDONLY | kFlags, 0));
  if (!fd && (!asFound || errno == ENOENT)) {
    fd =
        UniqueFd(Sys().openat(place.dirFd, name.c_str(), O_RDWR | O_CREAT | kFlags, kLockFileMode));
    file.writable = static_cast<bool>(fd);
    asFound = false;
  }
  // One left by another account (root's 0644 of older builds) still locks
  // read-only; it is never removed.
  if (!fd && errno == EACCES) {
    fd = UniqueFd(Sys().openat(place.dirFd, name.c_str(), O_RDONLY | kFlags, 0));
    if (!fd) errno = EACCES;
  }
  // A symlink planted at the name is never followed.
  if (!fd && errno == ELOOP) throw WorkLockUnavailable(CannotLock("not a regular file"));
  // A lock file that cannot be made is a file error like any other.
  if (!fd) {
    const int err = errno;
    throw DosError(DosErrorFromErrno(err), std::string(kWorkLockFile))
        .Because(err, place.ForMessages());
  }
  struct stat st {};
  if (Sys().fstat(fd.get(), &st) != 0)
    throw DosError(DosErrorFromErrno(errno), std::string(kWorkLockFile));
  if (!S_ISREG(st.st_mode)) throw WorkLockUnavailable(CannotLock("not a regular file"));
  // Ours from a time when others could open it: only owner and group now.
  if (!asFound && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXO) != 0)
    (void)Sys().fchmod(fd.get(), kLockFileMode);
  return file;
}

// True when taken; false when another run holds it.
bool TryLock(int fd) {
  for (;;) {
    if (Sys().flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    throw WorkLockUnavailable(CannotLock(std::strerror(errno)));
  }
}

// Waits until the lock is taken; returns the descriptor that holds it.
UniqueFd TakeLock(const RunContext& context, const LockPlace& place, WorkLock::Use use,
                  LockState& state) {
  LockFile file = OpenLockFile(place, use);
  const int fd = file.fd.get();
  const WorkLockWaitNotice& notice = context.lockWait;
  if (!TryLock(fd)) {
    const std::chrono::milliseconds bound = context.lockWaitBound.value_or(WorkLockWaitBound());
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string holder = ReadHolder(fd);
    if (notice.begin) notice.begin(holder);
    bool taken = false;
    try {
      while (!(taken = TryLock(fd)) && std::chrono::steady_clock::now() < deadline) {
        // Waiting, no lock is held: a stop may act meanwhile.
        if (state.holds.empty()) state.stop.reset();
        bool givenUp = false;
        if (notice.giveUp)
          givenUp = notice.giveUp(kRetryEvery);
        else
          std::this_thread::sleep_for(kRetryEvery);
        if (!state.stop) state.stop = std::make_unique<DeferredStop>();
        if (givenUp) throw WorkLockGivenUp(holder);
        if (holder.empty()) holder = ReadHolder(fd);
      }
    } catch (...) {
      if (notice.end) notice.end();
      throw;
    }
    if (notice.end) notice.end();
    if (!taken) throw WorkLockTimeout(holder, bound);
  }
  if (file.writable) WriteHolder(fd, context.program);
  return std::move(file.fd);
}

}  // namespace

std::chrono::seconds WorkLockWaitBound() {
  return std::chrono::seconds(EnvironmentNumber(kLockWaitSetting));
}

WorkLockTimeout::WorkLockTimeout(std::string holder, std::chrono::milliseconds bound)
    : WorkLockTimeout(WhileAlive(std::move(holder)), bound, 0) {}

WorkLockTimeout::WorkLockTimeout(std::string alive, std::chrono::milliseconds bound, int)
    : std::runtime_error(
          std::string(kWorkLockFile) + " is held by " +
          (alive.empty() ? std::string("another process") : alive) + "; gave up after " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
          " seconds, nothing changed"),
      holder_(std::move(alive)) {}

WorkLockGivenUp::WorkLockGivenUp(std::string_view holder)
    : std::runtime_error(std::string(kWorkLockFile) + " is held by " +
                         (holder.empty() ? std::string("another process") : std::string(holder)) +
                         "; gave up at Esc, nothing changed") {}

WorkLock::WorkLock(const RunContext& context, int directoryFd, const fs::path& lockPath, Use use)
    : context_(context), dirFd_(directoryFd) {
  LockState& state = State();
  if (LockHold* hold = state.Find(directoryFd)) {
    if (use == Use::kChanging && !hold->changing)
      throw std::logic_error("a changing lock taken inside a reading one on " +
                             std::string(kWorkLockFile));
    ++hold->depth;
    hold_ = hold->serial;
    return;
  }
  if (directoryFd < 0)
    throw std::logic_error(context.program + " has no working directory to lock");
  const LockPlace place{directoryFd, lockPath};
  const bool first = state.holds.empty();
  UniqueFd fd;
  try {
    // Held back before the take, so no stop can land between take and mask.
    if (first) state.stop = std::make_unique<DeferredStop>();
    fd = TakeLock(context, place, use, state);
    // Only a holder of the lock may decide that a scratch file is a dead
    // run's: a live run's is never taken for one.
    if (use == Use::kChanging) RemoveLeftoverScratch(context, directoryFd);
  } catch (...) {
    if (first) state.stop.reset();
    throw;
  }
  hold_ = ++state.lastSerial;
  state.holds.push_back({hold_, directoryFd, 1, use == Use::kChanging, std::move(fd)});
}

WorkLock::~WorkLock() {
  hold_ = 0;
  LockState& state = State();
  LockHold* hold = state.Find(dirFd_);
  if (hold == nullptr || --hold->depth > 0) return;
  // Closing the last descriptor releases the lock.
  state.holds.erase(state.holds.begin() + (hold - state.holds.data()));
  if (state.holds.empty()) state.stop.reset();
}

bool WorkLock::Held() const { return HoldLasts(hold_); }

bool WorkLock::HoldLasts(HoldId hold) { return hold != 0 && State().Holding(hold); }

ReadingLock::ReadingLock(const RunContext& context)
    : WorkLock(context, context.workDir.get(), {}, Use::kReading) {}

ReadingLock::ReadingLock(const RunContext& context, int directoryFd, const fs::path& lockPath)
    : WorkLock(context, directoryFd, lockPath, Use::kReading) {}

ChangingLock::ChangingLock(const RunContext& context)
    : WorkLock(context, context.workDir.get(), {}, Use::kChanging) {}

ChangingLock::ChangingLock(const RunContext& context, int directoryFd, const fs::path& lockPath)
    : WorkLock(context, directoryFd, lockPath, Use::kChanging) {}

bool WorkLockHeld() { return !State().holds.empty(); }

}  // namespace quillet
