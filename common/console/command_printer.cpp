// The printer as a print command, the job side: what a job is sent (kept in
// CP437, converted as it is written), how much of it the command read, and
// the verdict. Only its exit status, and its having read the whole job, say
// that a job was delivered; a failed job is sent whole to a new run. The runs
// themselves are print_command's.
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/console/print_command.h"
#include "common/console/printer.h"
#include "common/console/printer_wait.h"
#include "common/text/cp437.h"
#include "common/text/text.h"

namespace quillet {

namespace {

using std::chrono::milliseconds;

// "96,000": a count of bytes as the sysop reads it.
std::string Grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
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

// The sysop's line about how `run` ended, for a failed job of `offered` bytes.
std::string Outcome(const PrintCommand& run, Stall stall, milliseconds bound, std::size_t offered) {
  const auto seconds = std::to_string(bound.count() / 1000);
  if (stall == Stall::kTookNothing)
    return "The print command took nothing for " + seconds + " s and was ended";
  if (stall == Stall::kDidNotEnd)
    return "The print command did not finish in " + seconds + " s and was ended";
  const std::optional<int>& status = run.status();
  if (!status) return "The print command was ended";
  if (run.Succeeded() && run.Read() < offered)
    return "The print command stopped reading after " + Grouped(run.Read()) + " of " +
           Grouped(offered) + " bytes";
  if (WIFEXITED(*status))
    return "The print command ended with exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status))
    return "The print command was ended by signal " + std::to_string(WTERMSIG(*status));
  return "The print command failed";
}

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
      const auto grace = stall == Stall::kNone ? kPrintCommandGrace : milliseconds{0};
      if (!run_->AwaitEnd(PrinterClock::now() + grace)) run_->End();
      details_ = DetailLines(run_->errors());
      if (details_.size() < kFaultDetailLines)
        details_.push_back(Outcome(*run_, stall, bound_, offered_));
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

  // What the run of this job has been given, in CP437; a job's bytes are
  // counted as the command reads them.
  void Keep(std::string_view bytes) {
    job_.append(bytes);
    jobSent_ += SentSize(bytes, charset_);
  }

  std::string command_;
  milliseconds bound_;
  PrinterCharset charset_;
  std::unique_ptr<PrintCommand> run_;
  std::string job_;          // what the run of this job has been sent
  std::size_t jobSent_ = 0;  // its length as the command reads it
  std::size_t offered_ = 0;  // the bytes of the job so far
  bool failed_ = false;      // the job's run failed: the next send starts it afresh
  std::vector<std::string> details_;
  PrintJobName jobName_;  // what the jobs sent from now on are
};

}  // namespace

std::unique_ptr<Printer> OpenCommandPrinter(std::string command, milliseconds bound,
                                            PrinterCharset charset) {
  return std::make_unique<CommandPrinter>(std::move(command), bound, charset);
}

}  // namespace quillet
