// The printer as a file or device: a job is delivered once its bytes are
// written, and a fault leaves the rest to be sent from where it stopped.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/console/printer.h"
#include "common/console/printer_wait.h"
#include "common/files/dos_error.h"
#include "common/files/unique_fd.h"

namespace quillet {

namespace {

// A failed write as the printer port reports it. The parallel-port driver
// gives ENOSPC for paper out and EIO for an offline or failing printer; a
// reader that has gone away (a FIFO's, a socket's) is a device fault.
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

class DevicePrinter final : public Printer {
 public:
  DevicePrinter(std::string path, std::chrono::milliseconds bound)
      : path_(std::move(path)), bound_(bound) {}

  void SendRest(std::string_view& rest) override {
    if (!fd_) Open();
    WriteBounded(rest);
  }

  std::string EndSession() override {
    fd_.Reset();
    return {};
  }

 private:
  void Open() {
    // The default device is never created; a named file is appended to.
    // Not blocking: a FIFO nobody reads, or a device that would make the
    // open wait, is no printer.
    const bool named = path_ != kDefaultPrinterDevice;
    const int flags =
        O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (named ? O_CREAT : 0);
    do {
      fd_.Reset(::open(path_.c_str(), flags, 0644));
    } while (!fd_ && errno == EINTR);
    if (!fd_) {
      DosError error = PrinterError(kDeviceUnavailable);
      error.Because(errno, AbsoluteLinuxPath(path_));
      // Unset, the default was tried: the sysop learns where printing can go.
      if (!named)
        error.WithHint(std::string(kDefaultPrinterDevice) +
                       ", the default; set QUILLET_PRINTER to a file, a device or |command");
      throw error;
    }
  }

  // Never blocks longer than the bound without progress.
  void WriteBounded(std::string_view& rest) {
    const int fd = fd_.get();
    const BoundedWriteEnd end = WriteWithinBound(fd, rest, bound_, [fd](std::string_view bytes) {
      return ::write(fd, bytes.data(), bytes.size());
    });
    if (end.stalled) throw PrinterError(kDeviceFault);
    if (end.error != 0) throw PrinterError(PrinterFault(end.error));
  }

  std::string path_;
  std::chrono::milliseconds bound_;
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<Printer> OpenDevicePrinter(std::string path, std::chrono::milliseconds bound) {
  return std::make_unique<DevicePrinter>(std::move(path), bound);
}

}  // namespace quillet
