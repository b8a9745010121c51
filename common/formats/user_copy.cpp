#include "common/formats/user_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "common/files/checked_directory.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/file_system.h"
#include "common/files/scratch_file.h"
#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"
#include "common/files/work_lock.h"
#include "common/formats/records.h"
#include "common/formats/user_fingerprints.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUserFileInDataDirectory = "userfile.dat";
constexpr std::string_view kUserFileName = "USERFILE.DAT";
constexpr std::string_view kCopiedMessage = "        1 file(s) copied";
constexpr std::size_t kChunkBytes = 256 * 1024;

// How far filling the copy came: every byte asked for (or all the user file
// still had), or the errno of the call that stopped it.
struct Filled {
  std::int64_t bytes = 0;
  int err = 0;
  bool inSource = false;  // the user file could not be read (rather than the copy written)
  bool touched = false;   // a byte may already have reached the copy
};

// Copies the first `size` bytes of `in` to the start of `out`; fewer when the
// source has shrunk since its open. copy_file_range moves the data inside the
// kernel; where it cannot (another file system, an old kernel), plain reads
// and writes do the same.
Filled CopyBytes(int in, int out, std::int64_t size) {
  std::int64_t done = 0;
  bool kernelCopy = true;
  std::vector<std::uint8_t> chunk;
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - done, 1 << 30));
    if (kernelCopy) {
      loff_t inOff = done, outOff = done;
      const ssize_t n = Sys().copy_file_range(in, &inOff, out, &outOff, want, 0);
      if (n < 0 && done == 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {done, errno, false, true};
      if (n == 0) break;  // the source ends early
      done += n;
      continue;
    }
    chunk.resize(kChunkBytes);
    const ssize_t n = ReadFully(in, chunk.data(), std::min(want, chunk.size()), done);
    if (n < 0) return {done, errno, true, done > 0};
    if (n == 0) break;
    if (const int err = WriteFully(out, chunk.data(), static_cast<std::size_t>(n), done))
      return {done, err, false, true};
    done += n;
  }
  return {done};
}

