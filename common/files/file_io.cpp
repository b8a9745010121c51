#include "common/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/files/checked_directory.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_system.h"
#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"

namespace quillet {

namespace fs = std::filesystem;

void ThrowFileError(int err, const DosName& dosName, const fs::path& p) {
  int number = DosErrorFromErrno(err);
  if (err == ENOENT) {
    if (!detail::IsDirectory(DirectoryOf(p))) number = kPathNotFound;
  }
  throw DosError(number, dosName).Because(err, AbsoluteLinuxPath(p));
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset,
              const DosName& dosName, const fs::path& p) {
  if (const int err = WriteFully(fd, data, size, offset); err != 0) ThrowFileError(err, dosName, p);
}

std::size_t ReadAll(int fd, void* buffer, std::size_t size, std::int64_t offset,
                    const DosName& dosName, const fs::path& p) {
  const ssize_t got = ReadFully(fd, buffer, size, offset);
  if (got < 0) ThrowFileError(errno, dosName, p);
  return static_cast<std::size_t>(got);
}

void SyncFd(int fd, const DosName& dosName, const fs::path& p) {
  if (Sys().fsync(fd) != 0 && errno != EINVAL) ThrowFileError(errno, dosName, p);
}

void detail::SyncDirectory(const LocatedFile& file, const DosName& dosName) {
  if (file.SyncDirectory() == 0 || errno == EINVAL || errno == EACCES) return;
  const int err = errno;
  const fs::path dir = file.walked() ? file.directory()->path() : DirectoryOf(file.path());
  throw DosError(DosErrorFromErrno(err), dosName).Because(err, AbsoluteLinuxPath(dir));
}

UniqueFd OpenRegularFile(const RunContext& context, const DosName& dosName, const fs::path& p,
                         int flags, struct stat& st) {
  // A root run's name outside the working directory is walked; a directory
  // on the way that others can write is refused before the file is opened.
  const LocatedFile place = LocatedFile::Locate(
      context, p, (flags & O_NOFOLLOW) != 0 ? FinalLink::kKeep : FinalLink::kFollow);
  // Looked at before the open: opening some devices acts on them.
  if (place.Stat(st, FinalLink::kFollow) == 0 && !S_ISREG(st.st_mode))
    throw DosError(kPathFileAccessError, dosName).Because(0, AbsoluteLinuxPath(p));
  UniqueFd fd(place.Open(flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) ThrowFileError(errno, dosName, p);
  // Looked at again on what was opened: the name may have changed meanwhile.
  if (Sys().fstat(fd.get(), &st) != 0) ThrowFileError(errno, dosName, p);
  if (!S_ISREG(st.st_mode))
    throw DosError(kPathFileAccessError, dosName).Because(0, AbsoluteLinuxPath(p));
  return fd;
}

// A file known only by its Linux path has no DOS name: its errors name the
// path where they would name the DOS name.
UniqueFd OpenRegularFile(const RunContext& context, const fs::path& p, int flags, struct stat& st) {
  return OpenRegularFile(context, DosName(p.native()), p, flags, st);
}

std::string ReadWholeFile(const RunContext& context, const DosName& dosName) {
  fs::path p = ResolveDosPath(context, dosName);
  struct stat st {};
  UniqueFd fd = OpenRegularFile(context, dosName, p, O_RDONLY, st);
  return ReadOpenedFile(fd.get(), st, dosName, p);
}

std::string ReadOpenedFile(int fd, const struct stat& st, const DosName& dosName,
                           const fs::path& p) {
  // No further than the size at the open, even if the file grows meanwhile.
  std::string contents(static_cast<std::size_t>(st.st_size), '\0');
  contents.resize(ReadAll(fd, contents.data(), contents.size(), 0, dosName, p));
  return contents;
}

std::string ReadOpenedFile(int fd, const struct stat& st, const fs::path& p) {
  return ReadOpenedFile(fd, st, DosName(p.native()), p);
}

mode_t NewFileMode() {
  // The umask can only be read by setting it: put straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool DosFileExists(const RunContext& context, const DosName& dosName) {
  return IsRegularFile(context, ResolveDosPath(context, dosName));
}

}  // namespace quillet
