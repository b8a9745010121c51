// The line printer: a stream of CP437 text, sent in jobs. Faults are
// DosErrors of the printer device: 25 (device fault, also a printer that
// takes nothing for too long and a print command that failed), 27 (out of
// paper) and 57 (device I/O error); a destination that cannot be opened is
// 68 (device unavailable).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class Printer {
 public:
  virtual ~Printer() = default;

  // Sends bytes as they are (a line end is "\r\n", a form feed "\f"). On a
  // fault `rest` holds what the printer has not taken yet, so sending `rest`
  // again goes on where the fault came and nothing is printed twice.
  virtual void SendRest(std::string_view& rest) = 0;
  // The job sent since the last EndJob is complete. A print command is given
  // the end of its input and awaited: it failed (exit status not 0, killed,
  // or still running after the wait bound) is a device fault, and calling
  // EndJob again sends the whole job to the command afresh. A file or device
  // has its job once it has been written: nothing to do.
  virtual void EndJob() {}
  // Gives the job up: nothing of it is sent again, a command still running
  // is ended.
  virtual void AbandonJob() {}
  // True when a form is delivered once its bytes are written (a file or a
  // device); false when only the end of its job says so (a command).
  virtual bool DeliversOnWrite() const { return true; }
  // What the last fault leaves the sysop to read: the first lines of a
  // failed command's error output, control bytes blanked, each at most
  // kFaultDetailWidth bytes. Empty for a device.
  virtual std::vector<std::string> FaultDetails() const { return {}; }

  // SendRest of all of `bytes`; on a fault the rest is lost.
  void Send(std::string_view bytes);
  // Sends the text and CR LF.
  void PrintLine(std::string_view text);
};

inline constexpr std::size_t kFaultDetailLines = 3;
inline constexpr std::size_t kFaultDetailWidth = 78;

// How long the printer may take nothing, and a print command may run after
// its input has ended: $QUILLET_PRINTER_WAIT seconds (a whole number above
// 0), 60 when unset or not such a number.
std::chrono::milliseconds PrinterWaitBound();

// The printer named by QUILLET_PRINTER: a file or device path (appended to),
// or "|command" (one run of that command through /bin/sh for each job).
// Unset: /dev/lp0. Opened on the first Send, so a program that prints
// nothing never opens it. A destination that would block the open (a FIFO
// nobody reads) is device unavailable.
std::unique_ptr<Printer> OpenLinePrinter();

// A printer for tests: keeps what was sent; can fail chosen sends and jobs.
class RecordingPrinter : public Printer {
 public:
  // kDevice: what is sent counts at once. kCommand: a job counts (is added to
  // Output) only when EndJob delivers it, as with a print command.
  enum class Kind { kDevice, kCommand };
  explicit RecordingPrinter(Kind kind = Kind::kDevice) : kind_(kind) {}

  void SendRest(std::string_view& rest) override;
  void EndJob() override;
  void AbandonJob() override;
  bool DeliversOnWrite() const override { return kind_ == Kind::kDevice; }
  std::vector<std::string> FaultDetails() const override { return details_; }

  // All bytes delivered so far.
  const std::string& Output() const { return output_; }
  // The output split at CR LF (a final unterminated piece included when not empty).
  std::vector<std::string> Lines() const;
  // The next `count` sends from send number `sendIndex` on (counting every
  // Send from 1, failed ones included) throw the printer's
  // DosError(errorNumber), each after the printer has taken the first
  // `taken` bytes.
  void FailSends(int sendIndex, int errorNumber, int count = 1, std::size_t taken = 0);
  // The next `count` EndJob calls from call number `jobIndex` on (counting
  // every EndJob that has a job to end) fail as a print command does, with
  // `details` as its error output.
  void FailJobs(int jobIndex, int count, std::vector<std::string> details = {});
  int Sends() const { return sends_; }
  // The output as it stood at each delivered job's end.
  const std::vector<std::size_t>& JobEnds() const { return jobEnds_; }

 private:
  Kind kind_;
  std::string output_;
  std::string job_;  // kCommand: sent, not yet delivered
  std::vector<std::size_t> jobEnds_;
  std::vector<std::string> details_;
  int sends_ = 0;
  int failFrom_ = 0;
  int failCount_ = 0;
  int failError_ = 0;
  std::size_t failTaken_ = 0;
  int endJobs_ = 0;
  int failJobFrom_ = 0;
  int failJobCount_ = 0;
  std::vector<std::string> failDetails_;
};

}  // namespace quillet
