#include "manager/print_job.h"

#include <optional>

#include "common/files/work_lock.h"
#include "common/formats/batch.h"

namespace quillet {
namespace {

// The whole file, read once when a record is not where it was printed from.
class RecordsNow {
 public:
  explicit RecordsNow(BatchFile& file) : file_(file) {}

  std::optional<std::int64_t> FirstHolding(const Bytes& printed) {
    if (!all_) {
      all_.emplace();
      const std::int64_t count = file_.Count();
      for (std::int64_t r = 1; r <= count; ++r) all_->push_back(file_.Read(r).Encode());
    }
    for (std::size_t i = 0; i < all_->size(); ++i)
      if ((*all_)[i] == printed) return static_cast<std::int64_t>(i) + 1;
    return std::nullopt;
  }
  // Record r has been written: the copy follows.
  void Written(std::int64_t r, const Bytes& bytes) {
    if (all_ && r >= 1 && r <= static_cast<std::int64_t>(all_->size()))
      (*all_)[static_cast<std::size_t>(r - 1)] = bytes;
  }

 private:
  BatchFile& file_;
  std::optional<std::vector<Bytes>> all_;
};

}  // namespace

std::int64_t MarkPrintedRecords(std::string_view batchFile,
                                const std::vector<PrintedRecord>& printed) {
  if (printed.empty()) return 0;
  // One read-modify-write: no other program packs or appends in between.
  WorkLock lock;
  BatchFile file(batchFile);
  const std::int64_t count = file.Count();
  RecordsNow now(file);
  std::int64_t notFound = 0;
  for (const PrintedRecord& p : printed) {
    const Bytes bytes = p.record.Encode();
    std::optional<std::int64_t> at;
    if (p.number >= 1 && p.number <= count && file.Read(p.number).Encode() == bytes) {
      at = p.number;
    } else {
      at = now.FirstHolding(bytes);
    }
    if (!at) {
      ++notFound;
      continue;
    }
    BatchRecord marked = p.record;
    marked.Mark.Assign("D");
    file.Write(*at, marked);
    now.Written(*at, marked.Encode());
  }
  return notFound;
}

PrintJob::PrintJob(Manager& manager, std::string batchFile, std::int64_t& notFound)
    : manager_(manager), batchFile_(std::move(batchFile)), notFound_(notFound) {}

void PrintJob::Printed(const PrintedRecord& printed) {
  pending_.push_back(printed);
  if (manager_.printer.DeliversOnWrite()) Mark();
}

void PrintJob::End() {
  EndPrintJob(manager_);
  Mark();
}

void PrintJob::Mark() {
  notFound_ += MarkPrintedRecords(batchFile_, pending_);
  pending_.clear();
}

}  // namespace quillet
