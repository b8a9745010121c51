#include "common/formats/user_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/syscalls.h"
#include "common/formats/records.h"

namespace quillet {

namespace {

// 64 records (67 KB) stay in the processor's cache between the read and the
// scan; blocks of 256 cost the night about 7 ms more on the 34 MB copy.
constexpr std::size_t kBlockRecords = 64;

}  // namespace

UserFileScan::UserFileScan(const RunContext& context, const DosName& dosName, std::int64_t first)
    : dosName_(dosName), buffer_(kBlockRecords * BbsUserRecord::kSize) {
  const std::filesystem::path p = ResolveDosPath(context, dosName);
  struct stat st {};
  // A missing copy holds no records; it is not created.
  if (Sys().stat(p.c_str(), &st) != 0 && errno == ENOENT) return;
  fd_ = OpenRegularFile(context, dosName, p, O_RDONLY, st);
  size_ = st.st_size;
  const std::int64_t skipped = (std::max<std::int64_t>(first, 1) - 1);
  readTo_ =
      std::min<std::int64_t>(size_, skipped * static_cast<std::int64_t>(BbsUserRecord::kSize));
  number_ = skipped;
}

bool UserFileScan::Next(ByteView& record) {
  constexpr std::size_t kSize = BbsUserRecord::kSize;
  if (!fd_) return false;
  if (held_ - at_ < kSize) {
    // Keep the part of a record already read, then fill up behind it.
    std::size_t part = held_ - at_;
    std::memmove(buffer_.data(), buffer_.data() + at_, part);
    at_ = 0;
    held_ = part;
    const std::size_t room =
        std::min(buffer_.size() - held_, static_cast<std::size_t>(size_ - readTo_));
    const ssize_t n = ReadFully(fd_.get(), buffer_.data() + held_, room, readTo_);
    if (n < 0) throw DosError(DosErrorFromErrno(errno), dosName_);
    held_ += static_cast<std::size_t>(n);
    readTo_ += n;
    if (held_ < kSize) return false;
  }
  record = ByteView(buffer_.data() + at_, kSize);
  at_ += kSize;
  ++number_;
  return true;
}

}  // namespace quillet
