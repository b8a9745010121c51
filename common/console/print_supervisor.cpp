#include "common/console/print_supervisor.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/console/printer.h"
#include "common/console/process_group.h"
#include "common/files/unique_fd.h"

namespace quillet {

namespace {

// The signal the kernel sends the supervisor when this program has gone. A
// TERM from anyone else ends the command the same way.
constexpr int kProgramGone = SIGTERM;

// What the supervisor tells this program once the shell runs, or could not.
struct StartReport {
  pid_t group = -1;
  int error = 0;  // errno of the failed fork or exec
};

// The descriptors of the supervisor and of the shell before its exec.
constexpr int kReport = 3;
constexpr int kFirstOther = 4;

// Everything below runs in a fork of a program that may have threads: only
// async-signal-safe calls, nothing allocated, no lock taken, and every way
// out through _exit.

void SendReport(int fd, StartReport report) {
  while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void GiveUp(int reportFd, int error) {
  SendReport(reportFd, {-1, error});
  ::_exit(127);
}

void SetDefault(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(sig, &action, nullptr);
}

// Closes every descriptor from `first` on: this program's files, terminal
// and lock stay this program's alone.
void CloseFrom(int first, int openMax) {
  if (::close_range(static_cast<unsigned>(first), ~0u, 0) == 0) return;
  for (int fd = first; fd < openMax; ++fd) ::close(fd);
}

// The shell, as a fresh program: a group of its own, nothing blocked, no
// handler of this program's, SIGPIPE at its default (this program ignores
// it); what else this program ignores stays ignored, as across any exec.
[[noreturn]] void ExecShell(const SupervisedCommand& command, int execFailed) {
  ::setpgid(0, 0);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &now) != 0) continue;
    const bool handled = (now.sa_flags & SA_SIGINFO) != 0 ||
                         (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
    if (handled || sig == SIGPIPE) SetDefault(sig);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(command.argv[0], command.argv, command.envp);
  const int error = errno;
  while (::write(execFailed, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Ends the supervisor as the shell ended: its exit status, or its signal
// (without a core of the supervisor's own).
[[noreturn]] void ExitAs(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    SetDefault(sig);
    ::kill(::getpid(), sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Waits for the shell; should this program go first, ends the command's group.
[[noreturn]] void Watch(pid_t shell, pid_t program, std::chrono::milliseconds grace) {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGCHLD);
  sigaddset(&wake, kProgramGone);
  for (;;) {
    int status = 0;
    if (::waitpid(shell, &status, WNOHANG) == shell) ExitAs(status);
    if (::getppid() != program) break;
    siginfo_t info;
    if (::sigwaitinfo(&wake, &info) == kProgramGone) break;
  }
  const GroupEnd end = EndProcessGroup(shell, false, grace);
  if (end.reaped) ExitAs(end.status);
  ::_exit(127);
}

// The supervisor: every signal blocked from the fork on (the ones it waits
// for are taken with sigwaitinfo), in a group of its own so that nothing
// sent to this program's group (a Ctrl+C, a kill of the job) ends it before
// the command.
[[noreturn]] void Supervise(const SupervisedCommand& command, pid_t program, int reportFd,
                            int openMax) {
  ::prctl(PR_SET_PDEATHSIG, kProgramGone);
  // Gone before the request: nothing is started for a program that cannot
  // hear of it.
  if (::getppid() != program) ::_exit(127);
  ::setpgid(0, 0);

  // 0 its input, 1 /dev/null (its ordinary output would land on the sysop's
  // screen), 2 its error output, 3 the report; nothing else.
  const int input = ::fcntl(command.input, F_DUPFD_CLOEXEC, kFirstOther);
  const int errors = ::fcntl(command.errors, F_DUPFD_CLOEXEC, kFirstOther);
  const int report = ::fcntl(reportFd, F_DUPFD_CLOEXEC, kFirstOther);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (input < 0 || errors < 0 || report < 0 || null < 0) GiveUp(reportFd, errno);
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
      ::dup2(errors, STDERR_FILENO) < 0 || ::dup2(report, kReport) < 0)
    GiveUp(report, errno);
  ::fcntl(kReport, F_SETFD, FD_CLOEXEC);
  CloseFrom(kFirstOther, openMax);

  int execFailed[2];
  if (::pipe2(execFailed, O_CLOEXEC) != 0) GiveUp(kReport, errno);
  const pid_t shell = ::fork();
  if (shell == 0) ExecShell(command, execFailed[1]);
  if (shell < 0) GiveUp(kReport, errno);
  // Either side may set the group first; no one signals it before the report.
  ::setpgid(shell, shell);
  ::close(execFailed[1]);
  int execError = 0;
  ssize_t got;
  while ((got = ::read(execFailed[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof execError)) execError = 0;  // the exec closed it
  ::close(execFailed[0]);
  // The command's ends are the command's alone: its input ends when this
  // program closes its own, its error output when the command has gone.
  ::close(STDIN_FILENO);
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  SendReport(kReport, {shell, execError});
  ::close(kReport);
  if (execError != 0) {
    int status = 0;
    ::waitpid(shell, &status, 0);
    ::_exit(127);
  }
  Watch(shell, program, command.grace);
}

}  // namespace

SupervisedRun StartSupervised(const SupervisedCommand& command) {
  const char* shell = command.argv[0];
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw PrinterError(kDeviceUnavailable).Because(errno, shell);
  UniqueFd reportIn(ends[0]);
  UniqueFd reportOut(ends[1]);
  const pid_t program = ::getpid();
  const long openMax = ::sysconf(_SC_OPEN_MAX);
  // Nothing of this program's handlers may run in the fork.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t supervisor = ::fork();
  if (supervisor == 0)
    Supervise(command, program, reportOut.get(), openMax > 0 ? static_cast<int>(openMax) : 1024);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  reportOut.Reset();
  if (supervisor < 0) throw PrinterError(kDeviceUnavailable).Because(forkError, shell);

  // Sent as soon as the shell's exec has happened or failed; the end of the
  // pipe without it, a supervisor that could not go on.
  char bytes[sizeof(StartReport)];
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t got = ::read(reportIn.get(), bytes + have, sizeof bytes - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  StartReport report{-1, ECHILD};
  if (have == sizeof bytes) std::memcpy(&report, bytes, sizeof report);
  if (report.group <= 0 || report.error != 0) {
    int status = 0;
    while (::waitpid(supervisor, &status, 0) < 0 && errno == EINTR) {
    }
    throw PrinterError(kDeviceUnavailable)
        .Because(report.error != 0 ? report.error : ECHILD, shell);
  }
  return {supervisor, report.group};
}

}  // namespace quillet
