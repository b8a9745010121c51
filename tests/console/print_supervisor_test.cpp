#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/console/print_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace quillet {
namespace {

// Gone, or a zombie that runs nothing.
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return true;
  return line.at(line.rfind(')') + 2) == 'Z';
}

// Waits for a ptrace stop or the end of `pid`; false when neither came.
bool AwaitTracee(pid_t pid, int& status) {
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, __WALL);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) return false;
  }
}

// A program killed in the instant between forking its print command's
// supervisor and the supervisor's request for the death signal: the
// supervisor, held at its first instruction by this test, finds its program
// gone and lets no command run, where one started without that check would
// run with no program to hear of it.
TEST(PrintSupervisor, RunsNoCommandForAProgramAlreadyGone) {
  testing::TempDir dir;
  const std::filesystem::path marker = dir.path() / "started";
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
    ::raise(SIGSTOP);
    try {
      PrintCommand run("touch '" + marker.string() + "'", PrintJobName{});
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_TRUE(AwaitTracee(program, status));
  if (WIFEXITED(status)) GTEST_SKIP() << "ptrace is refused here";
  ASSERT_TRUE(WIFSTOPPED(status));
  ::ptrace(PTRACE_SETOPTIONS, program, nullptr,
           PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, program, nullptr, nullptr);

  // Its first child, held stopped as the kernel hands it to this tracer.
  pid_t first = -1;
  while (first < 0) {
    ASSERT_TRUE(AwaitTracee(program, status));
    ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended without starting its command";
    const int event = status >> 16;
    if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
      unsigned long child = 0;
      ::ptrace(PTRACE_GETEVENTMSG, program, nullptr, &child);
      first = static_cast<pid_t>(child);
    } else {
      const int pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      ::ptrace(PTRACE_CONT, program, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
    }
  }
  ::kill(program, SIGKILL);
  do {
    ASSERT_TRUE(AwaitTracee(program, status));
  } while (!WIFSIGNALED(status) && !WIFEXITED(status));

  ASSERT_TRUE(AwaitTracee(first, status));
  ASSERT_TRUE(WIFSTOPPED(status));
  ::ptrace(PTRACE_DETACH, first, nullptr, nullptr);
  ASSERT_TRUE(testing::WaitUntil([&] { return ProcessEnded(first); }))
      << "the program's first child still runs";
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the command ran after its program had gone";
}

}  // namespace
}  // namespace quillet
