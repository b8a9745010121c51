// The system calls on files, in one table: every open, read, write, flush,
// rename, removal, lock, look at a name and listing that the programs make
// goes through Sys() (the disk operations of std::filesystem too, through
// common/files/file_system.h), so a test can fail any one of them (a full
// disk, an I/O error) in its own process. The defaults are the real calls,
// with their results and errno exactly as the kernel gives them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

struct Syscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dirFd, const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* data, std::size_t size, off_t offset);
  int (*fsync)(int fd);
  int (*sync_file_range)(int fd, off64_t offset, off64_t size, unsigned flags);
  int (*rename)(const char* from, const char* to);
  int (*renameat)(int fromDirFd, const char* from, int toDirFd, const char* to);
  int (*unlink)(const char* path);
  int (*unlinkat)(int dirFd, const char* path, int flags);
  int (*ftruncate)(int fd, off_t length);
  ssize_t (*copy_file_range)(int in, off64_t* inOffset, int out, off64_t* outOffset,
                             std::size_t size, unsigned flags);
  int (*fallocate)(int fd, int mode, off_t offset, off_t size);
  int (*flock)(int fd, int operation);
  // fcntl's record locks alone (F_SETLK, F_GETLK).
  int (*fcntl)(int fd, int command, struct ::flock* lock);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*readlinkat)(int dirFd, const char* path, char* buffer, std::size_t size);
  char* (*realpath)(const char* path, char* resolved);
  char* (*getcwd)(char* buffer, std::size_t size);
  int (*mkdir)(const char* path, mode_t mode);
  char* (*mkdtemp)(char* pattern);
  int (*fstatat)(int dirFd, const char* path, struct stat* st, int flags);
  int (*close)(int fd);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  DIR* (*opendir)(const char* path);
  DIR* (*fdopendir)(int fd);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
};

namespace detail {
extern constinit Syscalls gSyscalls;
}

inline const Syscalls& Sys() { return detail::gSyscalls; }

namespace detail {
// The names in directory `dir`, "." and ".." left out, in the order the
// directory gives them, listed through Sys(): 0, or the errno of the open or
// of a read that failed part way (`names` then holds what was read). The
// layer's own; a program lists with the run context (file_system.h).
int ListDirectory(const char* dir, std::vector<std::string>& names);
// The same of the directory open at `dirFd` (an O_PATH descriptor will do).
int ListDirectoryAt(int dirFd, std::vector<std::string>& names);
}  // namespace detail

// The one full read and the one full write of the programs, each taking
// EINTR and short transfers in one place. ReadFully reads at `offset` until
// `size` bytes are in or the file ends: the count read, or -1 with errno
// set. WriteFully writes all `size` bytes at `offset`: 0, or the errno of
// the write that failed (ENOSPC for one that took nothing).
ssize_t ReadFully(int fd, void* buffer, std::size_t size, std::int64_t offset);
int WriteFully(int fd, const void* data, std::size_t size, std::int64_t offset);

// For tests: one entry of the table replaced for the object's lifetime, then
// put back as it was. original() is what it replaced, for a replacement
// that fails some calls and passes the others on.
template <class Call>
class ReplacedSyscall {
 public:
  ReplacedSyscall(Call Syscalls::*entry, Call replacement)
      : entry_(entry), original_(detail::gSyscalls.*entry) {
    detail::gSyscalls.*entry_ = replacement;
  }
  ~ReplacedSyscall() { detail::gSyscalls.*entry_ = original_; }
  ReplacedSyscall(const ReplacedSyscall&) = delete;
  ReplacedSyscall& operator=(const ReplacedSyscall&) = delete;
  Call original() const { return original_; }

 private:
  Call Syscalls::*entry_;
  Call original_;
};

}  // namespace quillet
