/*
 * Maps DOS names to POSIX paths, reads, copies and replaces whole files, and implements
 * random-access record files. The functions and RecordFile resolve a caller's name through
 * ResolveDosPath before opening anything, and most failed system calls become a DosError in
 * ThrowForErrno. Whole-file saves go through ScratchBeside, which fills a neighbouring file and
 * renames it over the target. RecordFile objects open on the same file share a generation counter:
 * a cached length or read-ahead buffer counts only while the generation stored with it equals that
 * counter.
 */
#include "common/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

namespace fs = std::filesystem;

namespace {

struct ErrorText {
  int number;
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

std::string ReportText(int number, const std::string& file) {
  std::string text(DosErrorMessage(number));
  if (!file.empty()) text += " - " + file;
  return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 names, must
// match exactly.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// The name in `dir` that matches `component` without regard to letter case:
// the exact spelling first, else the first match in name order, else none.
std::optional<std::string> MatchInDirectory(const fs::path& dir, const std::string& component,
                                            std::string_view dosName) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is missing still counts as an
  // existing name.
  if (fs::symlink_status(dir / component, ec).type() != fs::file_type::not_found && !ec)
    return component;
  std::optional<std::string> best;
  fs::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return std::nullopt;
  // A directory that cannot be read is an error, not a sign that the file is
  // missing: taken as missing, the file would be created a second time under
  // another letter case beside the real one.
  if (ec) throw DosError(DosErrorFromErrno(ec.value()), std::string(dosName));
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    // Directory entries come in no fixed order, so keeping the smallest name makes the choice
    // repeatable: for "data.dat" beside "Data.dat" and "DATA.DAT" it is "DATA.DAT".
    if (SameNameIgnoringCase(name, component) && (!best || name < *best)) best = name;
  }
  return best;
}

fs::path DirectoryOf(const fs::path& p) {
  fs::path dir = p.parent_path();
  // A bare file name has an empty parent path, which open() would refuse, so it becomes the
  // current directory.
  return dir.empty() ? fs::path(".") : dir;
}

// A failed call on `p`: a missing file whose directory is missing too is
// "Path not found", not "File not found".
[[noreturn]] void ThrowForErrno(int err, std::string_view dosName, const fs::path& p) {
  int number = DosErrorFromErrno(err);
  if (err == ENOENT) {
    std::error_code ec;
    if (!fs::is_directory(DirectoryOf(p), ec)) number = kPathNotFound;
  }
  throw DosError(number, std::string(dosName));
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset,
              std::string_view dosName, const fs::path& p) {
  while (size > 0) {
    // pwrite may take fewer bytes than asked, so each pass moves the pointer, size and offset on
    // by what was taken. The explicit offset leaves the descriptor's own file position alone.
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowForErrno(errno, dosName, p);
    }
    // A zero return makes no progress; treating it as a full disk keeps the loop from running
    // forever.
    if (n == 0) ThrowForErrno(ENOSPC, dosName, p);
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
}

void SyncFd(int fd, std::string_view dosName, const fs::path& p) {
  // EINVAL means that this kind of file does not support fsync, so it does not count as a failed
  // flush.
  if (::fsync(fd) != 0 && errno != EINVAL) ThrowForErrno(errno, dosName, p);
}

// The rename is only durable once the directory entry is on the disk.
void SyncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened when this runs, so a directory that cannot be opened is passed
  // over instead of reporting the finished save as failed.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so the second call puts the old value back. A mask of
  // 022 gives mode 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// A scratch file beside `target`, removed again unless Commit() renames it over.
class ScratchBeside {
 public:
  ScratchBeside(std::string_view dosName, const fs::path& target) : dosName_(dosName), target_(target) {
    // One fixed scratch name per target: a scratch file left by a run that
    // was killed is taken over and renamed away by the next save of the same
    // file, instead of piling up under random names.
    path_ = DirectoryOf(target) / (".quillet-" + target.filename().string());
    // O_TRUNC drops what a leftover scratch file held, and O_NOFOLLOW refuses a symbolic link
    // under that name. A newly created file starts as 0600 until its final mode is set below.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) ThrowForErrno(errno, dosName, target);
    struct stat st {};
    // The rename puts a different file in the target's place, so the old permission bits have to
    // be carried over by hand; a new target gets what the umask allows.
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(fd_, mode);
  }
  // Also runs when a write or Commit() throws: until committed_ is set, the scratch file is
  // removed.
  ~ScratchBeside() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }
  ScratchBeside(const ScratchBeside&) = delete;
  ScratchBeside& operator=(const ScratchBeside&) = delete;

