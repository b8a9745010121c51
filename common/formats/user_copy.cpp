#include "common/formats/user_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/privilege.h"
#include "common/files/scratch_file.h"
#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"
#include "common/files/work_lock.h"
#include "common/formats/records.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUserFileInDataDirectory = "userfile.dat";
constexpr std::string_view kUserFileName = "USERFILE.DAT";
constexpr std::string_view kCopiedMessage = "        1 file(s) copied";
constexpr std::size_t kChunkBytes = 256 * 1024;

// A failure of one system call of the copy: the errno, and whether any byte
// may already have reached the target.
struct CopyFailure {
  int err;
  bool targetTouched;
  bool inSource;  // the source could not be read (rather than the target written)
};

// Copies the first `size` bytes of `in` to the start of `out`; fewer when the
// source has shrunk since its open. Returns the bytes copied. copy_file_range
// moves the data inside the kernel; where it cannot (another file system, an
// old kernel), plain reads and writes do the same.
std::int64_t CopyBytes(int in, int out, std::int64_t size) {
  std::int64_t done = 0;
  bool kernelCopy = true;
  std::vector<std::uint8_t> chunk;
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - done, 1 << 30));
    if (kernelCopy) {
      loff_t inOff = done, outOff = done;
      ssize_t n = Sys().copy_file_range(in, &inOff, out, &outOff, want, 0);
      if (n < 0 && done == 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        throw CopyFailure{errno, true, false};
      }
      if (n == 0) break;  // the source ends early
      done += n;
      continue;
    }
    chunk.resize(kChunkBytes);
    ssize_t n =
        Sys().pread(in, chunk.data(), std::min(want, chunk.size()), static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CopyFailure{errno, done > 0, true};
    }
    if (n == 0) break;
    for (ssize_t put = 0; put < n;) {
      ssize_t w = Sys().pwrite(out, chunk.data() + put, static_cast<std::size_t>(n - put),
                               static_cast<off_t>(done + put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw CopyFailure{w < 0 ? errno : ENOSPC, true, false};
      put += w;
    }
    done += n;
  }
  return done;
}

// An existing qletdata.dat that can be overwritten where it stands: a regular
// file of one name only (a second hard link would be written through), never
// reached through a symbolic link, opened without waiting on it.
UniqueFd OpenForOverwrite(const fs::path& target, mode_t mode) {
  UniqueFd fd(Sys().open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd) return fd;
  struct stat st {};
  if (Sys().fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      ((st.st_mode & 07777) != mode && Sys().fchmod(fd.get(), mode) != 0))
    return UniqueFd();
  return fd;
}

// Takes the room from byte `from` up to `size` before the copy writes there.
// The errno of a full disk or quota (the copy would fail on it part way);
// 0 when the room is there or the file system cannot reserve it ahead.
int ReserveRoom(int fd, std::int64_t from, std::int64_t size) {
  if (from >= size || Sys().fallocate(fd, FALLOC_FL_KEEP_SIZE, from, size - from) == 0) return 0;
  return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? errno : 0;
}

bool IsRegularFile(const fs::path& p) {
  struct stat st {};
  return Sys().lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int NumberFor(int err, const fs::path& p) {
  if (err == ENOENT) {
    std::error_code ec;
    if (!fs::is_directory(DirectoryOf(p), ec)) return kPathNotFound;
  }
  return DosErrorFromErrno(err);
}

// `err` and `at`: what the system said and where, when known.
UserCopyOutcome Failed(int number, std::string_view file, const fs::path& target,
                       std::string_view concerns, int err = 0, const fs::path& at = {}) {
  UserCopyOutcome outcome;
  outcome.error = number;
  outcome.file = std::string(concerns);
  outcome.systemError = err;
  if (!at.empty()) outcome.linuxPath = AbsoluteLinuxPath(at);
  outcome.previousCopy = IsRegularFile(target);
  // One line, as a command processor reports a failed copy.
  outcome.message = FormatDosError(DosError(number, std::string(file)), ErrorStyle::kCommandLine);
  return outcome;
}

}  // namespace

