#include "common/formats/batch.h"

#include <memory>

#include "common/files/atomic_save.h"
#include "common/files/dos_path.h"
#include "common/files/record_file.h"
#include "common/files/scratch_file.h"

namespace quillet {

BatchFile::BatchFile(std::string_view dosName) : file_(dosName, BatchRecord::kSize) {}

BatchRecord BatchFile::Read(std::int64_t n) { return BatchRecord::Decode(file_.Read(n)); }

void BatchFile::Write(std::int64_t n, const BatchRecord& record) {
  file_.Write(n, record.Encode());
}

void BatchFile::Append(const BatchRecord& record) { file_.Append(record.Encode()); }

void BatchFile::Mark(std::int64_t n, std::string_view mark) {
  BatchRecord record = Read(n);
  record.Mark.Assign(mark);
  Write(n, record);
}

std::int64_t BatchRecordCount(std::string_view dosName) { return BatchFile(dosName).Count(); }

namespace {

constexpr std::size_t kMarkOffset = 201;

// The one-byte Mark, trimmed and upper-cased, is "D".
bool MarkByteDrops(std::uint8_t mark) { return mark == 'D' || mark == 'd'; }

constexpr std::size_t kRecordsPerWrite = 1024;

// True when the pack would change `batch`: a record is dropped, or the file
// ends in a part of a record.
bool PackChanges(RecordFile& batch) {
  const std::int64_t count = batch.Count();
  if (batch.Length() != count * static_cast<std::int64_t>(BatchRecord::kSize)) return true;
  for (std::int64_t k = 1; k <= count; ++k)
    if (MarkByteDrops(batch.Read(k)[kMarkOffset])) return true;
  return false;
}

// Writes the kept records of `batch` to the scratch file.
void WriteKeptRecords(RecordFile& batch, ScratchFile& scratch) {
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
    if (MarkByteDrops(record[kMarkOffset])) continue;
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
};

PackedBatch Pack(std::string_view dosName, const std::function<void()>& beforeReplace) {
  RecordFile batch(dosName, BatchRecord::kSize);
  PackedBatch packed;
  if (PackChanges(batch)) {
    // A scratch file of this run only: whatever another run or an earlier,
    // interrupted pack left beside the batch file never counts.
    packed.scratch = std::make_unique<ScratchFile>(dosName, ResolveDosPath(dosName));
    WriteKeptRecords(batch, *packed.scratch);
    packed.dropped =
        batch.Count() - packed.scratch->Written() / static_cast<std::int64_t>(BatchRecord::kSize);
  }
  if (beforeReplace) beforeReplace();
  return packed;
}

}  // namespace

std::int64_t PackBatchFile(const WorkLock&, std::string_view dosName,
                           const std::function<void()>& beforeReplace) {
  PackedBatch packed = Pack(dosName, beforeReplace);
  // The packed records replace the old ones in one step: at every instant
  // either the old or the packed batch file exists whole.
  if (packed.scratch) packed.scratch->Commit();
  return packed.dropped;
}

std::int64_t PackBatchFile(SaveGroup& group, std::string_view dosName,
                           const std::function<void()>& beforeReplace) {
  PackedBatch packed = Pack(dosName, beforeReplace);
  if (packed.scratch) group.Add(std::move(packed.scratch));
  return packed.dropped;
}

}  // namespace quillet
