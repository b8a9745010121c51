#include "common/files/work_lock.h"

#include <fcntl.h>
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

#include "common/files/checked_directory.h"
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
// A holder's record lock from this byte on is a change made through a lock
// file this account can only read (no write lock to be had there); a read
// lock from byte 0 is a take only to read.
constexpr off_t kReadOnlyChangeStart = 1;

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

// Control bytes of a name read from a file or from /proc shown as blanks.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The program the holder line names, when the line is that of process `pid`.
std::string ProgramFromLine(int fd, pid_t pid) {
  char text[kHolderTextMax];
  const ssize_t n = ReadFully(fd, text, sizeof text, 0);
  if (n <= 0) return {};
  std::string line(text, static_cast<std::size_t>(n));
  line = line.substr(0, line.find_first_of("\r\n"));
  line.erase(line.find_last_not_of(' ') + 1);
  const auto space = line.rfind(' ');
  if (space == std::string::npos || line.substr(space + 1) != std::to_string(pid)) return {};
  return Printable(line.substr(0, space));
}

// The program /proc says process `pid` runs, where /proc shows it (a
// sandboxed unit may hide it).
std::string ProgramFromProc(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const UniqueFd fd(Sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd) return {};
  char text[kHolderTextMax];
  const ssize_t n = ReadFully(fd.get(), text, sizeof text, 0);
  if (n <= 0) return {};
  std::string name(text, static_cast<std::size_t>(n));
  return Printable(name.substr(0, name.find('\n')));
}

// The process that holds the lock, as the kernel reports its record lock:
// "<program> <pid>", the program as its holder line or /proc names it, and
// " (a preview)" for a take only to read. Empty when no process holds a
// record lock (a holder line of a run long gone names nobody) or its program
// cannot be known.
std::string NameHolder(int fd) {
  struct ::flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  if (Sys().fcntl(fd, F_GETLK, &query) != 0 || query.l_type == F_UNLCK || query.l_pid <= 0)
    return {};
  std::string program = ProgramFromLine(fd, query.l_pid);
  if (program.empty()) program = ProgramFromProc(query.l_pid);
  if (program.empty()) return {};
  std::string name = program + " " + std::to_string(query.l_pid);
  if (query.l_type == F_RDLCK && query.l_start < kReadOnlyChangeStart) name += " (a preview)";
  return name;
}

// Said when a wait ends without the lock, where accounts beyond the owner and
// group may open the lock file, and so hold it (one left by older builds).
std::string OpenToOthersNote(int fd) {
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0 || !OpenToOthers(st)) return {};
  return "; every account can open " + std::string(kWorkLockFile) + " (mode " + ModeText(st) +
         ") and so hold it: a run as root mends it";
}

// One holder line: `text` blank-padded to the line's width.
void WriteHolderLine(int fd, std::string text) {
  text.resize(std::max(text.size(), kHolderLineWidth - 1), ' ');
  text += '\n';
  // Only a name for waiters to show: a failure to write it changes nothing.
  // A longer file (another build's, or planted) is cut to the line.
  struct stat st {};
  if (Sys().fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(text.size()))
    (void)Sys().ftruncate(fd, static_cast<off_t>(text.size()));
  (void)!Sys().pwrite(fd, text.data(), text.size(), 0);
}

void WriteHolder(int fd, const std::string& program) {
  WriteHolderLine(fd, program + " " + std::to_string(::getpid()));
}

// Beside the flock, a classic record lock on the whole file: only these
// report their holder's pid (F_GETLK; open file description locks report
// -1), so a waiter names the process that holds the lock, not whatever the
// holder line says. A write lock for a change, a read lock for a take only
// to read. The kernel drops it when this process closes any descriptor of
// the file, and no child inherits it; a failure leaves the holder unnamed.
void TakeRecordLock(const LockFile& file, WorkLock::Use use) {
  struct ::flock lock {};
  lock.l_whence = SEEK_SET;
  lock.l_type = use == WorkLock::Use::kChanging && file.writable ? F_WRLCK : F_RDLCK;
  if (use == WorkLock::Use::kChanging && !file.writable) lock.l_start = kReadOnlyChangeStart;
  (void)Sys().fcntl(file.fd.get(), F_SETLK, &lock);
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

// Waits until the lock is taken; returns the lock file that holds it.
LockFile TakeLock(const RunContext& context, const LockPlace& place, WorkLock::Use use,
                  LockState& state) {
  LockFile file = OpenLockFile(place, use);
  const int fd = file.fd.get();
  const WorkLockWaitNotice& notice = context.lockWait;
  if (!TryLock(fd)) {
    const std::chrono::milliseconds bound = context.lockWaitBound.value_or(WorkLockWaitBound());
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (notice.begin) notice.begin(NameHolder(fd));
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
        if (givenUp) throw WorkLockGivenUp(NameHolder(fd), OpenToOthersNote(fd));
      }
    } catch (...) {
      if (notice.end) notice.end();
      throw;
    }
    if (notice.end) notice.end();
    if (!taken) throw WorkLockTimeout(NameHolder(fd), bound, OpenToOthersNote(fd));
  }
  TakeRecordLock(file, use);
  if (file.writable) WriteHolder(fd, context.program);
  return file;
}

}  // namespace

std::chrono::seconds WorkLockWaitBound() {
  return std::chrono::seconds(EnvironmentNumber(kLockWaitSetting));
}

WorkLockTimeout::WorkLockTimeout(std::string holder, std::chrono::milliseconds bound,
                                 std::string_view note)
    : std::runtime_error(
          std::string(kWorkLockFile) + " is held by " +
          (holder.empty() ? std::string("another process") : holder) + "; gave up after " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
          " seconds, nothing changed" + std::string(note)),
      holder_(std::move(holder)) {}

WorkLockGivenUp::WorkLockGivenUp(std::string_view holder, std::string_view note)
    : std::runtime_error(std::string(kWorkLockFile) + " is held by " +
                         (holder.empty() ? std::string("another process") : std::string(holder)) +
                         "; gave up at Esc, nothing changed" + std::string(note)) {}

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
  LockFile file;
  try {
    // Held back before the take, so no stop can land between take and mask.
    if (first) state.stop = std::make_unique<DeferredStop>();
    file = TakeLock(context, place, use, state);
    // Only a holder of the lock may decide that a scratch file is a dead
    // run's: a live run's is never taken for one.
    if (use == Use::kChanging) RemoveLeftoverScratch(context, directoryFd);
  } catch (...) {
    if (first) state.stop.reset();
    throw;
  }
  hold_ = ++state.lastSerial;
  state.holds.push_back(
      {hold_, directoryFd, 1, use == Use::kChanging, std::move(file.fd), file.writable});
}

WorkLock::~WorkLock() {
  hold_ = 0;
  LockState& state = State();
  LockHold* hold = state.Find(dirFd_);
  if (hold == nullptr || --hold->depth > 0) return;
  // The next waiter finds no name of a run that holds nothing. Closing the
  // last descriptor then releases the lock.
  if (hold->named) WriteHolderLine(hold->fd.get(), {});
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