std::string UserCopyCommand(std::string_view verb, const DosName& dataDirectory) {
  std::string command(verb);
  command += ' ';
  command += DosFileIn(dataDirectory, kUserFileInDataDirectory).text();
  command += ' ';
  command += kUserCopyFile.text();
  return command;
}

namespace {

bool SameStatus(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// One try of the copy. `held`: the user file looked the same after it as
// before.
UserCopyOutcome CopyOnce(const fs::path& source, const fs::path& target, const DosName& sourceName,
                         const DosName& targetName, const UserCopyTiming& timing, bool& held) {
  RefuseUntrustedLink(source);
  // O_NONBLOCK: a FIFO planted as the user file must not stop the run.
  UniqueFd in(Sys().open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!in) {
    const int err = errno;
    int number = NumberFor(err, source);
    return Failed(number, number == kFileNotFound ? kUserFileName : "", target, sourceName.text(),
                  err, source);
  }
  struct stat st {};
  if (Sys().fstat(in.get(), &st) != 0) {
    const int err = errno;
    return Failed(NumberFor(err, source), kUserFileName, target, sourceName.text(), err, source);
  }
  if (!S_ISREG(st.st_mode)) {
    UserCopyOutcome outcome =
        Failed(kPathFileAccessError, "", target, sourceName.text(), 0, source);
    outcome.message += " - " + std::string(kUserFileName) + " is not a regular file";
    return outcome;
  }
  const std::int64_t size = st.st_size;
  const mode_t mode = st.st_mode & 0777;

  UserCopyOutcome copied;
  copied.copied = true;
  copied.message = std::string(kCopiedMessage);
  // The second look, after the bytes: a BBS that wrote meanwhile changed the
  // size or the times.
  auto lookAgain = [&](std::int64_t done) {
    if (timing.betweenStats) timing.betweenStats();
    struct stat after {};
    held = Sys().fstat(in.get(), &after) == 0 && SameStatus(st, after) && done == size;
    copied.bytes = done;
  };

  if (UniqueFd out = OpenForOverwrite(target, mode); out) {
    // The room a longer copy needs is taken before its first byte is
    // written: a full disk then leaves the earlier copy whole.
    struct stat old {};
    if (Sys().fstat(out.get(), &old) == 0)
      if (int err = ReserveRoom(out.get(), old.st_size, size); err != 0)
        return Failed(DosErrorFromErrno(err), targetName.text(), target, targetName.text(), err,
                      target);
    try {
      std::int64_t done = CopyBytes(in.get(), out.get(), size);
      if (Sys().ftruncate(out.get(), static_cast<off_t>(done)) != 0)
        throw CopyFailure{errno, true, false};
      lookAgain(done);
      return copied;
    } catch (const CopyFailure& f) {
      if (!f.targetTouched)
        return Failed(NumberFor(f.err, source), kUserFileName, target, sourceName.text(), f.err,
                      source);
      // Part old, part new: gone, so that no later run reads it as a copy.
      Sys().unlink(target.c_str());
      DosListingRemoved(target);
      throw DosError(DosErrorFromErrno(f.err), f.inSource ? sourceName : targetName)
          .Because(f.err, AbsoluteLinuxPath(f.inSource ? source : target));
    }
  }

  // No copy to overwrite (or one that must not be written through): a new
  // file beside it, renamed into place only when whole.
  try {
    ScratchFile scratch(targetName, target);
    // Before its first byte: never wider than the user file.
    if (Sys().fchmod(scratch.fd(), mode) != 0) ThrowFileError(errno, targetName, target);
    // The blocks taken in one go: filling a new file of this size costs a
    // fifth less than letting each write find its room. A full disk is
    // known here, before any byte is copied; a file system without the call
    // just copies.
    if (int err = ReserveRoom(scratch.fd(), 0, size); err != 0)
      return Failed(DosErrorFromErrno(err), targetName.text(), target, targetName.text(), err,
                    target);
    try {
      // A user file that shrank meanwhile gives back the room it left.
      const std::int64_t done = CopyBytes(in.get(), scratch.fd(), size);
      if (done < size) (void)!Sys().ftruncate(scratch.fd(), static_cast<off_t>(done));
      lookAgain(done);
    } catch (const CopyFailure& f) {
      return Failed(DosErrorFromErrno(f.err), f.inSource ? kUserFileName : targetName.text(),
                    target, f.inSource ? sourceName.text() : targetName.text(), f.err,
                    f.inSource ? source : target);
    }
    scratch.Commit(false);
  } catch (const DosError& e) {
    return Failed(e.number(), e.file(), target, e.file(), e.systemError(), e.linuxPath());
  }
  return copied;
}

void Wait(const UserCopyTiming& timing, std::chrono::milliseconds wait) {
  if (timing.sleep)
    timing.sleep(wait);
  else
    std::this_thread::sleep_for(wait);
}

}  // namespace

UserCopyOutcome CopyUserFile([[maybe_unused]] const ChangingLock& lock,
                             const DosName& dataDirectory, const DosName& targetName,
                             const UserCopyTiming& timing) {
  assert(lock.Held() && "a copy made with the lock let go");
  const DosName sourceName = DosFileIn(dataDirectory, kUserFileInDataDirectory);
  fs::path source, target;
  try {
    target = ResolveDosPath(targetName);
    source = ResolveDosPath(sourceName);
  } catch (const DosError& e) {
    return Failed(e.number(), "", target, e.file(), e.systemError(), e.linuxPath());
  }
  for (int copy = 1;; ++copy) {
    bool held = false;
    UserCopyOutcome outcome = CopyOnce(source, target, sourceName, targetName, timing, held);
    outcome.copies = copy;
    if (outcome.copied && held) return outcome;
    if (!outcome.copied && copy == 1) return outcome;
    if (!outcome.copied || copy == kMostCopies) {
      // What the tries left is no snapshot of the user file: no run may use it.
      Sys().unlink(target.c_str());
      DosListingRemoved(target);
      if (outcome.copied) throw UserFileKeptChanging(sourceName.str());
      outcome.previousCopy = false;
      return outcome;
    }
    Wait(timing, kChangedWait);
  }
}

ShortCopyCheck ConfirmShortCopy(const ChangingLock& lock, const DosName& dataDirectory,
                                std::int64_t storedCount, const UserCopyTiming& timing,
                                const DosName& target) {
  const fs::path copy = ResolveDosPath(target);
  constexpr auto kRecord = static_cast<std::int64_t>(BbsUserRecord::kSize);
  auto bytesNow = [&] {
    struct stat st {};
    return Sys().stat(copy.c_str(), &st) == 0 ? std::int64_t{st.st_size} : std::int64_t{0};
  };
  const std::int64_t firstBytes = bytesNow();
  ShortCopyCheck check;
  check.confirmed = true;
  while (check.copies < kConfirmingCopies) {
    Wait(timing, kConfirmWait);
    const UserCopyOutcome again = CopyUserFile(lock, dataDirectory, target, timing);
    ++check.copies;
    if (!again.copied || again.bytes != firstBytes) check.confirmed = false;
    if (!again.copied || again.bytes / kRecord >= storedCount) {
      check.confirmed = false;
      break;
    }
  }
  check.records = bytesNow() / kRecord;
  return check;
}

std::optional<RecordFile> OpenUserCopy(const DosName& dosName) {
  std::error_code ec;
  if (!fs::exists(ResolveDosPath(dosName), ec) && !ec) return std::nullopt;
  return RecordFile(dosName, BbsUserRecord::kSize, RecordFile::Access::kReadOnly);
}

}  // namespace quillet
