// The printer as a print command: one run for each job, its input a socket
// (so a command that has quit gives EPIPE, not a signal), its error output a
// pipe drained while it runs. Only its exit status, and its having read the
// whole job, say that a job was delivered; a failed job is sent whole to a
// new run. A run still open when the program ends goes with it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "common/console/printer.h"
#include "common/console/printer_wait.h"
#include "common/files/unique_fd.h"
#include "common/text/cp437.h"
#include "common/text/text.h"

extern char** environ;

namespace quillet {

namespace {

using std::chrono::milliseconds;

// After TERM a command gets this long before KILL.
constexpr milliseconds kTermGrace{2000};
// Of a command's error output only the start is shown; the rest is read and dropped.
constexpr std::size_t kErrorOutputKept = 4096;

// The run of the job open now, for a way out that cannot reach the printer
// (a signal): 0 when none.
std::atomic<pid_t> g_openRun{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// "96,000": a count of bytes as the sysop reads it.
std::string Grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Async-signal-safe: TERM to the process group of `leader`, up to the grace
// for it to go, then KILL; the leader reaped.
void EndGroupNow(pid_t leader) {
  ::kill(-leader, SIGTERM);
  bool reaped = false;
  const timespec slice{0, 20 * 1000 * 1000};
  for (long waited = 0; waited < kTermGrace.count(); waited += 20) {
    int status = 0;
    if (!reaped) {
      const pid_t got = ::waitpid(leader, &status, WNOHANG);
      reaped = got == leader || (got < 0 && errno == ECHILD);
    }
    if (reaped && ::kill(-leader, 0) != 0) return;
    ::nanosleep(&slice, nullptr);
  }
  ::kill(-leader, SIGKILL);
  while (!reaped) {
    int status = 0;
    const pid_t got = ::waitpid(leader, &status, 0);
    reaped = got == leader || (got < 0 && errno != EINTR);
  }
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

// One byte of the job as a UTF-8 command reads it: bytes 0 to 127 as they
// are (line ends, form feeds and printer codes act as sent), the others as
// their glyphs.
void AppendUtf8Form(std::string& out, char byte) {
  const auto code = static_cast<unsigned char>(byte);
  if (code < 0x80)
    out += byte;
  else
    AppendUtf8(out, kCp437ToUnicode[code]);
}

std::string Utf8Form(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (const char byte : cp437) AppendUtf8Form(out, byte);
  return out;
}

// The bytes `cp437` is sent as: its own length, or that of its UTF-8 form.
std::size_t SentSize(std::string_view cp437, PrinterCharset charset) {
  if (charset != PrinterCharset::kUtf8) return cp437.size();
  std::size_t size = 0;
  std::string form;
  for (const char byte : cp437) {
    form.clear();
    AppendUtf8Form(form, byte);
    size += form.size();
  }
  return size;
}

// How many bytes of `cp437` have their UTF-8 form within the first `written`
// bytes of Utf8Form(cp437).
std::size_t WholeBytesWritten(std::string_view cp437, std::size_t written) {
  std::size_t taken = 0;
  std::string form;
  for (const char byte : cp437) {
    form.clear();
    AppendUtf8Form(form, byte);
    if (form.size() > written) break;
    written -= form.size();
    ++taken;
  }
  return taken;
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

// What a job is, as its command's environment says it.
struct JobName {
  std::string kind;
  std::optional<int> formLines;
};

// This program's environment with the job's name in place of any it was
// started with.
std::vector<std::string> JobEnvironment(const JobName& job) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("QUILLET_JOB=") || entry.starts_with("QUILLET_JOB_LINES=")) continue;
    env.emplace_back(entry);
  }
  if (!job.kind.empty()) env.push_back("QUILLET_JOB=" + job.kind);
  if (job.formLines) env.push_back("QUILLET_JOB_LINES=" + std::to_string(*job.formLines));
  return env;
}

// Starts `command` through /bin/sh on `input` and `errors`.
pid_t Spawn(const std::string& command, int input, int errors, const JobName& job) {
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
  std::vector<std::string> env = JobEnvironment(job);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, shell, &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) throw PrinterError(kDeviceUnavailable).Because(spawned, shell);
  return pid;
}

// One run of the print command.
class PrintCommand {
 public:
  PrintCommand(const std::string& command, const JobName& job) {
    Channel input = InputSocket();
    Channel errors = ErrorPipe();
    pid_ = Spawn(command, input.theirs.get(), errors.theirs.get(), job);
    g_openRun.store(pid_);
    // The error pipe's end closes here: only the command holds it now, so its
    // end is seen as the end of its error output. Its input's end is kept, to
    // count what it left unread once it has gone.
    in_ = std::move(input.ours);
    theirs_ = std::move(input.theirs);
    err_ = std::move(errors.ours);
    ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) | O_NONBLOCK);
  }
  ~PrintCommand() {
    CloseInput();
    if (pid_ > 0 && !status_) End();
    Reaped();
  }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  int input() const { return in_.get(); }

  // One send of its input; a command that has ended takes nothing more.
  ssize_t SendOnce(std::string_view bytes) {
    DrainErrors();
    if (HasEnded()) {
      errno = EPIPE;
      return -1;
    }
    const ssize_t sent = ::send(in_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) sent_ += static_cast<std::size_t>(sent);
    return sent;
  }

  // The bytes of its input it has read.
  std::size_t Read() const {
    int unread = 0;
    if (!theirs_ || ::ioctl(theirs_.get(), FIONREAD, &unread) != 0) return sent_;
    return sent_ - std::min(sent_, static_cast<std::size_t>(unread));
  }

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
        Reaped();
        DrainErrors();
        return true;
      }
      if (got < 0 && errno != EINTR) {
        status_ = 0;  // not ours to wait for any more
        Reaped();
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

  // TERM to its process group, KILL after the grace to whatever of it is
  // left, then reaped.
  void End() {
    CloseInput();
    ::kill(-pid_, SIGTERM);
    const auto until = PrinterClock::now() + kTermGrace;
    if (AwaitEnd(until)) {
      while (GroupLives() && PrinterClock::now() < until) SleepFor(kPrinterWaitSlice);
      if (!GroupLives()) return;
    }
    ::kill(-pid_, SIGKILL);
    AwaitEnd(PrinterClock::now() + milliseconds{60000});
  }

  bool Succeeded() const { return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0; }
  const std::string& errors() const { return errors_; }

  // The sysop's line about how it ended, for a failed job of `offered` bytes.
  std::string Outcome(Stall stall, milliseconds bound, std::size_t offered) const {
    const auto seconds = std::to_string(bound.count() / 1000);
    if (stall == Stall::kTookNothing)
      return "The print command took nothing for " + seconds + " s and was ended";
    if (stall == Stall::kDidNotEnd)
      return "The print command did not finish in " + seconds + " s and was ended";
    if (!status_) return "The print command was ended";
    if (Succeeded() && Read() < offered)
      return "The print command stopped reading after " + Grouped(Read()) + " of " +
             Grouped(offered) + " bytes";
    if (WIFEXITED(*status_))
      return "The print command ended with exit status " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_))
      return "The print command was ended by signal " + std::to_string(WTERMSIG(*status_));
    return "The print command failed";
  }

 private:
  bool HasEnded() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    Reaped();
    return true;
  }
  bool GroupLives() const { return ::kill(-pid_, 0) == 0; }
  // No longer the open run a signal would end.
  void Reaped() {
    pid_t open = pid_;
    g_openRun.compare_exchange_strong(open, 0);
  }

  pid_t pid_ = -1;
  UniqueFd in_;
  UniqueFd theirs_;
  UniqueFd err_;
  std::size_t sent_ = 0;
  std::optional<int> status_;
  std::string errors_;
};

