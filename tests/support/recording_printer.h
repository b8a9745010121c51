// The printer of the screen tests: keeps what was sent and can fail chosen
// sends and jobs, as a line printer or a print command does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/printer.h"

namespace quillet {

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
