#include "common/atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dos_error.h"
#include "common/dos_path.h"
#include "common/file_io.h"
#include "common/unique_fd.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// A scratch file beside `target`, removed again unless Commit() renames it over.
class ScratchBeside {
 public:
  ScratchBeside(std::string_view dosName, const fs::path& target)
      : dosName_(dosName), target_(target) {
    // One fixed scratch name per target: a scratch file left by a run that
    // was killed is taken over and renamed away by the next save of the same
    // file, instead of piling up under random names.
    path_ = DirectoryOf(target) / (".quillet-" + target.filename().string());
    fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd_) ThrowFileError(errno, dosName, target);
    struct stat st {};
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(fd_.get(), mode);
  }
  ~ScratchBeside() {
    fd_.Reset();
    if (!committed_) ::unlink(path_.c_str());
  }
  ScratchBeside(const ScratchBeside&) = delete;
  ScratchBeside& operator=(const ScratchBeside&) = delete;

  void Write(const std::uint8_t* data, std::size_t size) {
    WriteAll(fd_.get(), data, size, written_, dosName_, target_);
    written_ += static_cast<std::int64_t>(size);
  }
  // `flush` false skips the flushes for a file that is only ever a fresh copy
  // of another (the rename alone keeps it whole against a killed run).
  void Commit(bool flush = true) {
    if (flush) SyncFd(fd_.get(), dosName_, target_);
    if (fd_.Close() != 0) ThrowFileError(errno, dosName_, target_);
    if (::rename(path_.c_str(), target_.c_str()) != 0) ThrowFileError(errno, dosName_, target_);
    committed_ = true;
    if (flush) SyncDirectory(DirectoryOf(target_));
  }

 private:
  std::string dosName_;
  fs::path target_;
  fs::path path_;
  UniqueFd fd_;
  std::int64_t written_ = 0;
  bool committed_ = false;
};

}  // namespace

void ReplaceFileAtomically(std::string_view dosName, std::string_view contents) {
  fs::path p = ResolveDosPath(dosName);
  ScratchBeside scratch(dosName, p);
  scratch.Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  scratch.Commit();
}

void CopyFileAtomically(std::string_view from, std::string_view to, CopyFlush flush) {
  fs::path source = ResolveDosPath(from);
  fs::path target = ResolveDosPath(to);
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) ThrowFileError(errno, from, source);
  struct stat st {};
  if (::fstat(in.get(), &st) == 0 && S_ISDIR(st.st_mode))
    throw DosError(kPathFileAccessError, std::string(from));
  ScratchBeside scratch(to, target);
  std::vector<std::uint8_t> chunk(256 * 1024);
  for (;;) {
    ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, from, source);
    }
    if (n == 0) break;
    scratch.Write(chunk.data(), static_cast<std::size_t>(n));
  }
  scratch.Commit(flush == CopyFlush::kToDisk);
}

void RenameOverAtomically(std::string_view from, std::string_view to) {
  fs::path source = ResolveDosPath(from);
  fs::path target = ResolveDosPath(to);
  {
    UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) ThrowFileError(errno, from, source);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd.get(), st.st_mode & 07777);
    if (::fsync(fd.get()) != 0 && errno != EINVAL) ThrowFileError(errno, from, source);
  }
  if (::rename(source.c_str(), target.c_str()) != 0) ThrowFileError(errno, to, target);
  SyncDirectory(DirectoryOf(target));
}

}  // namespace quillet