  int fd() const { return fd_; }
  void Write(const std::uint8_t* data, std::size_t size) {
    // written_ is the position for the next chunk: pieces of 262144 and 100 bytes go to offsets 0
    // and 262144.
    WriteAll(fd_, data, size, written_, dosName_, target_);
    written_ += static_cast<std::int64_t>(size);
  }
  // `flush` false skips the flushes for a file that is only ever a fresh copy
  // of another (the rename alone keeps it whole against a killed run).
  void Commit(bool flush = true) {
    // The data is flushed before the rename, so after a crash the target's name cannot stand for
    // contents that never reached the disk.
    if (flush) SyncFd(fd_, dosName_, target_);
    // close() can still report a late write error, so it is checked before the rename. fd_ becomes
    // -1 on both paths, since the destructor would otherwise close the same number twice.
    if (::close(fd_) != 0) {
      fd_ = -1;
      ThrowForErrno(errno, dosName_, target_);
    }
    fd_ = -1;
    if (::rename(path_.c_str(), target_.c_str()) != 0) ThrowForErrno(errno, dosName_, target_);
    // Set only after the rename succeeded; the scratch name no longer exists then, and the
    // destructor must not unlink it.
    committed_ = true;
    if (flush) SyncDirectory(DirectoryOf(target_));
  }

 private:
  std::string dosName_;
  fs::path target_;
  fs::path path_;
  int fd_ = -1;
  std::int64_t written_ = 0;
  bool committed_ = false;
};

// One write counter per open file (device and inode) in this process.
std::shared_ptr<std::uint64_t> GenerationFor(int fd) {
  struct stat st {};
  // A file that cannot be identified gets a counter of its own, shared with no other open.
  if (::fstat(fd, &st) != 0) return std::make_shared<std::uint64_t>(0);
  static std::mutex mutex;
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::uint64_t>> registry;
  std::lock_guard lock(mutex);
  // The map holds weak pointers, so a counter dies with the last RecordFile using it; the dead
  // entries are swept out once there are more than 64 entries.
  if (registry.size() > 64) std::erase_if(registry, [](const auto& e) { return e.second.expired(); });
  auto& slot = registry[{st.st_dev, st.st_ino}];
  // lock() gives null both for a slot just created and for one whose counter has died; either way
  // a new counter starts at 0.
  auto shared = slot.lock();
  if (!shared) {
    shared = std::make_shared<std::uint64_t>(0);
    slot = shared;
  }
  return shared;
}

constexpr std::size_t kReadAheadBytes = 64 * 1024;

}  // namespace

std::string_view DosErrorMessage(int number) {
  for (const auto& e : kErrorTexts)
    if (e.number == number) return e.text;
  return "Unprintable error";
}

DosError::DosError(int number, std::string file)
    : std::runtime_error(ReportText(number, file)), number_(number), file_(std::move(file)) {}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP: return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kPermissionDenied;
    case ENAMETOOLONG: return kBadFileName;
    case EBADF: return kBadFileNameOrNumber;
    case EBUSY: return kFileAlreadyOpen;
    case EIO: return kDeviceIoError;
    default: return kPathFileAccessError;
  }
}

// Builds the path one component at a time, taking the spelling found on disk. With QUILLET_DRIVE_C
// set to "/srv" and only "data" existing there, "C:\DATA\New.txt" becomes "/srv/data/New.txt".
fs::path ResolveDosPath(std::string_view dosName) {
  if (dosName.empty() || dosName.find('\0') != std::string_view::npos)
    throw DosError(kBadFileName, std::string(dosName));
  std::string_view rest = dosName;
  fs::path result;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    std::string variable = std::string("QUILLET_DRIVE_") + FoldCase(rest[0]);
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') throw DosError(kPathNotFound, std::string(dosName));
    result = root;
    // A separator after the colon only yields an empty component, which is skipped below, so "C:X"
    // and "C:\X" give the same path.
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    result = "/";
  }
  bool matching = true;  // false once a component does not exist
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(0, end));
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (component.empty() || component == ".") continue;
    // Nothing can exist below a missing component, so the search stops at the first one and later
    // parts keep their spelling. ".." is appended as it is and does not turn matching on again.
    if (component != ".." && matching) {
      auto match = MatchInDirectory(result.empty() ? fs::path(".") : result, component, dosName);
      if (match) component = *match;
      else matching = false;
    }
    result /= component;
  }
  return result.empty() ? fs::path(".") : result;
}

bool DosFileExists(std::string_view dosName) {
  std::error_code ec;
  // The error_code overload makes a missing file answer false instead of throwing, and a directory
  // is false too. ResolveDosPath can still throw, for instance for a drive that is not mapped.
  return fs::is_regular_file(ResolveDosPath(dosName), ec);
}

