#include "common/console/process_group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/process_group.h"

namespace quillet {
namespace {

// `command` through /bin/sh as the leader of a process group of its own,
// returned once it has written its first line (so its traps are set).
pid_t StartGroup(const std::string& command) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(ready[1], STDOUT_FILENO);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  ::close(ready[1]);
  char byte = 0;
  while (::read(ready[0], &byte, 1) == 1 && byte != '\n') {
  }
  ::close(ready[0]);
  return pid;
}

void CountSlice(void* slices, int sliceMs) {
  ++*static_cast<int*>(slices);
  ::usleep(static_cast<useconds_t>(sliceMs) * 1000);
}

TEST(EndProcessGroup, EndsTheWholeGroupAndSaysHowItsLeaderEnded) {
  struct Case {
    const char* name;
    std::string command;
    bool reapFirst;  // the leader has ended and been reaped before the call
    bool reaped;     // the call reaps the leader
    int signal;      // that ended it, when it does
  } cases[] = {
      {"goes at TERM", "echo ready; exec sleep 1000", false, true, SIGTERM},
      {"ignores TERM, with a member that does too",
       "trap '' TERM; sleep 1000 & echo ready; sleep 1000", false, true, SIGKILL},
      {"leader gone, a member left", "sleep 1000 & echo ready", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t leader = StartGroup(c.command);
    ASSERT_GT(leader, 0);
    if (c.reapFirst) {
      int status = 0;
      ASSERT_EQ(::waitpid(leader, &status, 0), leader);
    }
    int slices = 0;
    const GroupEnd end =
        EndProcessGroup(leader, c.reapFirst, std::chrono::milliseconds(300), CountSlice, &slices);
    EXPECT_EQ(end.reaped, c.reaped);
    if (c.reaped) {
      EXPECT_TRUE(WIFSIGNALED(end.status));
      EXPECT_EQ(WTERMSIG(end.status), c.signal);
    }
    if (c.signal == SIGKILL) {
      EXPECT_GT(slices, 0) << "the grace was not waited through the slices";
    }
    EXPECT_EQ(testing::LiveMembers(leader), 0) << "a process of the group is left";
  }
}

}  // namespace
}  // namespace quillet
