// A record as a screen read and showed it, kept across a key wait so that the
// write after the wait goes only to the same record of the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/text/bytes.h"

namespace quillet {

class ChangingLock;
class WorkLock;
struct RunContext;

// Which file a name stands for now (another run's rename gives a new one).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file now at `dosName`; all zero when there is none.
FileIdentity IdentityOf(const RunContext& context, const DosName& dosName);

struct SeenRecord {
  DosName dosName{""};
  std::size_t recordLength = 0;
  std::int64_t number = 0;  // from 1
  FileIdentity file;
  Bytes bytes;  // zero bytes past the end, as the file reads
};

// Record `number` of the file as it is now (a missing file is created empty),
// read under the working-directory lock.
SeenRecord ReadSeenRecord(const WorkLock& lock, const DosName& dosName, std::size_t recordLength,
                          std::int64_t number);

// The name still stands for the file read, and the record still holds the
// bytes read.
bool StillAsSeen(const WorkLock& lock, const SeenRecord& seen);

// Writes `record` as the seen record when StillAsSeen; otherwise writes
// nothing and returns false.
bool WriteIfStillAsSeen(const ChangingLock& lock, const SeenRecord& seen, ByteView record);

}  // namespace quillet
