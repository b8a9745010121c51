/*
 * Collects printed bytes in memory and throws on chosen sends or job ends. A device's bytes reach
 * the output at once; a command's wait in a job until EndJob succeeds. Running call counters
 * select the failures.
 */
#include "tests/support/recording_printer.h"

#include <algorithm>
#include <utility>

#include "common/files/dos_error.h"

namespace quillet {

void RecordingPrinter::SendRest(std::string_view& rest) {
  ++sends_;
  std::string& to = kind_ == Kind::kCommand ? job_ : output_;
  if (failCount_ > 0 && sends_ >= failFrom_ && sends_ < failFrom_ + failCount_) {
    // With 3 to take of HELLO, HEL is kept and LO stays in rest for the caller.
    const std::size_t taken = std::min(failTaken_, rest.size());
    to.append(rest.substr(0, taken));
    rest.remove_prefix(taken);
    throw PrinterError(failError_);
  }
  to.append(rest);
  rest = {};
}

void RecordingPrinter::EndJob() {
  if (kind_ == Kind::kDevice) {
    // An end is noted only when bytes came since the last one, so empty jobs leave no mark.
    if (jobEnds_.empty() ? !output_.empty() : jobEnds_.back() != output_.size())
      jobEnds_.push_back(output_.size());
    return;
  }
  if (job_.empty()) return;
  ++endJobs_;
  if (failJobCount_ > 0 && endJobs_ >= failJobFrom_ && endJobs_ < failJobFrom_ + failJobCount_) {
    details_ = failDetails_;
    // The job is kept, so another EndJob can deliver it unless AbandonJob drops it first.
    throw PrinterError(kDeviceFault);
  }
  details_.clear();
  output_ += job_;
  job_.clear();
  jobEnds_.push_back(output_.size());
}

void RecordingPrinter::AbandonJob() { job_.clear(); }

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

// Index 2 with count 3 fails sends 2, 3 and 4; a new call replaces the earlier range.
void RecordingPrinter::FailSends(int sendIndex, int errorNumber, int count, std::size_t taken) {
  failFrom_ = sendIndex;
  failError_ = errorNumber;
  failCount_ = count;
  failTaken_ = taken;
}

void RecordingPrinter::FailJobs(int jobIndex, int count, std::vector<std::string> details) {
  failJobFrom_ = jobIndex;
  failJobCount_ = count;
  failDetails_ = std::move(details);
}

}  // namespace quillet
