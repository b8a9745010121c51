#include "common/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "common/dos_error.h"

extern char** environ;

namespace quillet {

namespace {

constexpr const char* kDefaultPrinter = "/dev/lp0";

// A failed write as the printer port reports it. The parallel-port driver
// gives ENOSPC for paper out and EIO for an offline or failing printer; a
// printer command that has gone away is a device fault.
int PrinterFault(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return kOutOfPaper;
    case EPIPE:
    case ECONNRESET:
    case ENXIO:
    case ENODEV:
      return kDeviceFault;
    default:
      return kDeviceIoError;
  }
}

// The printer of QUILLET_PRINTER, opened when the first bytes are sent.
class LinePrinter : public Printer {
 public:
  explicit LinePrinter(std::string destination) : destination_(std::move(destination)) {}
  ~LinePrinter() override { Close(); }
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  void Send(std::string_view bytes) override {
    if (fd_ < 0) Open();
    while (!bytes.empty()) {
      // A command's end of the stream is a socket, so a command that has
      // quit gives EPIPE here instead of a signal that ends the program.
      const ssize_t written = piped_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                     : ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        const int fault = PrinterFault(errno);
        // A command that is gone stays gone: start it afresh on the retry.
        if (piped_ && fault == kDeviceFault) Close();
        throw DosError(fault);
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  void Open() {
    if (!destination_.empty() && destination_.front() == '|') {
      OpenCommand(destination_.substr(1));
    } else {
      OpenPath();
    }
  }

  void OpenPath() {
    // The default device is never created; a named file is appended to.
    const bool named = destination_ != kDefaultPrinter;
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (named ? O_CREAT : 0);
    do {
      fd_ = ::open(destination_.c_str(), flags, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw DosError(kDeviceUnavailable);
  }

  void OpenCommand(const std::string& command) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw DosError(kDeviceUnavailable);
    // Sending only: the command's standard input is the other end. Its
    // output would land on the sysop's screen, so it goes to /dev/null.
    ::shutdown(ends[0], SHUT_RD);
    ::shutdown(ends[1], SHUT_WR);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::string commandCopy = command;
    char* argv[] = {shell, dashC, commandCopy.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, shell, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      throw DosError(kDeviceUnavailable);
    }
    fd_ = ends[0];
    child_ = pid;
    piped_ = true;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (child_ > 0) {
      // The command finishes the job it was given once its input ends.
      int status = 0;
      while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    child_ = -1;
    piped_ = false;
  }

  std::string destination_;
  int fd_ = -1;
  pid_t child_ = -1;
  bool piped_ = false;
};

}  // namespace

void Printer::PrintLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Send(line);
}

std::unique_ptr<Printer> OpenLinePrinter() {
  const char* named = std::getenv("QUILLET_PRINTER");
  return std::make_unique<LinePrinter>(named != nullptr && *named != '\0' ? named
                                                                          : kDefaultPrinter);
}

void RecordingPrinter::Send(std::string_view bytes) {
  ++sends_;
  if (failCount_ > 0 && sends_ >= failFrom_ && sends_ < failFrom_ + failCount_)
    throw DosError(failError_);
  output_.append(bytes);
}

std::vector<std::string> RecordingPrinter::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = output_.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(output_.substr(start, end - start));
    start = end + 2;
  }
  if (start < output_.size()) lines.push_back(output_.substr(start));
  return lines;
}

void RecordingPrinter::FailSends(int sendIndex, int errorNumber, int count) {
  failFrom_ = sendIndex;
  failError_ = errorNumber;
  failCount_ = count;
}

}  // namespace quillet
