/*
 * Stores record n at byte (n - 1) * recordLength_ and keeps a window of the file in buffer_,
 * starting at file offset bufferStart_. The constructor opens the file and takes its size into
 * length_, which later writes raise without another look at the file. Read() serves from the
 * window or refills it. Write() and Append() both end in WriteRun(), which writes to the file
 * first and then patches the window so later reads agree with it.
 */
#include "common/files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <utility>

#include "common/files/checked_directory.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/process_state.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"

#ifndef NDEBUG
#include <map>
#include <mutex>
#endif

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadAheadBytes = 64 * 1024;

#ifndef NDEBUG
// The files this process has open as RecordFiles: their device and inode,
// looked at once at the open (a close never depends on another look, which
// could fail and leave the file marked open).
OpenRecordFiles& Registry() { return Process().recordFiles; }
#endif

void NoteOpened([[maybe_unused]] int fd) {
#ifndef NDEBUG
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) return;  // unchecked rather than checked against nothing
  const std::pair identity{st.st_dev, st.st_ino};
  std::lock_guard lock(Registry().mutex);
  for ([[maybe_unused]] const auto& [other, seen] : Registry().open)
    assert(seen != identity && "one RecordFile per file at a time");
  Registry().open[fd] = identity;
#endif
}

void NoteClosed([[maybe_unused]] int fd) {
#ifndef NDEBUG
  std::lock_guard lock(Registry().mutex);
  Registry().open.erase(fd);
#endif
}

}  // namespace

RecordFile::RecordFile(const RunContext& context, const DosName& dosName, std::size_t recordLength,
                       Access access)
    : dosName_(dosName), recordLength_(recordLength), readOnly_(access == Access::kReadOnly) {
  if (recordLength_ == 0) throw DosError(kBadFileNameOrNumber, dosName_);
  path_ = ResolveDosPath(context, dosName);
  struct stat st {};
  if (!readOnly_) {
    // Records are written in place, so a link planted at the name would have
    // them written into whatever file it points to: never followed.
    if (LocatedFile::Locate(context, path_, FinalLink::kKeep).Stat(st, FinalLink::kKeep) == 0 &&
        S_ISLNK(st.st_mode))
      throw DosError(kPathFileAccessError, dosName_);
  }
  // O_NOFOLLOW covers a link put at the name after the check above. A missing file passes that
  // check, since Stat fails, and O_CREAT then makes it.
  fd_ = OpenRegularFile(context, dosName, path_,
                        readOnly_ ? O_RDONLY : (O_RDWR | O_CREAT | O_NOFOLLOW), st);
  length_ = st.st_size;
  NoteOpened(fd_.get());
}

void RecordFile::Release() {
  // Taken off the registry before the close: once closed, the number can be handed to another
  // thread's open, and the erase would then drop that file's entry.
  if (fd_) NoteClosed(fd_.get());
  fd_.Reset();
}

RecordFile::~RecordFile() { Release(); }

// The descriptor keeps its number across a move, so the debug registry, keyed by that number,
// needs no update.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : dosName_(std::move(other.dosName_)),
      path_(std::move(other.path_)),
      recordLength_(other.recordLength_),
      fd_(std::move(other.fd_)),
      length_(other.length_),
      buffer_(std::move(other.buffer_)),
      bufferStart_(other.bufferStart_),
      readOnly_(other.readOnly_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    Release();
    dosName_ = std::move(other.dosName_);
    path_ = std::move(other.path_);
    recordLength_ = other.recordLength_;
    fd_ = std::move(other.fd_);
    length_ = other.length_;
    buffer_ = std::move(other.buffer_);
    bufferStart_ = other.bufferStart_;
    readOnly_ = other.readOnly_;
  }
  return *this;
}

std::int64_t RecordFile::Count() const {
  return Length() / static_cast<std::int64_t>(recordLength_);
}

