// The printer as a print command: one run for each job, its input a socket
// (so a command that has quit gives EPIPE, not a signal), its error output a
// pipe drained while it runs. Only its exit status says that a job was
// delivered; a failed job is sent whole to a new run.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "common/console/printer.h"
#include "common/console/printer_wait.h"
#include "common/files/unique_fd.h"
#include "common/text/text.h"

extern char** environ;

namespace quillet {

namespace {

using std::chrono::milliseconds;

// After TERM a command gets this long before KILL.
constexpr milliseconds kTermGrace{2000};
// Of a command's error output only the start is shown; the rest is read and dropped.
constexpr std::size_t kErrorOutputKept = 4096;

// The first lines of `text` as the fault screen shows them.
std::vector<std::string> DetailLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < kFaultDetailLines) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    lines.push_back(BlankControlBytes(line.substr(0, kFaultDetailWidth)));
  }
  return lines;
}

// Why a command was ended, when it did not end by itself.
enum class Stall { kNone, kTookNothing, kDidNotEnd };

// The two ends of a socket or pipe: this program's and the command's.
struct Channel {
  UniqueFd ours;
  UniqueFd theirs;
};

// The command's input: written by us, read by it.
Channel InputSocket() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw PrinterError(kDeviceUnavailable);
  Channel input{UniqueFd(ends[0]), UniqueFd(ends[1])};
  ::shutdown(input.ours.get(), SHUT_RD);
  ::shutdown(input.theirs.get(), SHUT_WR);
  return input;
}

Channel ErrorPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw PrinterError(kDeviceUnavailable);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Starts `command` through /bin/sh on `input` and `errors`.
pid_t Spawn(const std::string& command, int input, int errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  // Its ordinary output would land on the sysop's screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  // A process group of its own, so ending it ends what it started, and the
  // signal state of a fresh program (QLET ignores SIGPIPE and holds some
  // signals back; a spooler must not inherit that).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  std::string commandCopy = command;
  char* argv[] = {shell, dashC, commandCopy.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, shell, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) throw PrinterError(kDeviceUnavailable).Because(spawned, shell);
  return pid;
}

// One run of the print command.
class PrintCommand {
 public:
  explicit PrintCommand(const std::string& command) {
    Channel input = InputSocket();
    Channel errors = ErrorPipe();
    pid_ = Spawn(command, input.theirs.get(), errors.theirs.get());
    // The command's ends close here: only the command holds them now, so its
    // end is seen as the end of its error output.
    in_ = std::move(input.ours);
    err_ = std::move(errors.ours);
    ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) | O_NONBLOCK);
  }
  ~PrintCommand() {
    CloseInput();
    if (pid_ > 0 && !status_) End();
  }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  int input() const { return in_.get(); }

  void DrainErrors() {
    if (!err_) return;
    char buffer[1024];
    for (;;) {
      const ssize_t got = ::read(err_.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) err_.Reset();
        return;
      }
      const auto room = kErrorOutputKept - std::min(errors_.size(), kErrorOutputKept);
      errors_.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
  }

  void CloseInput() { in_.Reset(); }

  // True once it has ended (its status then known); waits at most until `until`.
  bool AwaitEnd(PrinterClock::time_point until) {
    for (;;) {
      DrainErrors();
      if (status_) return true;
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        status_ = status;
        DrainErrors();
        return true;
      }
      if (got < 0 && errno != EINTR) {
        status_ = 0;  // not ours to wait for any more
        return true;
      }
      if (PrinterClock::now() >= until) return false;
      if (err_) {
        pollfd p{err_.get(), POLLIN, 0};
        ::poll(&p, 1, WaitSliceUntil(until));
      } else {
        SleepFor(milliseconds{WaitSliceUntil(until)});
      }
    }
  }

  // TERM to its process group, KILL after the grace, then reaped.
  void End() {
    CloseInput();
    ::kill(-pid_, SIGTERM);
    if (AwaitEnd(PrinterClock::now() + kTermGrace)) return;
    ::kill(-pid_, SIGKILL);
    AwaitEnd(PrinterClock::now() + milliseconds{60000});
  }

  bool Succeeded() const { return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0; }
  const std::string& errors() const { return errors_; }

  // The sysop's line about how it ended, for a failed job.
  std::string Outcome(Stall stall, milliseconds bound) const {
    const auto seconds = std::to_string(bound.count() / 1000);
    if (stall == Stall::kTookNothing)
      return "The print command took nothing for " + seconds + " s and was ended";
    if (stall == Stall::kDidNotEnd)
      return "The print command did not finish in " + seconds + " s and was ended";
    if (!status_) return "The print command was ended";
    if (WIFEXITED(*status_))
      return "The print command ended with exit status " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_))
      return "The print command was ended by signal " + std::to_string(WTERMSIG(*status_));
    return "The print command failed";
  }

 private:
  pid_t pid_ = -1;
  UniqueFd in_;
  UniqueFd err_;
  std::optional<int> status_;
  std::string errors_;
};