class CommandPrinter final : public Printer {
 public:
  CommandPrinter(std::string command, milliseconds bound, PrinterCharset charset)
      : command_(std::move(command)), bound_(bound), charset_(charset) {}
  ~CommandPrinter() override { EndSession(); }
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  void SendRest(std::string_view& rest) override {
    offered_ = jobSent_ + SentSize(rest, charset_);
    if (!run_ || failed_) StartJob();
    const std::string_view start = rest;
    try {
      WriteBounded(rest);
    } catch (const DosError&) {
      Keep(start.substr(0, start.size() - rest.size()));
      throw;
    }
    Keep(start);
  }

  void EndJob() override {
    offered_ = jobSent_;
    if (failed_) StartJob();
    if (!run_) return;
    run_->CloseInput();
    const bool ended = run_->AwaitEnd(PrinterClock::now() + bound_);
    if (!ended) run_->End();
    if (ended && run_->Succeeded() && run_->Read() == offered_) {
      run_.reset();
      job_.clear();
      jobSent_ = 0;
      details_.clear();
      return;
    }
    Fail(ended ? Stall::kNone : Stall::kDidNotEnd);
  }

  void AbandonJob() override {
    if (run_) run_->End();
    run_.reset();
    job_.clear();
    jobSent_ = 0;
    failed_ = false;
  }

