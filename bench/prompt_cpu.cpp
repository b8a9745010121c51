// The processor time a waiting KeyPrompt takes on the real terminal console.
// A child process runs the prompt on a pseudo-terminal of 80x25 while this
// one plays the terminal (it reads what is drawn); after the measured time a
// key ends the prompt and the child's own CPU time is read from wait4().
//
//   bench_prompt_cpu [seconds]     (default 5; goal: well under 2 % of one core)
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/console/console.h"
#include "common/console/terminal/terminal.h"

namespace {

int RunPrompt() {
  auto console = quillet::OpenTerminalConsole();
  console->SetColour(quillet::kWhite, quillet::kBlack);
  console->Clear();
  console->WriteAt(12, 30, quillet::kWhite, quillet::kBlack, "Select 1-5 [ ]:");
  quillet::KeyPrompt(*console, 12, 42, "12345", quillet::KeyKind::kDigit);
  return 0;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pty");
    return 1;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(master, TIOCSWINSZ, &size);
  const std::string slaveName = ::ptsname(master);

  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int tty = ::open(slaveName.c_str(), O_RDWR);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    ::close(master);
    ::_exit(RunPrompt());
  }

  // Play the terminal: take everything drawn, so the child never blocks on output.
  std::size_t drawn = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd in{master, POLLIN, 0};
    if (::poll(&in, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) drawn += static_cast<std::size_t>(got);
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (::write(master, "1", 1) != 1) std::perror("write");
  int status = 0;
  rusage usage{};
  // Keep reading while the child restores its terminal and ends.
  for (;;) {
    const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    char buffer[4096];
    pollfd in{master, POLLIN, 0};
    if (::poll(&in, 1, 20) > 0 && ::read(master, buffer, sizeof buffer) <= 0) {
    }
  }
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  std::printf(
      "KeyPrompt waiting on the terminal for %.1f s: CPU %.3f s = %.2f %% of one core "
      "(%zu bytes drawn, %.0f bytes/s)\n",
      wall, cpu, 100.0 * cpu / wall, drawn, static_cast<double>(drawn) / wall);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
