// DOS file names on a POSIX file system, the one error type of the file and
// device layers, random-access record files and the atomic whole-file save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace quillet {

// The platform's error numbers, as the programs report them.
enum DosErrorNumber : int {
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// "File not found" for 53 and so on; "Unprintable error" for a number not in the table.
std::string_view DosErrorMessage(int number);

// Every failure of the file, printer and console layers. `file` names what it
// concerns (the DOS name as the program spelled it) and may be empty.
class DosError : public std::runtime_error {
 public:
  explicit DosError(int number, std::string file = {});
  int number() const { return number_; }
  const std::string& file() const { return file_; }

 private:
  int number_;
  std::string file_;
};

// errno of a failed call -> the DOS error number it stands for.
int DosErrorFromErrno(int err);

// A DOS name as a path on this system. "\" and "/" both separate directories;
// each component is matched without regard to letter case against what
// exists; a component that does not exist keeps its spelling (so a new file is
// created under the name as spelled). "X:" at the start maps to the directory
// in the environment variable QUILLET_DRIVE_X; unset, that is error 76.
// A name that cannot be a file name (empty, or holding a NUL byte) is error 64.
std::filesystem::path ResolveDosPath(std::string_view dosName);

bool DosFileExists(std::string_view dosName);
// The whole file; error 53 when it does not exist.
std::string ReadWholeFile(std::string_view dosName);
// Removes the file; error 53 when it does not exist.
void DeleteDosFile(std::string_view dosName);
// Creates an empty file when there is none; an existing file is not changed.
void TouchDosFile(std::string_view dosName);

// Replaces (or creates) the file with `contents` so that at every instant
// either the old or the new file exists whole: a scratch file beside it is
// written, flushed and renamed over it, and the directory flushed. On any
// error the scratch file goes and the original stays.
void ReplaceFileAtomically(std::string_view dosName, std::string_view contents);

// Copies the file `from` to `to` the same way: streamed into a scratch file
// beside `to`, flushed, and renamed over it only when complete, so a failed
// copy leaves `to` as it was. Errors name the file they concern.
// kRenameOnly leaves out the flushes, for a copy that every run makes afresh
// before reading it (qletdata.dat): the rename still keeps it whole if the
// run is killed, and flushing 34 MB each night would only cost time.
enum class CopyFlush { kToDisk, kRenameOnly };
void CopyFileAtomically(std::string_view from, std::string_view to,
                        CopyFlush flush = CopyFlush::kToDisk);

// Renames `from` over `to` (both DOS names in the same directory), flushing
// `from` first and the directory after, so `to` is either old or new, whole.
// When `to` exists, `from` takes its permission bits first.
void RenameOverAtomically(std::string_view from, std::string_view to);

// A headerless file of fixed-length records, numbered from 1. Opening a
// missing file creates it empty (opened read-only, it is error 53); reading a record
// past the end gives zero bytes; the count is the length divided by the record
// length, the remainder dropped. Reads go through a read-ahead buffer so a
// sequential scan costs few system calls; a write through any RecordFile of
// this process is seen by every other one open on the same file. Closed by
// the destructor.
class RecordFile {
 public:
  enum class Access { kReadWrite, kReadOnly };

  RecordFile(std::string_view dosName, std::size_t recordLength,
             Access access = Access::kReadWrite);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&&) noexcept;
  RecordFile& operator=(RecordFile&&) noexcept;

  std::int64_t Count() const;
  // The length in bytes (a trailing part of a record included).
  std::int64_t Length() const;
  std::size_t RecordLength() const { return recordLength_; }
  const std::string& DosName() const { return dosName_; }

  // Record n (from 1); zero bytes wherever the file has no data.
  Bytes Read(std::int64_t n);
  void Write(std::int64_t n, ByteView record);
  // Writes at record Count() + 1.
  void Append(ByteView record);
  // Writes consecutive records from record n in one call; `records` holds a
  // whole number of records.
  void WriteRun(std::int64_t n, ByteView records);
  // Cuts the file to length 0.
  void Truncate();
  // Flushes the file's data to the disk (fsync).
  void Sync();

 private:
  std::string dosName_;
  std::size_t recordLength_;
  int fd_ = -1;
  mutable std::int64_t length_ = 0;
  mutable std::uint64_t lengthGeneration_ = 0;
  Bytes buffer_;
  std::int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  // Bumped by every write to this file through any RecordFile of this
  // process, so read-ahead bytes are never stale when one file is open twice.
  std::shared_ptr<std::uint64_t> generation_;
  std::uint64_t bufferGeneration_ = 0;
  bool readOnly_ = false;
};

}  // namespace quillet