std::string ReadWholeFile(std::string_view dosName) {
  fs::path p = ResolveDosPath(dosName);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowForErrno(errno, dosName, p);
  std::string contents;
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      int err = errno;
      ::close(fd);
      ThrowForErrno(err, dosName, p);
    }
    if (n == 0) break;
    contents.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

void DeleteDosFile(std::string_view dosName) {
  fs::path p = ResolveDosPath(dosName);
  if (::unlink(p.c_str()) != 0) ThrowForErrno(errno, dosName, p);
}

void TouchDosFile(std::string_view dosName) {
  fs::path p = ResolveDosPath(dosName);
  // Without O_TRUNC an existing file keeps its bytes. Opening it for writing also makes the call
  // fail when the file may not be written.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) ThrowForErrno(errno, dosName, p);
  ::close(fd);
}

void ReplaceFileAtomically(std::string_view dosName, std::string_view contents) {
  fs::path p = ResolveDosPath(dosName);
  ScratchBeside scratch(dosName, p);
  scratch.Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  scratch.Commit();
}

void CopyFileAtomically(std::string_view from, std::string_view to, CopyFlush flush) {
  fs::path source = ResolveDosPath(from);
  fs::path target = ResolveDosPath(to);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) ThrowForErrno(errno, from, source);
  // Closes the source on every way out, including a throw from the ScratchBeside constructor or a
  // failed read.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  struct stat st {};
  // open() accepts a directory for reading, so it is refused here, before a scratch file is
  // created.
  if (::fstat(in, &st) == 0 && S_ISDIR(st.st_mode)) throw DosError(kPathFileAccessError, std::string(from));
  ScratchBeside scratch(to, target);
  std::vector<std::uint8_t> chunk(256 * 1024);
  for (;;) {
    ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowForErrno(errno, from, source);
    }
    if (n == 0) break;
    scratch.Write(chunk.data(), static_cast<std::size_t>(n));
  }
  scratch.Commit(flush == CopyFlush::kToDisk);
}

void RenameOverAtomically(std::string_view from, std::string_view to) {
  fs::path source = ResolveDosPath(from);
  fs::path target = ResolveDosPath(to);
  // A read-only descriptor is enough for the fchmod and fsync below, so nothing in the source can
  // be altered by this open.
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowForErrno(errno, from, source);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    ::close(fd);
    ThrowForErrno(err, from, source);
  }
  ::close(fd);
  if (::rename(source.c_str(), target.c_str()) != 0) ThrowForErrno(errno, to, target);
  SyncDirectory(DirectoryOf(target));
}

RecordFile::RecordFile(std::string_view dosName, std::size_t recordLength, Access access)
    : dosName_(dosName), recordLength_(recordLength), readOnly_(access == Access::kReadOnly) {
  // Count() and Read() divide by the record length, so zero is refused before anything is opened.
  if (recordLength_ == 0) throw DosError(kBadFileNameOrNumber, dosName_);
  fs::path p = ResolveDosPath(dosName);
  int flags = readOnly_ ? O_RDONLY : (O_RDWR | O_CREAT);
  fd_ = ::open(p.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) ThrowForErrno(errno, dosName, p);
  struct stat st {};
  // A read-only open accepts a directory, so the type has to be checked here. The destructor does
  // not run when a constructor throws, which is why the descriptor is closed by hand.
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw DosError(kPathFileAccessError, dosName_);
  }
  length_ = st.st_size;
  generation_ = GenerationFor(fd_);
  lengthGeneration_ = *generation_;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with fd_ -1, so its destructor closes nothing. Its generation_ is null
// afterwards, so it must be assigned to again before its length is asked for or a record is read
// or written.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : dosName_(std::move(other.dosName_)),
      recordLength_(other.recordLength_),
      fd_(std::exchange(other.fd_, -1)),
      length_(other.length_),
      lengthGeneration_(other.lengthGeneration_),
      buffer_(std::move(other.buffer_)),
      bufferStart_(other.bufferStart_),
      generation_(std::move(other.generation_)),
      bufferGeneration_(other.bufferGeneration_),
      readOnly_(other.readOnly_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Without this test, moving an object onto itself would close its descriptor and then go on
  // using the number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    dosName_ = std::move(other.dosName_);
    recordLength_ = other.recordLength_;
    fd_ = std::exchange(other.fd_, -1);
    length_ = other.length_;
    lengthGeneration_ = other.lengthGeneration_;
    buffer_ = std::move(other.buffer_);
    bufferStart_ = other.bufferStart_;
    generation_ = std::move(other.generation_);
    bufferGeneration_ = other.bufferGeneration_;
    readOnly_ = other.readOnly_;
  }
  return *this;
}