  bool DeliversOnWrite() const override { return false; }
  void NameJobs(std::string_view kind, std::optional<int> formLines) override {
    jobName_ = {std::string(kind), formLines};
  }
  std::vector<std::string> FaultDetails() const override { return details_; }

  // A job still open is not finished: its command must not print a part of
  // it, so it is ended at once.
  std::string EndSession() override {
    if (!run_) return {};
    run_->End();
    run_.reset();
    return "the print command of an unfinished job was ended";
  }

 private:
  // A new run of the command, sent what the job holds so far.
  void StartJob() {
    if (run_) run_->End();
    run_.reset();
    failed_ = false;
    run_ = std::make_unique<PrintCommand>(command_, jobName_);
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
      if (details_.size() < kFaultDetailLines)
        details_.push_back(run_->Outcome(stall, bound_, offered_));
    }
    run_.reset();
    failed_ = true;
    throw PrinterError(kDeviceFault);
  }

  // Never blocks longer than the bound without progress; the command's error
  // output is drained between the writes. The job is kept in CP437 and
  // converted as it is written, so a job sent again is converted alike.
  void WriteBounded(std::string_view& rest) {
    PrintCommand& run = *run_;
    const std::string converted =
        charset_ == PrinterCharset::kUtf8 ? Utf8Form(rest) : std::string();
    std::string_view out = charset_ == PrinterCharset::kUtf8 ? std::string_view(converted) : rest;
    const BoundedWriteEnd end = WriteWithinBound(
        run.input(), out, bound_, [&run](std::string_view bytes) { return run.SendOnce(bytes); });
    if (charset_ == PrinterCharset::kUtf8)
      rest.remove_prefix(WholeBytesWritten(rest, converted.size() - out.size()));
    else
      rest = out;
    if (end.stalled) Fail(Stall::kTookNothing);
    if (end.error != 0) Fail(Stall::kNone);
  }

  std::string command_;
  milliseconds bound_;
  PrinterCharset charset_;
  std::unique_ptr<PrintCommand> run_;
  // What the run of this job has been given, in CP437; a job's bytes are
  // counted as the command reads them.
  void Keep(std::string_view bytes) {
    job_.append(bytes);
    jobSent_ += SentSize(bytes, charset_);
  }

  std::string job_;          // what the run of this job has been sent
  std::size_t jobSent_ = 0;  // its length as the command reads it
  std::size_t offered_ = 0;  // the bytes of the job so far
  bool failed_ = false;      // the job's run failed: the next send starts it afresh
  std::vector<std::string> details_;
  JobName jobName_;  // what the jobs sent from now on are
};

}  // namespace

std::unique_ptr<Printer> OpenCommandPrinter(std::string command, milliseconds bound,
                                            PrinterCharset charset) {
  return std::make_unique<CommandPrinter>(std::move(command), bound, charset);
}

void EndOpenPrintCommand() {
  const pid_t open = g_openRun.exchange(0);
  if (open > 0) EndGroupNow(open);
}

}  // namespace quillet
