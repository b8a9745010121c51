// Another program holding the working-directory lock, for tests of what
// waits for it: a child process that takes quillet.lck in the current
// directory as a program does, and keeps it until killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quillet::testing {

// How the child holds the lock.
enum class HeldAs {
  kChange,     // a changing take: a write record lock and its holder line
  kPreview,    // a take only to read: a read record lock, the line left as found
  kFlockOnly,  // flock alone, as flock(1) or an older build takes it
};

// Returns once the child holds the lock. The child runs as `program` (the
// name /proc gives it); a change writes "<program> <its pid>" as its line.
inline pid_t HoldLockInChild(const std::string& program, HeldAs as = HeldAs::kChange) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    (void)::prctl(PR_SET_NAME, program.c_str(), 0, 0, 0);
    int fd = ::open("quillet.lck", O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_EX);
    if (as != HeldAs::kFlockOnly) {
      struct ::flock record {};
      record.l_type = as == HeldAs::kChange ? F_WRLCK : F_RDLCK;
      record.l_whence = SEEK_SET;
      ::fcntl(fd, F_SETLK, &record);
    }
    if (as == HeldAs::kChange) {
      std::string text = program + " " + std::to_string(::getpid()) + "\n";
      (void)!::ftruncate(fd, 0);
      (void)!::pwrite(fd, text.data(), text.size(), 0);
    }
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c;
  (void)!::read(ready[0], &c, 1);
  ::close(ready[0]);
  return pid;
}

inline void KillChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace quillet::testing
