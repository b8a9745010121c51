#include "common/files/scratch_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/process_state.h"
#include "common/files/syscalls.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// Names already in use (planted, or another run's) are passed over; this many
// tries without a free one is an error rather than a loop.
constexpr int kNameTries = 1000;

std::string ScratchName(long pid, unsigned serial, const fs::path& target) {
  return std::string(kScratchPrefix) + std::to_string(pid) + "." + std::to_string(serial) + "." +
         target.filename().string();
}

// The pid in a scratch name, or 0 when the name is not one.
long ScratchPid(std::string_view name) {
  if (!name.starts_with(kScratchPrefix)) return 0;
  name.remove_prefix(kScratchPrefix.size());
  long pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '.')
    return 0;
  return pid > 0 && pid <= 0x7fffffffL ? pid : 0;
}

bool RunAlive(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;
  // EPERM: alive, under another account.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

ScratchFile::ScratchFile(const RunContext& context, const DosName& dosName, const fs::path& target,
                         ScratchMode mode)
    : dosName_(dosName),
      target_(target),
      place_(LocatedFile::Locate(context, target, FinalLink::kKeep)),
      scratch_(place_) {
  unsigned& serial = Process().scratchSerial;
  // The mode of the file replaced, never that of a link's target.
  struct stat old {};
  const bool replacing = mode == ScratchMode::kOfReplacedFile &&
                         place_.Stat(old, FinalLink::kKeep) == 0 && S_ISREG(old.st_mode);
  for (int tries = 0; !fd_; ++tries) {
    scratch_ = place_.Beside(ScratchName(static_cast<long>(::getpid()), ++serial, target));
    path_ = scratch_.path();
    // Created owner-only; the final mode is set before any byte is written.
    fd_.Reset(scratch_.Open(O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd_ && (errno != EEXIST || tries >= kNameTries)) ThrowFileError(errno, dosName, target);
  }
  if (replacing) {
    // Root's night must not leave root-owned files the sysop cannot write.
    // An account that may not give the file away keeps its own ownership.
    (void)!Sys().fchown(fd_.get(), old.st_uid, old.st_gid);
    Sys().fchmod(fd_.get(), old.st_mode & 07777);
  } else {
    Sys().fchmod(fd_.get(), NewFileMode());
  }
}

// A file known only by its Linux path has no DOS name: its errors name the
// path where they would name the DOS name.
ScratchFile::ScratchFile(const RunContext& context, const fs::path& target, ScratchMode mode)
    : ScratchFile(context, DosName(target.native()), target, mode) {}

ScratchFile::~ScratchFile() {
  fd_.Reset();
  if (!committed_) scratch_.Unlink();
}

void ScratchFile::Write(const std::uint8_t* data, std::size_t size) {
  WriteAll(fd_.get(), data, size, written_, dosName_, target_);
  written_ += static_cast<std::int64_t>(size);
}

std::string ScratchFile::ReadBack() const {
  std::string bytes(static_cast<std::size_t>(written_), '\0');
  // Shorter than what was written: the file was cut behind this run's back.
  if (ReadAll(fd_.get(), bytes.data(), bytes.size(), 0, dosName_, target_) < bytes.size())
    ThrowFileError(EIO, dosName_, target_);
  return bytes;
}

void ScratchFile::Commit(bool flush) {
  if (flush) Flush();
  Rename();
  if (flush) FlushDirectory();
}

void ScratchFile::StartWriteback() {
  if (fd_) Sys().sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void ScratchFile::Flush() { SyncFd(fd_.get(), dosName_, target_); }

void ScratchFile::Rename() {
  if (fd_.Close() != 0) ThrowFileError(errno, dosName_, target_);
  if (place_.RenameFrom(scratch_) != 0) ThrowFileError(errno, dosName_, target_);
  committed_ = true;
  DosListingAdded(target_);
}

void ScratchFile::FlushDirectory() const { detail::SyncDirectory(place_, dosName_); }

void ScratchFile::Discard() {
  fd_.Reset();
  committed_ = true;  // nothing left for the destructor
  if (scratch_.Unlink() != 0) ThrowFileError(errno, dosName_, target_);
}

namespace {

// The names of dead runs' scratch files among `names`.
std::vector<std::string> DeadRunsScratch(const std::vector<std::string>& names) {
  std::vector<std::string> dead;
  for (const std::string& name : names) {
    long pid = ScratchPid(name);
    if (pid != 0 && !RunAlive(pid)) dead.push_back(name);
  }
  return dead;
}

}  // namespace

void RemoveLeftoverScratch(const ChangingLock&, const RunContext& context, const fs::path& dir) {
  // A root run's: in the directory the walk checked, or nowhere.
  int err = 0;
  if (const auto checked = WalkForListing(context, dir, err))
    return RemoveLeftoverScratch(context, checked->fd());
  if (err != 0) return;
  std::vector<std::string> names;
  if (detail::ListDirectory(dir.c_str(), names) != 0) return;
  for (const std::string& name : DeadRunsScratch(names)) {
    // unlink removes the name only: a link planted there is never followed.
    const fs::path p = dir / name;
    struct stat st {};
    if (Sys().lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) Sys().unlink(p.c_str());
  }
}

void RemoveLeftoverScratch(const RunContext&, int dirFd) {
  std::vector<std::string> names;
  if (detail::ListDirectoryAt(dirFd, names) != 0) return;
  for (const std::string& name : DeadRunsScratch(names)) {
    struct stat st {};
    if (Sys().fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      Sys().unlinkat(dirFd, name.c_str(), 0);
  }
}

}  // namespace quillet
