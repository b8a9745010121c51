// The work behind "Define Batch": the selection of users by flag letter or
// security level and their append to a batch file, duplicates by handle left out.
#pragma once

#include <cstdint>
#include <string>

#include "common/files/record_file.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"

namespace quillet {

struct UserSelection {
  enum class Mode { kFlag, kSecurity };
  Mode mode = Mode::kFlag;
  // The key pressed, upper-cased (one byte, or two for an extended key).
  std::string flag;
  // The level as typed; the sysop's entry is a single-precision number.
  float level = 0;
};

// Flag mode: the flag occurs anywhere in Flags, both upper-cased.
// Security mode: Security equals the level.
bool UserSelected(const BbsUserRecord& user, const UserSelection& selection);

// Appends every selected user of `users` (records 1 to Count, in order) to
// `target` as MakeBatchRecord builds it, unless a record of the target holds
// the same 40-byte Handle, those appended in this call included. Returns the
// number of records appended.
std::int64_t AppendSelectedUsers(const ChangingLock& lock, RecordFile& users, BatchFile& target,
                                 const UserSelection& selection);

}  // namespace quillet
