// Another program holding the working-directory lock, for tests of what
// waits for it: a child process that takes quillet.lck in the current
// directory, writes `holder` into it as a program does, and keeps it until
// killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quillet::testing {

// Returns once the child holds the lock.
inline pid_t HoldLockInChild(const std::string& holder) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    int fd = ::open("quillet.lck", O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_EX);
    std::string text = holder + "\n";
    (void)!::ftruncate(fd, 0);
    (void)!::pwrite(fd, text.data(), text.size(), 0);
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
