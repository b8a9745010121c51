#include "common/console/print_command.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "common/console/print_supervisor.h"
#include "common/console/printer.h"
#include "common/console/process_group.h"

extern char** environ;

namespace quillet {

namespace {

using std::chrono::milliseconds;

// Of a command's error output only the start is shown; the rest is read and dropped.
constexpr std::size_t kErrorOutputKept = 4096;

// The run of the job open now, for a way out that cannot reach the printer
// (a signal): its supervisor and group as OpenRunWord makes them, 0 when none.
std::atomic<std::uint64_t> gOpenRun{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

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

// This program's environment with the job's name in place of any it was
// started with.
std::vector<std::string> JobEnvironment(const PrintJobName& job) {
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

// Starts `command` through /bin/sh on `input` and `errors`, under its supervisor.
SupervisedRun Spawn(const std::string& command, int input, int errors, const PrintJobName& job) {
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  std::string commandCopy = command;
  char* argv[] = {shell, dashC, commandCopy.data(), nullptr};
  std::vector<std::string> env = JobEnvironment(job);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  return StartSupervised({argv, envp.data(), input, errors, kPrintCommandGrace});
}

// The open run as one word, for the signal path: its supervisor and its group.
std::uint64_t OpenRunWord(pid_t supervisor, pid_t group) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(supervisor)) << 32 |
         static_cast<std::uint32_t>(group);
}

}  // namespace

PrintCommand::PrintCommand(const std::string& command, const PrintJobName& job) {
  Channel input = InputSocket();
  Channel errors = ErrorPipe();
  const SupervisedRun run = Spawn(command, input.theirs.get(), errors.theirs.get(), job);
  pid_ = run.supervisor;
  group_ = run.group;
  gOpenRun.store(OpenRunWord(pid_, group_));
  // The error pipe's end closes here: only the command holds it now, so its
  // end is seen as the end of its error output. Its input's end is kept, to
  // count what it left unread once it has gone.
  in_ = std::move(input.ours);
  theirs_ = std::move(input.theirs);
  err_ = std::move(errors.ours);
  ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) | O_NONBLOCK);
}

PrintCommand::~PrintCommand() {
  CloseInput();
  if (pid_ > 0 && !status_) End();
  Reaped();
}

ssize_t PrintCommand::SendOnce(std::string_view bytes) {
  DrainErrors();
  if (HasEnded()) {
    errno = EPIPE;
    return -1;
  }
  const ssize_t sent = ::send(in_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent > 0) sent_ += static_cast<std::size_t>(sent);
  return sent;
}

std::size_t PrintCommand::Read() const {
  int unread = 0;
  if (!theirs_ || ::ioctl(theirs_.get(), FIONREAD, &unread) != 0) return sent_;
  return sent_ - std::min(sent_, static_cast<std::size_t>(unread));
}

bool PrintCommand::AwaitEnd(PrinterClock::time_point until) {
  for (;;) {
    DrainErrors();
    if (status_) return true;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      Ended(status);
      DrainErrors();
      return true;
    }
    if (got < 0 && errno != EINTR) {
      Ended(0);  // not ours to wait for any more
      return true;
    }
    if (PrinterClock::now() >= until) return false;
    WaitSlice(WaitSliceUntil(until));
  }
}

void PrintCommand::End() {
  CloseInput();
  const GroupEnd end = EndProcessGroup(
      group_, pid_, status_.has_value(), kPrintCommandGrace,
      [](void* self, int sliceMs) { static_cast<PrintCommand*>(self)->WaitSlice(sliceMs); }, this);
  if (end.reaped) Ended(end.status);
  DrainErrors();
}

bool PrintCommand::Succeeded() const {
  return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0;
}

bool PrintCommand::HasEnded() {
  if (status_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  Ended(status);
  return true;
}

void PrintCommand::DrainErrors() {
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

void PrintCommand::WaitSlice(int sliceMs) {
  DrainErrors();
  if (err_) {
    pollfd p{err_.get(), POLLIN, 0};
    ::poll(&p, 1, sliceMs);
  } else {
    SleepFor(milliseconds{sliceMs});
  }
}

void PrintCommand::Ended(int status) {
  status_ = status;
  Reaped();
}

void PrintCommand::Reaped() {
  std::uint64_t open = OpenRunWord(pid_, group_);
  gOpenRun.compare_exchange_strong(open, 0);
}

void EndOpenPrintCommand() {
  const std::uint64_t open = gOpenRun.exchange(0);
  if (open == 0) return;
  const auto supervisor = static_cast<pid_t>(open >> 32);
  const auto group = static_cast<pid_t>(open & 0xFFFFFFFFu);
  EndProcessGroup(group, supervisor, false, kPrintCommandGrace);
}

}  // namespace quillet