Bytes RecordFile::Read(std::int64_t n) {
  if (n < 1) throw DosError(kBadRecordNumber, dosName_);
  const auto len = static_cast<std::int64_t>(recordLength_);
  const std::int64_t offset = (n - 1) * len;
  const bool buffered = offset >= bufferStart_ &&
                        offset + len <= bufferStart_ + static_cast<std::int64_t>(buffer_.size());
  // In a long enough file of 100-byte records, Read(3) loads 65500 bytes from offset 200 (655
  // whole records), so records 4 to 657 are hits and 658 refills. A record longer than 64 KB makes
  // the division 0, and max() then asks for just one.
  if (!buffered) {
    // Read ahead whole records from here on.
    std::size_t want = std::max(recordLength_, (kReadAheadBytes / recordLength_) * recordLength_);
    buffer_.resize(want);
    const ssize_t got = ReadFully(fd_.get(), buffer_.data(), want, offset);
    if (got < 0) {
      const int err = errno;
      // The resize has already changed the buffer while bufferStart_ still names the old offset;
      // left uncleared, a later Read() could take these bytes for a hit.
      buffer_.clear();
      ThrowFileError(err, dosName_, path_);
    }
    buffer_.resize(static_cast<std::size_t>(got));
    bufferStart_ = offset;
  }
  // Starts as zeros, and the copy covers just what the window holds: with 100-byte records and 40
  // bytes left in the file, 40 are copied and 60 stay zero.
  Bytes record(recordLength_, 0);
  const std::int64_t from = offset - bufferStart_;
  const std::int64_t available =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(buffer_.size()) - from, 0, len);
  std::copy_n(buffer_.begin() + from, available, record.begin());
  return record;
}

void RecordFile::Write(const ChangingLock& lock, std::int64_t n, ByteView record) {
  if (record.size() != recordLength_) throw DosError(kBadFileNameOrNumber, dosName_);
  WriteRun(lock, n, record);
}

// A trailing part of a record is overwritten: at length 250 with 100-byte records Count() is 2, so
// the new record goes to offset 200.
void RecordFile::Append(const ChangingLock& lock, ByteView record) {
  Write(lock, Count() + 1, record);
}

void RecordFile::WriteRun([[maybe_unused]] const ChangingLock& lock, std::int64_t n,
                          ByteView records) {
  assert(lock.Held() && "a record written with the lock let go");
  if (n < 1) throw DosError(kBadRecordNumber, dosName_);
  if (records.size() % recordLength_ != 0) throw DosError(kBadFileNameOrNumber, dosName_);
  if (readOnly_) throw DosError(kPathFileAccessError, dosName_);
  const std::int64_t offset = (n - 1) * static_cast<std::int64_t>(recordLength_);
  const auto size = static_cast<std::int64_t>(records.size());
  try {
    WriteAll(fd_.get(), records.data(), records.size(), offset, dosName_, path_);
  } catch (...) {
    buffer_.clear();  // a failed write may have changed some of the bytes read ahead
    throw;
  }
  // Read-ahead bytes the write covers take the new bytes.
  const std::int64_t bufferEnd = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
  // With 100-byte records, a window over bytes 200 to 65700 and two records written from record 2
  // (bytes 100 to 300), the overlap is 200 to 300, so the second record lands at the window's
  // start. An empty window gives no overlap.
  const std::int64_t from = std::max(offset, bufferStart_);
  const std::int64_t to = std::min(offset + size, bufferEnd);
  if (from < to)
    std::copy(records.begin() + (from - offset), records.begin() + (to - offset),
              buffer_.begin() + (from - bufferStart_));
  length_ = std::max(length_, offset + size);
}

void RecordFile::Truncate([[maybe_unused]] const ChangingLock& lock) {
  assert(lock.Held() && "a file cut with the lock let go");
  if (readOnly_) throw DosError(kPathFileAccessError, dosName_);
  // Emptied before the cut, so a failed ftruncate costs no more than a reread, and length_ still
  // holds the old size.
  buffer_.clear();
  if (Sys().ftruncate(fd_.get(), 0) != 0) ThrowFileError(errno, dosName_, path_);
  length_ = 0;
}

void RecordFile::Sync() { SyncFd(fd_.get(), dosName_, path_); }

}  // namespace quillet
