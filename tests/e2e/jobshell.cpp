// A job-control shell reduced to what the end-to-end tests need: it runs
// PROGRAM as the foreground job in a process group of its own, as an
// interactive shell does, so the job can really be stopped.
//   jobshell PROGRAM [ARG...]
// SIGUSR1 to the shell sends SIGTSTP to the job (a stop from outside). When
// the job stops, the shell takes the terminal back, writes
// "[stopped] jobshell> " and reads a line in the terminal's own line mode;
// "fg" gives the terminal to the job again and continues it. The shell ends
// with the job's exit status (128 + n when a signal n ended it).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

volatile pid_t g_job = 0;

void OnStopRequest(int) {
  if (g_job > 0) ::kill(g_job, SIGTSTP);
}

void Say(const char* text) { (void)!::write(STDOUT_FILENO, text, std::strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  const pid_t job = ::fork();
  if (job < 0) return 71;
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(sig, SIG_DFL);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  g_job = job;
  struct sigaction request {};
  request.sa_handler = OnStopRequest;
  sigemptyset(&request.sa_mask);
  ::sigaction(SIGUSR1, &request, nullptr);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return 71;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (!WIFSTOPPED(status)) continue;
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    for (;;) {
      Say("\r\n[stopped] jobshell> ");
      char line[64] = {};
      const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
      if (got <= 0) return 70;
      if (std::strncmp(line, "fg", 2) == 0) break;
    }
    ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(-job, SIGCONT);
  }
}
