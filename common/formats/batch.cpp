#include "common/formats/batch.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <vector>

#include "common/files/atomic_save.h"
#include "common/files/dos_path.h"
#include "common/files/record_file.h"
#include "common/files/scratch_file.h"
#include "common/files/work_lock.h"

namespace quillet {

BatchFile::BatchFile(const RunContext& context, const DosName& dosName)
    : file_(context, dosName, BatchRecord::kSize) {}

BatchRecord BatchFile::Read(std::int64_t n) { return BatchRecord::Decode(file_.Read(n)); }

void BatchFile::Write(const ChangingLock& lock, std::int64_t n, const BatchRecord& record) {
  file_.Write(lock, n, record.Encode());
}

void BatchFile::Append(const ChangingLock& lock, const BatchRecord& record) {
  file_.Append(lock, record.Encode());
}

void BatchFile::Mark(const ChangingLock& lock, std::int64_t n, std::string_view mark) {
  BatchRecord record = Read(n);
  record.Mark.Assign(mark);
  Write(lock, n, record);
}

std::int64_t BatchRecordCount(const RunContext& context, const DosName& dosName) {
  return BatchFile(context, dosName).Count();
}

namespace {

// The one-byte Mark, trimmed and upper-cased, is "D".
bool MarkByteDrops(std::uint8_t mark) { return mark == 'D' || mark == 'd'; }

constexpr std::size_t kRecordsPerWrite = 1024;

// True when the pack would change `batch`: a record is dropped, or the file
// ends in a part of a record.
bool PackChanges(RecordFile& batch) {
  const std::int64_t count = batch.Count();
  if (batch.Length() != count * static_cast<std::int64_t>(BatchRecord::kSize)) return true;
  for (std::int64_t k = 1; k <= count; ++k)
    if (MarkByteDrops(batch.Read(k)[kBatchMarkAt])) return true;
  return false;
}

// Writes the kept records of `batch` to the scratch file, past the first
// `skip` of them.
void WriteKeptRecords(RecordFile& batch, ScratchFile& scratch, std::int64_t skip) {
  const std::int64_t count = batch.Count();
  Bytes run;
  run.reserve(kRecordsPerWrite * BatchRecord::kSize);
  auto flush = [&] {
    if (run.empty()) return;
    scratch.Write(run.data(), run.size());
    run.clear();
  };
  for (std::int64_t k = 1; k <= count; ++k) {
    Bytes record = batch.Read(k);
    if (MarkByteDrops(record[kBatchMarkAt]) || skip-- > 0) continue;
    run.insert(run.end(), record.begin(), record.end());
    if (run.size() >= kRecordsPerWrite * BatchRecord::kSize) flush();
  }
  flush();
}

}  // namespace

bool MarkedForRemoval(const BatchRecord& record) {
  return MarkByteDrops(static_cast<std::uint8_t>(record.Mark.bytes[0]));
}

namespace {

struct PackedBatch {
  std::unique_ptr<ScratchFile> scratch;  // none: nothing to drop
  std::int64_t dropped = 0;
  std::int64_t cut = 0;  // kept records left out for the trim
};

std::int64_t KeptCount(RecordFile& batch) {
  std::int64_t kept = 0;
  for (std::int64_t k = 1; k <= batch.Count(); ++k)
    if (!MarkByteDrops(batch.Read(k)[kBatchMarkAt])) ++kept;
  return kept;
}

PackedBatch Pack(const RunContext& context, const DosName& dosName,
                 const std::function<void()>& beforeReplace, std::int64_t keepLast = -1) {
  RecordFile batch(context, dosName, BatchRecord::kSize);
  PackedBatch packed;
  if (PackChanges(batch)) {
    // A scratch file of this run only: whatever another run or an earlier,
    // interrupted pack left beside the batch file never counts.
    packed.scratch =
        std::make_unique<ScratchFile>(context, dosName, ResolveDosPath(context, dosName));
    const std::int64_t kept = KeptCount(batch);
    packed.cut = keepLast >= 0 ? std::max<std::int64_t>(0, kept - keepLast) : 0;
    WriteKeptRecords(batch, *packed.scratch, packed.cut);
    packed.dropped = batch.Count() - kept;
  }
  if (beforeReplace) beforeReplace();
  return packed;
}

}  // namespace

std::int64_t PackOneBatchFile(const ChangingLock& lock, const DosName& dosName,
                              const std::function<void()>& beforeReplace) {
  assert(lock.Held() && "a pack with the lock let go");
  PackedBatch packed = Pack(lock.context(), dosName, beforeReplace);
  // The packed records replace the old ones in one step: at every instant
  // either the old or the packed batch file exists whole.
  if (packed.scratch) packed.scratch->Commit();
  return packed.dropped;
}

GroupedPack PackOneBatchFileInGroup(SaveGroup& group, const DosName& dosName,
                                    const std::function<void()>& beforeReplace,
                                    std::int64_t keepLast) {
  PackedBatch packed = Pack(group.context(), dosName, beforeReplace, keepLast);
  if (packed.scratch) group.Add(std::move(packed.scratch));
  return {packed.dropped, packed.cut};
}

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

std::int64_t MarkPrintedRecords(const ChangingLock& lock, const DosName& batchFile,
                                const std::vector<PrintedRecord>& printed) {
  if (printed.empty()) return 0;
  BatchFile file(lock.context(), batchFile);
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
    file.Write(lock, *at, marked);
    now.Written(*at, marked.Encode());
  }
  return notFound;
}

}  // namespace quillet
