#include "common/console/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/files/dos_error.h"
#include "common/text/text.h"

extern char** environ;

namespace quillet {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kDefaultPrinter = "/dev/lp0";

constexpr milliseconds kDefaultWait{60000};
// After TERM a command gets this long before KILL.
constexpr milliseconds kTermGrace{2000};
// The longest sleep of a wait, so the error output keeps draining.
constexpr milliseconds kWaitSlice{20};
// Of a command's error output only the start is shown; the rest is read and dropped.
constexpr std::size_t kErrorOutputKept = 4096;

// A failed write as the printer port reports it. The parallel-port driver
// gives ENOSPC for paper out and EIO for an offline or failing printer; a
// printer command that has gone away is a device fault.
int PrinterFault(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return kOutOfPaper;
    case EPIPE:
    case ECONNRESET:
    case ENXIO:
    case ENODEV: return kDeviceFault;
    default: return kDeviceIoError;
  }
}

void Sleep(milliseconds span) { ::poll(nullptr, 0, static_cast<int>(span.count())); }

int PollMs(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds{0}, kWaitSlice).count());
}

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

// A print command: its input a socket (so a command that has quit gives
// EPIPE, not a signal), its error output a pipe drained while it runs.
class PrintCommand {
 public:
  explicit PrintCommand(const std::string& command) {
    int ends[2];
    int errPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw PrinterError(kDeviceUnavailable);
    if (::pipe2(errPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      throw PrinterError(kDeviceUnavailable);
    }
    ::shutdown(ends[0], SHUT_RD);
    ::shutdown(ends[1], SHUT_WR);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    // Its ordinary output would land on the sysop's screen.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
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
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::string commandCopy = command;
    char* argv[] = {shell, dashC, commandCopy.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, shell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(ends[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      ::close(errPipe[0]);
      throw PrinterError(kDeviceUnavailable);
    }
    in_ = ends[0];
    err_ = errPipe[0];
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
  }
  ~PrintCommand() {
    CloseInput();
    if (pid_ > 0 && !status_) End();
    if (err_ >= 0) ::close(err_);
  }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  int input() const { return in_; }

  void DrainErrors() {
    if (err_ < 0) return;
    char buffer[1024];
    for (;;) {
      const ssize_t got = ::read(err_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) {
          ::close(err_);
          err_ = -1;
        }
        return;
      }
      const auto room = kErrorOutputKept - std::min(errors_.size(), kErrorOutputKept);
      errors_.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
  }

  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // True once it has ended (its status then known); waits at most until `until`.
  bool AwaitEnd(Clock::time_point until) {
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
      if (Clock::now() >= until) return false;
      if (err_ >= 0) {
        pollfd p{err_, POLLIN, 0};
        ::poll(&p, 1, PollMs(until));
      } else {
        Sleep(std::min(kWaitSlice, milliseconds{PollMs(until)}));
      }
    }
  }

  // TERM to its process group, KILL after the grace, then reaped.
  void End() {
    CloseInput();
    ::kill(-pid_, SIGTERM);
    if (AwaitEnd(Clock::now() + kTermGrace)) return;
    ::kill(-pid_, SIGKILL);
    AwaitEnd(Clock::now() + milliseconds{60000});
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
  int in_ = -1;
  int err_ = -1;
  std::optional<int> status_;
  std::string errors_;
};

// The printer of QUILLET_PRINTER, opened when the first bytes are sent.
class LinePrinter : public Printer {
 public:
  LinePrinter(std::string destination, milliseconds bound)
      : destination_(std::move(destination)), bound_(bound) {}
  ~LinePrinter() override { FinishSession(); }
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  void SendRest(std::string_view& rest) override {
    if (IsCommand()) {
      if (!command_ || failed_) StartJob();
      const std::size_t before = rest.size();
      const std::string_view start = rest;
      try {
        WriteBounded(command_->input(), rest, true);
      } catch (const DosError&) {
        job_.append(start.substr(0, before - rest.size()));
        throw;
      }
      job_.append(start);
      return;
    }
    if (fd_ < 0) OpenPath();
    WriteBounded(fd_, rest, false);
  }

  void EndJob() override {
    if (!IsCommand()) return;
    if (failed_) StartJob();
    if (!command_) return;
    command_->CloseInput();
    const bool ended = command_->AwaitEnd(Clock::now() + bound_);
    if (!ended) command_->End();
    if (ended && command_->Succeeded()) {
      command_.reset();
      job_.clear();
      details_.clear();
      return;
    }
    Fail(ended ? Stall::kNone : Stall::kDidNotEnd);
  }

  void AbandonJob() override {
    if (command_) command_->End();
    command_.reset();
    job_.clear();
    failed_ = false;
  }

  bool DeliversOnWrite() const override { return !IsCommand(); }
  std::vector<std::string> FaultDetails() const override { return details_; }

 private:
  bool IsCommand() const { return !destination_.empty() && destination_.front() == '|'; }

  void OpenPath() {
    // The default device is never created; a named file is appended to.
    // Not blocking: a FIFO nobody reads, or a device that would make the
    // open wait, is no printer.
    const bool named = destination_ != kDefaultPrinter;
    const int flags =
        O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (named ? O_CREAT : 0);
    do {
      fd_ = ::open(destination_.c_str(), flags, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw PrinterError(kDeviceUnavailable);
  }

  // A new run of the command, sent what the job holds so far.
  void StartJob() {
    if (command_) command_->End();
    command_.reset();
    failed_ = false;
    command_ = std::make_unique<PrintCommand>(destination_.substr(1));
    // On a fault the job stays whole for the next attempt.
    std::string_view again = job_;
    WriteBounded(command_->input(), again, true);
  }

  // The job failed: the command ended, what it said kept for the sysop.
  [[noreturn]] void Fail(Stall stall) {
    if (command_) {
      // A command whose input went away has usually ended by itself: its
      // own status and words say more than a TERM.
      const auto grace = stall == Stall::kNone ? kTermGrace : milliseconds{0};
      if (!command_->AwaitEnd(Clock::now() + grace)) command_->End();
      details_ = DetailLines(command_->errors());
      if (details_.size() < kFaultDetailLines) details_.push_back(command_->Outcome(stall, bound_));
    }
    command_.reset();
    failed_ = true;
    throw PrinterError(kDeviceFault);
  }

  // Writes `rest` without ever blocking longer than the bound without progress.
  void WriteBounded(int fd, std::string_view& rest, bool command) {
    auto deadline = Clock::now() + bound_;
    bool spuriousReady = false;
    while (!rest.empty()) {
      if (command) command_->DrainErrors();
      const ssize_t written = command ? ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL)
                                      : ::write(fd, rest.data(), rest.size());
      if (written > 0) {
        rest.remove_prefix(static_cast<std::size_t>(written));
        deadline = Clock::now() + bound_;
        spuriousReady = false;
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
        if (Clock::now() >= deadline) {
          if (command) Fail(Stall::kTookNothing);
          throw PrinterError(kDeviceFault);
        }
        // A parallel port answers poll with "writable" even while busy.
        if (spuriousReady) Sleep(kWaitSlice);
        pollfd out{fd, POLLOUT, 0};
        spuriousReady = ::poll(&out, 1, PollMs(deadline)) > 0;
        continue;
      }
      const int fault = PrinterFault(errno);
      if (command) Fail(Stall::kNone);
      throw PrinterError(fault);
    }
  }

  // The end of the session: a command still running gets its bound to end.
  void FinishSession() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!command_) return;
    command_->CloseInput();
    if (!command_->AwaitEnd(Clock::now() + bound_)) {
      std::fprintf(stderr, "qlet: the print command was still running after %lld s and was ended\n",
                   static_cast<long long>(bound_.count() / 1000));
      command_->End();
    }
    command_.reset();
  }

  std::string destination_;
  milliseconds bound_;
  int fd_ = -1;
  std::unique_ptr<PrintCommand> command_;
  std::string job_;      // what the command of this job has been sent
  bool failed_ = false;  // the job's command failed: the next send starts it afresh
  std::vector<std::string> details_;
};

}  // namespace

DosError PrinterError(int number) { return DosError(number, {}, ErrorDevice::kPrinter); }

void Printer::Send(std::string_view bytes) { SendRest(bytes); }

void Printer::PrintLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Send(line);
}

std::chrono::milliseconds PrinterWaitBound() {
  const char* text = std::getenv("QUILLET_PRINTER_WAIT");
  if (text == nullptr || *text == '\0') return kDefaultWait;
  char* end = nullptr;
  errno = 0;
  const long long seconds = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || seconds <= 0 || seconds > 86400) return kDefaultWait;
  return std::chrono::seconds(seconds);
}

std::unique_ptr<Printer> OpenLinePrinter() {
  const char* named = std::getenv("QUILLET_PRINTER");
  return std::make_unique<LinePrinter>(named != nullptr && *named != '\0' ? named : kDefaultPrinter,
                                       PrinterWaitBound());
}

}  // namespace quillet
