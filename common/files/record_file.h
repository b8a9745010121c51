// Random-access files of fixed-length records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/files/unique_fd.h"
#include "common/text/bytes.h"

namespace quillet {

class ChangingLock;
struct RunContext;

// A headerless file of fixed-length records, numbered from 1. Opening a
// missing file creates it empty (opened read-only, it is error 53); reading a record
// past the end gives zero bytes; the count is the length divided by the record
// length, the remainder dropped. Reads go through a read-ahead buffer so a
// sequential scan costs few system calls. Closed by the destructor.
//
// Rule: a process keeps at most one RecordFile open on a file at a time (the
// read-ahead buffer sees only its own writes). Debug builds check it. Every
// change takes the changing lock it is made under.
class RecordFile {
 public:
  enum class Access { kReadWrite, kReadOnly };

  RecordFile(const RunContext& context, const DosName& dosName, std::size_t recordLength,
             Access access = Access::kReadWrite);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&&) noexcept;
  RecordFile& operator=(RecordFile&&) noexcept;

  std::int64_t Count() const;
  // The length in bytes (a trailing part of a record included).
  std::int64_t Length() const { return length_; }
  std::size_t RecordLength() const { return recordLength_; }
  const DosName& name() const { return dosName_; }

  // Record n (from 1); zero bytes wherever the file has no data.
  Bytes Read(std::int64_t n);
  void Write(const ChangingLock& lock, std::int64_t n, ByteView record);
  // Writes at record Count() + 1.
  void Append(const ChangingLock& lock, ByteView record);
  // Writes consecutive records from record n in one call; `records` holds a
  // whole number of records.
  void WriteRun(const ChangingLock& lock, std::int64_t n, ByteView records);
  // Cuts the file to length 0.
  void Truncate(const ChangingLock& lock);
  // Flushes the file's data to the disk (fsync).
  void Sync();

 private:
  void Release();

  DosName dosName_;
  std::filesystem::path path_;  // what dosName_ resolved to at the open
  std::size_t recordLength_;
  UniqueFd fd_;
  std::int64_t length_ = 0;
  Bytes buffer_;
  std::int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  bool readOnly_ = false;
};

}  // namespace quillet
