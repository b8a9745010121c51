/*
 * Defines the table that Sys() hands out and, on top of it, the directory listing and the
 * full-transfer loops. Being constinit, the table is filled before constructors of static objects
 * run, so they can call through it too. ListDirectory() and ListDirectoryAt() differ in how they
 * get their stream and share one loop that reads and closes it. ReadFully() and WriteFully() use
 * positioned calls, which leave the descriptor's file offset alone.
 */
#include "common/files/syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillet::detail {

// Each entry calls the C library's function of the same name and returns
// what it returns; nothing between touches errno.
constinit Syscalls gSyscalls = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .openat = [](int dirFd, const char* path, int flags,
                 mode_t mode) { return ::openat(dirFd, path, flags, mode); },
    .pread = [](int fd, void* buffer, std::size_t size,
                off_t offset) { return ::pread(fd, buffer, size, offset); },
    .pwrite = [](int fd, const void* data, std::size_t size,
                 off_t offset) { return ::pwrite(fd, data, size, offset); },
    .fsync = [](int fd) { return ::fsync(fd); },
    .sync_file_range = [](int fd, off64_t offset, off64_t size,
                          unsigned flags) { return ::sync_file_range(fd, offset, size, flags); },
    .rename = [](const char* from, const char* to) { return ::rename(from, to); },
    .renameat = [](int fromDirFd, const char* from, int toDirFd,
                   const char* to) { return ::renameat(fromDirFd, from, toDirFd, to); },
    .unlink = [](const char* path) { return ::unlink(path); },
    .unlinkat = [](int dirFd, const char* path,
                   int flags) { return ::unlinkat(dirFd, path, flags); },
    .ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); },
    .copy_file_range =
        [](int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size,
           unsigned flags) { return ::copy_file_range(in, inOffset, out, outOffset, size, flags); },
    .fallocate = [](int fd, int mode, off_t offset,
                    off_t size) { return ::fallocate(fd, mode, offset, size); },
    .flock = [](int fd, int operation) { return ::flock(fd, operation); },
    .fcntl = [](int fd, int command, struct ::flock* lock) { return ::fcntl(fd, command, lock); },
    .fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); },
    .stat = [](const char* path, struct stat* st) { return ::stat(path, st); },
    .lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); },
    .readlinkat = [](int dirFd, const char* path, char* buffer,
                     std::size_t size) { return ::readlinkat(dirFd, path, buffer, size); },
    .realpath = [](const char* path, char* resolved) { return ::realpath(path, resolved); },
    .getcwd = [](char* buffer, std::size_t size) { return ::getcwd(buffer, size); },
    .mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
    .mkdtemp = [](char* pattern) { return ::mkdtemp(pattern); },
    .fstatat = [](int dirFd, const char* path, struct stat* st,
                  int flags) { return ::fstatat(dirFd, path, st, flags); },
    .close = [](int fd) { return ::close(fd); },
    .fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
    .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    .opendir = [](const char* path) { return ::opendir(path); },
    .fdopendir = [](int fd) { return ::fdopendir(fd); },
    .readdir = [](DIR* dir) { return ::readdir(dir); },
    .closedir = [](DIR* dir) { return ::closedir(dir); },
};

}  // namespace quillet::detail

namespace quillet {

namespace {

// Reads `d` to its end and closes it.
int ListOpened(DIR* d, std::vector<std::string>& names) {
  int err = 0;
  for (;;) {
    // readdir gives nullptr at the end and on an error; only errno tells them apart.
    errno = 0;
    const struct dirent* entry = Sys().readdir(d);
    if (entry == nullptr) {
      // Saved here, as closedir below may change errno. Names read so far stay in the list.
      err = errno;
      break;
    }
    // The name is copied at once, because the next readdir on this stream may overwrite the entry.
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  Sys().closedir(d);
  return err;
}

}  // namespace

int detail::ListDirectory(const char* dir, std::vector<std::string>& names) {
  DIR* d = Sys().opendir(dir);
  if (d == nullptr) return errno;
  return ListOpened(d, names);
}

// Opening "." rather than duplicating dirFd gives a read position of its own and works from an
// O_PATH descriptor, which cannot itself be read.
int detail::ListDirectoryAt(int dirFd, std::vector<std::string>& names) {
  // A descriptor of its own, for reading: the listing closes it.
  const int fd = Sys().openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  DIR* d = Sys().fdopendir(fd);
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close,
  // and errno is kept before close can change it.
  if (d == nullptr) {
    const int err = errno;
    Sys().close(fd);
    return err;
  }
  return ListOpened(d, names);
}

// A short pread is not taken for the end of the file; a return of 0 is. Asked for 65500 bytes at
// offset 200 and given 40000, the loop asks next for 25500 at 40200, and if that gives 0 the
// result is 40000. An error after some bytes returns -1, and the count so far is lost.
ssize_t ReadFully(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  auto* into = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = Sys().pread(fd, into + got, size - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    // An interrupted call moved no bytes, so the same range is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The pointer, size and offset move together, so each round writes what the last left over; size 0
// returns 0 without a call. After an error the bytes already taken stay in the file, so the range
// may be partly changed.
int WriteFully(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const auto* from = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = Sys().pwrite(fd, from, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // pwrite sets no errno when it takes nothing, and repeating it could loop without end.
    if (n == 0) return ENOSPC;
    from += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

}  // namespace quillet
