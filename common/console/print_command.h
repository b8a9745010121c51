// One run of the print command, the process side of a print job: started
// through /bin/sh in a process group of its own, with the signal state of a
// fresh program, under a supervisor (print_supervisor) that ends the group
// should this program be gone first, SIGKILL included; its input a socket (so
// a command that has quit gives EPIPE, not a signal), its error output a pipe
// drained while it runs. A run still open when the program ends goes with it.
// What a job sends and when it was delivered is the command printer's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/console/printer_wait.h"
#include "common/files/unique_fd.h"

namespace quillet {

// After TERM a command gets this long before KILL; a command whose input
// went away gets as long to end by itself.
inline constexpr std::chrono::milliseconds kPrintCommandGrace{2000};

// What a job is, as its command's environment says it.
struct PrintJobName {
  std::string kind;
  std::optional<int> formLines;
};

class PrintCommand {
 public:
  // Starts `command` for one job; it is the open run a signal ends until it
  // has been reaped.
  PrintCommand(const std::string& command, const PrintJobName& job);
  // A run not yet ended is ended.
  ~PrintCommand();
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  // The non-blocking end of its input that this program writes.
  int input() const { return in_.get(); }

  // One send of its input; a command that has ended takes nothing more.
  ssize_t SendOnce(std::string_view bytes);
  // The bytes of its input it has read.
  std::size_t Read() const;
  void CloseInput() { in_.Reset(); }

  // True once it has ended (its status then known); waits at most until `until`.
  bool AwaitEnd(PrinterClock::time_point until);
  // Ends its process group (EndProcessGroup), its input closed first.
  void End();

  // Its wait status, once it has ended.
  const std::optional<int>& status() const { return status_; }
  // It exited with status 0.
  bool Succeeded() const;
  // The start of its error output.
  const std::string& errors() const { return errors_; }

 private:
  bool HasEnded();
  void DrainErrors();
  // One slice of a wait: its error output is read as it comes.
  void WaitSlice(int sliceMs);
  void Ended(int status);
  // No longer the open run a signal would end.
  void Reaped();

  pid_t pid_ = -1;    // its supervisor, whose exit status is the shell's
  pid_t group_ = -1;  // the process group of the shell and what it started
  UniqueFd in_;
  UniqueFd theirs_;
  UniqueFd err_;
  std::size_t sent_ = 0;
  std::optional<int> status_;
  std::string errors_;
};

}  // namespace quillet
