#include "common/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/privilege.h"
#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"

namespace quillet {

namespace fs = std::filesystem;

fs::path DirectoryOf(const fs::path& p) {
  fs::path dir = p.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

void ThrowFileError(int err, const DosName& dosName, const fs::path& p) {
  int number = DosErrorFromErrno(err);
  if (err == ENOENT) {
    std::error_code ec;
    if (!fs::is_directory(DirectoryOf(p), ec)) number = kPathNotFound;
  }
  throw DosError(number, dosName).Because(err, AbsoluteLinuxPath(p));
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset,
              const DosName& dosName, const fs::path& p) {
  while (size > 0) {
    ssize_t n = Sys().pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, dosName, p);
    }
    if (n == 0) ThrowFileError(ENOSPC, dosName, p);
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
}

void SyncFd(int fd, const DosName& dosName, const fs::path& p) {
  if (Sys().fsync(fd) != 0 && errno != EINVAL) ThrowFileError(errno, dosName, p);
}

void SyncDirectory(const fs::path& dir) {
  UniqueFd fd(Sys().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (fd) Sys().fsync(fd.get());
}

UniqueFd OpenRegularFile(const DosName& dosName, const fs::path& p, int flags, struct stat& st) {
  RefuseUntrustedLink(p);
  // Looked at before the open: opening some devices acts on them.
  if (Sys().stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw DosError(kPathFileAccessError, dosName).Because(0, AbsoluteLinuxPath(p));
  UniqueFd fd(Sys().open(p.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) ThrowFileError(errno, dosName, p);
  // Looked at again on what was opened: the name may have changed meanwhile.
  if (Sys().fstat(fd.get(), &st) != 0) ThrowFileError(errno, dosName, p);
  if (!S_ISREG(st.st_mode))
    throw DosError(kPathFileAccessError, dosName).Because(0, AbsoluteLinuxPath(p));
  return fd;
}

std::string ReadWholeFile(const DosName& dosName) {
  fs::path p = ResolveDosPath(dosName);
  struct stat st {};
  UniqueFd fd = OpenRegularFile(dosName, p, O_RDONLY, st);
  // No further than the size at the open, even if the file grows meanwhile.
  std::string contents(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < contents.size()) {
    ssize_t n = Sys().read(fd.get(), contents.data() + got, contents.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, dosName, p);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  contents.resize(got);
  return contents;
}

bool DosFileExists(const DosName& dosName) {
  std::error_code ec;
  return fs::is_regular_file(ResolveDosPath(dosName), ec);
}

}  // namespace quillet