// An existing qletdata.dat that can be overwritten where it stands: a regular
// file of one name only (a second hard link would be written through), never
// reached through a symbolic link, opened without waiting on it. Opened for
// reading too: the users a shorter copy loses are read from it first.
UniqueFd OpenForOverwrite(const LocatedFile& target, mode_t mode) {
  UniqueFd fd(target.Open(O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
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

// Where one try writes the copy.
struct CopyInto {
  int fd;
  // The room is taken from this byte on; none: it is not taken.
  std::optional<std::int64_t> reserveFrom;
  // `fd` is the earlier copy itself: always cut to the new length, and a
  // failed cut is a failure of the copy.
  bool inPlace;
};

// The one copy path: the room taken, the bytes copied, the copy cut to them.
Filled Fill(int in, const CopyInto& out, std::int64_t size) {
  if (out.reserveFrom)
    if (const int err = ReserveRoom(out.fd, *out.reserveFrom, size); err != 0) return {0, err};
  const Filled filled = CopyBytes(in, out.fd, size);
  if (filled.err != 0) return filled;
  if (out.inPlace) {
    // A try cut short by the user file shrinking meanwhile cannot count; the
    // earlier copy's records past the bytes copied stay for the next try,
    // whose cut keeps their fingerprints.
    std::int64_t length = filled.bytes;
    if (filled.bytes < size && out.reserveFrom)
      length = std::max(filled.bytes, std::min(size, *out.reserveFrom));
    if (Sys().ftruncate(out.fd, static_cast<off_t>(length)) != 0)
      return {filled.bytes, errno, false, true};
  } else if (filled.bytes < size) {
    // A user file that shrank meanwhile gives back the room it left.
    (void)!Sys().ftruncate(out.fd, static_cast<off_t>(filled.bytes));
  }
  return filled;
}

int NumberFor(int err, const fs::path& p) {
  if (err == ENOENT && !detail::IsDirectory(DirectoryOf(p))) return kPathNotFound;
  return DosErrorFromErrno(err);
}

// The two ends of the copy, with the DOS names a failure gives, opened by
// the run of the lock the copy is made under.
struct CopyEnds {
  const RunContext& context;
  fs::path source, target;
  DosName sourceName, targetName;
  const ChangingLock* lock = nullptr;
};

// The copy is removed: the fingerprints of the users in it are kept first,
// so that they are known again when they come back. It goes all the same
// when they cannot be kept.
void RemoveCopy(const CopyEnds& ends) {
  const LocatedFile copy = LocatedFile::Locate(ends.context, ends.target, FinalLink::kKeep);
  try {
    const UniqueFd fd(copy.Open(O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    struct stat st {};
    if (fd && Sys().fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
      KeepFingerprintsOfCut(*ends.lock, ends.targetName, fd.get(), 0, st.st_size);
  } catch (const DosError&) {
  }
  copy.Unlink();
  DosListingRemoved(ends.target);
}

DosError SourceError(int err, const CopyEnds& ends) {
  return DosError(NumberFor(err, ends.source), ends.sourceName)
      .Because(err, AbsoluteLinuxPath(ends.source));
}

// A fill that failed, as the run reports it, and the name the command
// processor's line shows for it.
DosError FillError(const Filled& f, const CopyEnds& ends) {
  return DosError(DosErrorFromErrno(f.err), f.inSource ? ends.sourceName : ends.targetName)
      .Because(f.err, AbsoluteLinuxPath(f.inSource ? ends.source : ends.target));
}
std::string_view FillShown(const Filled& f, const CopyEnds& ends) {
  return f.inSource ? kUserFileName : ends.targetName.text();
}

// A try that made no copy: `error` as the run reports it, `shown` the name in
// the one line a command processor prints for a failed copy.
UserCopyOutcome Failed(const DosError& error, std::string_view shown, const fs::path& target) {
  UserCopyOutcome outcome;
  outcome.error = error.number();
  outcome.file = error.file();
  outcome.systemError = error.systemError();
  outcome.linuxPath = error.linuxPath();
  std::error_code ec;
  outcome.previousCopy = detail::LinkTypeOf(target, ec) == fs::file_type::regular;
  outcome.message =
      FormatDosError(DosError(error.number(), std::string(shown)), ErrorStyle::kCommandLine);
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

// One try of the copy, and whether the user file looked the same after it
// as before.
struct Try {
  UserCopyOutcome outcome;
  bool held = false;
};

// The copy filled: the second look at the user file, after the bytes (a BBS
// that wrote meanwhile changed the size or the times).
Try Finish(const Filled& filled, int in, const struct stat& st, const CopyEnds& ends,
           const UserCopyTiming& timing) {
  if (filled.err != 0)
    return {Failed(FillError(filled, ends), FillShown(filled, ends), ends.target)};
  if (timing.betweenStats) timing.betweenStats();
  struct stat after {};
  Try done;
  done.held = Sys().fstat(in, &after) == 0 && SameStatus(st, after) && filled.bytes == st.st_size;
  done.outcome.copied = true;
  done.outcome.message = std::string(kCopiedMessage);
  done.outcome.bytes = filled.bytes;
  return done;
}

// Over the earlier copy where it stands. The room a longer copy needs is
// taken before its first byte is written: a full disk then leaves the
// earlier copy whole.
Try Overwrite(int in, const struct stat& st, int out, const CopyEnds& ends,
              const UserCopyTiming& timing) {
  struct stat old {};
  std::optional<std::int64_t> had;
  if (Sys().fstat(out, &old) == 0) had = old.st_size;
  // The users a shorter copy loses are kept before a byte is written.
  if (had && *had > st.st_size) {
    try {
      KeepFingerprintsOfCut(*ends.lock, ends.targetName, out, st.st_size, *had);
    } catch (const DosError& e) {
      return {Failed(e, e.file(), ends.target)};
    }
  }
  const Filled filled = Fill(in, {out, had, true}, st.st_size);
  if (filled.err != 0 && filled.touched) {
    // Part old, part new: gone, so that no later run reads it as a copy.
    // The file system has just failed a write: nothing more is written.
    LocatedFile::Locate(ends.context, ends.target, FinalLink::kKeep).Unlink();
    DosListingRemoved(ends.target);
    throw FillError(filled, ends);
  }
  return Finish(filled, in, st, ends, timing);
}

// No copy to overwrite (or one that must not be written through): a new
// file beside it, renamed into place only when whole.
Try WriteBeside(int in, const struct stat& st, const CopyEnds& ends, const UserCopyTiming& timing) {
  ScratchFile scratch(ends.context, ends.targetName, ends.target);
  // Before its first byte: never wider than the user file.
  if (Sys().fchmod(scratch.fd(), st.st_mode & 0777) != 0)
    ThrowFileError(errno, ends.targetName, ends.target);
  // The blocks taken in one go: filling a new file of this size costs a
  // fifth less than letting each write find its room. A full disk is known
  // here, before any byte is copied; a file system without the call just
  // copies.
  Try done = Finish(Fill(in, {scratch.fd(), 0, false}, st.st_size), in, st, ends, timing);
  if (done.outcome.copied) scratch.Commit(false);
  return done;
}

Try CopyOnce(const CopyEnds& ends, const UserCopyTiming& timing) {
  // O_NONBLOCK: a FIFO planted as the user file must not stop the run. A
  // root run walks to it (a directory others can write is refused) and
  // reads what the last checked directory holds.
  const UniqueFd in(LocatedFile::Locate(ends.context, ends.source, FinalLink::kFollow)
                        .Open(O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!in) {
    const DosError error = SourceError(errno, ends);
    return {Failed(error, error.number() == kFileNotFound ? kUserFileName : "", ends.target)};
  }
  struct stat st {};
  if (Sys().fstat(in.get(), &st) != 0)
    return {Failed(SourceError(errno, ends), kUserFileName, ends.target)};
  if (!S_ISREG(st.st_mode)) {
    const DosError error =
        DosError(kPathFileAccessError, ends.sourceName).Because(0, AbsoluteLinuxPath(ends.source));
    Try refused{Failed(error, "", ends.target)};
    refused.outcome.message += " - " + std::string(kUserFileName) + " is not a regular file";
    return refused;
  }
  if (const UniqueFd out = OpenForOverwrite(
          LocatedFile::Locate(ends.context, ends.target, FinalLink::kKeep), st.st_mode & 0777))
    return Overwrite(in.get(), st, out.get(), ends, timing);
  try {
    return WriteBeside(in.get(), st, ends, timing);
  } catch (const DosError& e) {
    // The new file could not be made, set or renamed: nothing changed.
    return {Failed(e, e.file(), ends.target)};
  }
}

void Wait(const UserCopyTiming& timing, std::chrono::milliseconds wait) {
  if (timing.sleep)
    timing.sleep(wait);
  else
    std::this_thread::sleep_for(wait);
}

}  // namespace

UserCopyOutcome CopyUserFile(const ChangingLock& lock, const DosName& dataDirectory,
                             const DosName& targetName, const UserCopyTiming& timing) {
  assert(lock.Held() && "a copy made with the lock let go");
  CopyEnds ends{
      lock.context(), {}, {}, DosFileIn(dataDirectory, kUserFileInDataDirectory), targetName};
  ends.lock = &lock;
  try {
    ends.target = ResolveDosPath(lock.context(), ends.targetName);
    ends.source = ResolveDosPath(lock.context(), ends.sourceName);
  } catch (const DosError& e) {
    return Failed(e, "", ends.target);
  }
  for (int copy = 1;; ++copy) {
    Try attempt = CopyOnce(ends, timing);
    UserCopyOutcome& outcome = attempt.outcome;
    outcome.copies = copy;
    if (outcome.copied && attempt.held) return outcome;
    if (!outcome.copied && copy == 1) return outcome;
    if (!outcome.copied || copy == kMostCopies) {
      // What the tries left is no snapshot of the user file: no run may use it.
      RemoveCopy(ends);
      if (outcome.copied) throw UserFileKeptChanging(ends.sourceName.str());
      outcome.previousCopy = false;
      return outcome;
    }
    Wait(timing, kChangedWait);
  }
}

ShortCopyCheck ConfirmShortCopy(const ChangingLock& lock, const DosName& dataDirectory,
                                std::int64_t storedCount, const DosName& target,
                                const UserCopyTiming& timing) {
  const fs::path copy = ResolveDosPath(lock.context(), target);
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

std::optional<RecordFile> OpenUserCopy(const RunContext& context, const DosName& dosName) {
  std::error_code ec;
  if (TypeOf(context, ResolveDosPath(context, dosName), ec) == fs::file_type::not_found)
    return std::nullopt;
  return RecordFile(context, dosName, BbsUserRecord::kSize, RecordFile::Access::kReadOnly);
}

}  // namespace quillet
