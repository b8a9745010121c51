// The supervisor of one run of the print command: a forked copy of this
// program, in a process group of its own, that starts the command's shell in
// another group and waits for it. It asks the kernel for a signal when this
// program goes, and then ends the command's whole group (TERM, and KILL 2 s
// later), so a job is never printed by a command its program can no longer
// hear from, however the program ended, SIGKILL included. It holds no
// descriptor once the command has started, so the command's input ends when
// this program closes its end, and it exits as the shell did.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace quillet {

struct SupervisedRun {
  pid_t supervisor = -1;  // this program's child: it ends as the command's shell ended
  pid_t group = -1;       // the shell, leader of the command's process group
};

// What the command is given.
struct SupervisedCommand {
  char* const* argv;  // argv[0]: the shell's path
  char* const* envp;
  int input;                        // its standard input
  int errors;                       // its error output; its ordinary output is /dev/null
  std::chrono::milliseconds grace;  // from TERM to KILL once this program has gone
};

// Starts `command` under a supervisor, from the thread that keeps the run (the
// kernel's signal follows the thread that forked). Returns once the shell runs;
// a shell that cannot be started throws PrinterError(kDeviceUnavailable) with
// the reason, as a failed start always did.
SupervisedRun StartSupervised(const SupervisedCommand& command);

}  // namespace quillet
