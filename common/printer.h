// The line printer: a stream of CP437 text. Faults are DosErrors 25 (device
// fault), 27 (out of paper) and 57 (device I/O error); a destination that
// cannot be opened is 68 (device unavailable).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends bytes as they are (a line end is "\r\n", a form feed "\f").
  virtual void Send(std::string_view bytes) = 0;
  // Sends the text and CR LF.
  void PrintLine(std::string_view text);
};

// The printer named by QUILLET_PRINTER: a file or device path (appended to),
// or "|command" (piped to that command through /bin/sh). Unset: /dev/lp0.
// Opened on the first Send, so a program that prints nothing never opens it.
std::unique_ptr<Printer> OpenLinePrinter();

// A printer for tests: keeps what was sent; can fail chosen sends.
class RecordingPrinter : public Printer {
 public:
  void Send(std::string_view bytes) override;
  // All bytes sent so far.
  const std::string& Output() const { return output_; }
  // The output split at CR LF (a final unterminated piece included when not empty).
  std::vector<std::string> Lines() const;
  // The next `count` sends from send number `sendIndex` on (counting every
  // Send from 1, failed ones included) throw DosError(errorNumber).
  void FailSends(int sendIndex, int errorNumber, int count = 1);
  int Sends() const { return sends_; }

 private:
  std::string output_;
  int sends_ = 0;
  int failFrom_ = 0;
  int failCount_ = 0;
  int failError_ = 0;
};

}  // namespace quillet
