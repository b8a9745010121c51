// One sequential pass over the user-file copy in large blocks, for the
// steps that look at every user: no record is copied or decoded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/files/unique_fd.h"
#include "common/text/bytes.h"

namespace quillet {

struct RunContext;

class UserFileScan {
 public:
  // A missing file holds no records; one that is not a regular file is
  // error 75. The pass starts at record `first` and ends at the size the
  // file had at the open.
  UserFileScan(const RunContext& context, const DosName& dosName, std::int64_t first = 1);
  UserFileScan(const UserFileScan&) = delete;
  UserFileScan& operator=(const UserFileScan&) = delete;

  // The next whole record (1048 bytes); false at the end. A trailing part
  // of a record is never given.
  bool Next(ByteView& record);
  // The number of the record Next gave last.
  std::int64_t Number() const { return number_; }

 private:
  DosName dosName_;
  UniqueFd fd_;
  Bytes buffer_;
  std::size_t at_ = 0;       // next record in buffer_
  std::size_t held_ = 0;     // bytes of buffer_ filled
  std::int64_t size_ = 0;    // at the open
  std::int64_t readTo_ = 0;  // bytes of the file read so far
  std::int64_t number_ = 0;
};

}  // namespace quillet
