#include "common/batch.h"
#include "common/dos_error.h"
#include "common/dos_path.h"
#include "common/atomic_save.h"
#include "common/record_file.h"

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

// The scratch file lies beside the batch file, so the rename stays in one directory.
std::string ScratchNameBeside(std::string_view dosName) {
  auto cut = dosName.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? std::string_view() : dosName.substr(0, cut + 1));
  name += kPackScratchFile;
  return name;
}

constexpr std::size_t kRecordsPerWrite = 1024;

// Writes the kept records of `dosName` to the scratch file; false, with no
// scratch file made, when no record is dropped and the file holds whole
// records only, so that it needs no rewrite.
bool WriteKeptRecords(std::string_view dosName, const std::string& scratchName) {
  RecordFile batch(dosName, BatchRecord::kSize);
  const std::int64_t count = batch.Count();
  // The first record the pack drops; the records before it are all kept.
  std::int64_t firstDropped = count + 1;
  for (std::int64_t k = 1; k <= count; ++k) {
    if (MarkByteDrops(batch.Read(k)[kMarkOffset])) {
      firstDropped = k;
      break;
    }
  }
  const bool whole = batch.Length() == count * static_cast<std::int64_t>(BatchRecord::kSize);
  if (firstDropped > count && whole) return false;

  RecordFile scratch(scratchName, BatchRecord::kSize);
  // Whatever an earlier, interrupted pack left in the scratch file never counts.
  scratch.Truncate();
  Bytes run;
  run.reserve(kRecordsPerWrite * BatchRecord::kSize);
  std::int64_t nextOut = 1;
  auto flush = [&] {
    if (run.empty()) return;
    scratch.WriteRun(nextOut, run);
    nextOut += static_cast<std::int64_t>(run.size() / BatchRecord::kSize);
    run.clear();
  };
  for (std::int64_t k = 1; k <= count; ++k) {
    Bytes record = batch.Read(k);
    if (k >= firstDropped && MarkByteDrops(record[kMarkOffset])) continue;
    run.insert(run.end(), record.begin(), record.end());
    if (run.size() >= kRecordsPerWrite * BatchRecord::kSize) flush();
  }
  flush();
  return true;
}

void RemoveQuietly(const std::string& dosName) {
  try {
    std::error_code ignored;
    std::filesystem::remove(ResolveDosPath(dosName), ignored);
  } catch (const DosError&) {
  }
}

}  // namespace

bool MarkedForRemoval(const BatchRecord& record) {
  return MarkByteDrops(static_cast<std::uint8_t>(record.Mark.bytes[0]));
}

void PackBatchFile(std::string_view dosName, const std::function<void()>& beforeReplace) {
  const std::string scratchName = ScratchNameBeside(dosName);
  bool changed = false;
  try {
    changed = WriteKeptRecords(dosName, scratchName);
  } catch (const DosError&) {
    // The batch file is untouched; a half-written scratch file helps no one.
    RemoveQuietly(scratchName);
    throw;
  }
  if (beforeReplace) beforeReplace();
  // Nothing to drop: the batch file stays as it is, not even rewritten.
  if (!changed) return;
  // The packed records replace the old ones in one step: at every instant
  // either the old or the packed batch file exists whole.
  try {
    RenameOverAtomically(scratchName, dosName);
  } catch (const DosError&) {
    // The batch file is whole (old or packed); the scratch file must not stay.
    RemoveQuietly(scratchName);
    throw;
  }
}

}  // namespace quillet