class CommandPrinter final : public Printer {
 public:
  CommandPrinter(std::string command, milliseconds bound)
      : command_(std::move(command)), bound_(bound) {}
  ~CommandPrinter() override { EndSession(); }
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  void SendRest(std::string_view& rest) override {
    if (!run_ || failed_) StartJob();
    const std::string_view start = rest;
    try {
      WriteBounded(rest);
    } catch (const DosError&) {
      job_.append(start.substr(0, start.size() - rest.size()));
      throw;
    }
    job_.append(start);
  }

  void EndJob() override {
    if (failed_) StartJob();
    if (!run_) return;
    run_->CloseInput();
    const bool ended = run_->AwaitEnd(PrinterClock::now() + bound_);
    if (!ended) run_->End();
    if (ended && run_->Succeeded()) {
      run_.reset();
      job_.clear();
      details_.clear();
      return;
    }
    Fail(ended ? Stall::kNone : Stall::kDidNotEnd);
  }

  void AbandonJob() override {
    if (run_) run_->End();
    run_.reset();
    job_.clear();
    failed_ = false;
  }

  bool DeliversOnWrite() const override { return false; }
  std::vector<std::string> FaultDetails() const override { return details_; }

  std::string EndSession() override {
    if (!run_) return {};
    run_->CloseInput();
    std::string said;
    if (!run_->AwaitEnd(PrinterClock::now() + bound_)) {
      said = "the print command was still running after " + std::to_string(bound_.count() / 1000) +
             " s and was ended";
      run_->End();
    }
    run_.reset();
    return said;
  }

 private:
  // A new run of the command, sent what the job holds so far.
  void StartJob() {
    if (run_) run_->End();
    run_.reset();
    failed_ = false;
    run_ = std::make_unique<PrintCommand>(command_);
    // On a fault the job stays whole for the next attempt.
    std::string_view again = job_;
    WriteBounded(again);
  }

  // The job failed: the command ended, what it said kept for the sysop.
  [[noreturn]] void Fail(Stall stall) {
    if (run_) {
      // A command whose input went away has usually ended by itself: its
      // own status and words say more than a TERM.
      const auto grace = stall == Stall::kNone ? kTermGrace : milliseconds{0};
      if (!run_->AwaitEnd(PrinterClock::now() + grace)) run_->End();
      details_ = DetailLines(run_->errors());
      if (details_.size() < kFaultDetailLines) details_.push_back(run_->Outcome(stall, bound_));
    }
    run_.reset();
    failed_ = true;
    throw PrinterError(kDeviceFault);
  }

  // Never blocks longer than the bound without progress; the command's error
  // output is drained between the writes.
  void WriteBounded(std::string_view& rest) {
    PrintCommand& run = *run_;
    const BoundedWriteEnd end =
        WriteWithinBound(run.input(), rest, bound_, [&run](std::string_view bytes) {
          run.DrainErrors();
          return ::send(run.input(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        });
    if (end.stalled) Fail(Stall::kTookNothing);
    if (end.error != 0) Fail(Stall::kNone);
  }

  std::string command_;
  milliseconds bound_;
  std::unique_ptr<PrintCommand> run_;
  std::string job_;      // what the run of this job has been sent
  bool failed_ = false;  // the job's run failed: the next send starts it afresh
  std::vector<std::string> details_;
};

}  // namespace

std::unique_ptr<Printer> OpenCommandPrinter(std::string command, milliseconds bound) {
  return std::make_unique<CommandPrinter>(std::move(command), bound);
}

}  // namespace quillet