std::int64_t RecordFile::Length() const {
  // The system is asked again only after the counter has moved on, through a write by another
  // RecordFile or a failed one here. When fstat fails, the old length stays.
  if (lengthGeneration_ != *generation_) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) length_ = st.st_size;
    lengthGeneration_ = *generation_;
  }
  return length_;
}

std::int64_t RecordFile::Count() const {
  // With 100-byte records a 250-byte file counts 2, so Append() writes record 3 at offset 200,
  // over the 50 trailing bytes.
  return Length() / static_cast<std::int64_t>(recordLength_);
}

Bytes RecordFile::Read(std::int64_t n) {
  if (n < 1) throw DosError(kBadRecordNumber, dosName_);
  const auto len = static_cast<std::int64_t>(recordLength_);
  const std::int64_t offset = (n - 1) * len;
  // The whole record must lie in the buffer, and no write may have happened since it was filled.
  // In a new object both generations may be 0, but the empty buffer then fails the range test.
  const bool buffered = bufferGeneration_ == *generation_ && offset >= bufferStart_ &&
                        offset + len <= bufferStart_ + static_cast<std::int64_t>(buffer_.size());
  if (!buffered) {
    // Read ahead whole records from here on.
    std::size_t want = std::max(recordLength_, (kReadAheadBytes / recordLength_) * recordLength_);
    // Records of 100 bytes make this 65500, or 655 records. For a record longer than 64 KiB the
    // quotient is 0 and max() falls back to a single record.
    buffer_.resize(want);
    std::size_t got = 0;
    while (got < want) {
      ssize_t r = ::pread(fd_, buffer_.data() + got, want - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        // bufferStart_ and bufferGeneration_ still describe the previous contents, so a later
        // Read() could take the new bytes for old ones if the buffer were not emptied.
        buffer_.clear();
        ThrowForErrno(errno, dosName_, fs::path(dosName_));
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    buffer_.resize(got);
    bufferStart_ = offset;
    bufferGeneration_ = *generation_;
  }
  Bytes record(recordLength_, 0);
  const std::int64_t from = offset - bufferStart_;
  // Record 3 of a 250-byte file with 100-byte records finds 50 bytes; the other 50 stay zero. Past
  // the end this is 0 and the whole record is zeros.
  const std::int64_t available =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(buffer_.size()) - from, 0, len);
  std::copy_n(buffer_.begin() + from, available, record.begin());
  return record;
}

void RecordFile::Write(std::int64_t n, ByteView record) {
  if (record.size() != recordLength_) throw DosError(kBadFileNameOrNumber, dosName_);
  WriteRun(n, record);
}

void RecordFile::Append(ByteView record) { Write(Count() + 1, record); }

void RecordFile::WriteRun(std::int64_t n, ByteView records) {
  // The checks come before the counter and the file are touched, so a refused call changes
  // nothing.
  if (n < 1) throw DosError(kBadRecordNumber, dosName_);
  if (records.size() % recordLength_ != 0) throw DosError(kBadFileNameOrNumber, dosName_);
  if (readOnly_) throw DosError(kPathFileAccessError, dosName_);
  const std::int64_t before = Length();
  const std::int64_t offset = (n - 1) * static_cast<std::int64_t>(recordLength_);
  ++*generation_;  // even a failed write may have changed bytes
  WriteAll(fd_, records.data(), records.size(), offset, dosName_, fs::path(dosName_));
  // The file grows only if the run ends past the old end: with 100-byte records and 250 bytes,
  // writing record 1 leaves 250 and writing record 5 gives 500.
  length_ = std::max(before, offset + static_cast<std::int64_t>(records.size()));
  // Only the length is marked current. bufferGeneration_ stays behind, so the next Read() fetches
  // its bytes afresh.
  lengthGeneration_ = *generation_;
}

void RecordFile::Truncate() {
  if (readOnly_) throw DosError(kPathFileAccessError, dosName_);
  // Bumped before the call, as in WriteRun(), so that every RecordFile sharing the counter drops
  // its cached length and bytes.
  ++*generation_;
  if (::ftruncate(fd_, 0) != 0) ThrowForErrno(errno, dosName_, fs::path(dosName_));
  length_ = 0;
  lengthGeneration_ = *generation_;
}

// Writes go straight to pwrite and none wait in this object, so fsync alone is enough.
void RecordFile::Sync() { SyncFd(fd_, dosName_, fs::path(dosName_)); }

}  // namespace quillet
