/*
 * Guards a write made after a wait by checking that the file and the record are still the ones
 * read before it. ReadSeenRecord keeps the bytes with the file's device and inode;
 * WriteIfStillAsSeen compares both again and writes only on a match, with the caller's lock held
 * across check and write.
 */
#include "common/formats/seen_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>

#include "common/files/dos_path.h"
#include "common/files/record_file.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"

namespace quillet {

namespace {

FileIdentity IdentityAt(const std::filesystem::path& p) {
  struct stat st {};
  // Any failure of stat, not just a missing file, gives the all-zero identity.
  if (Sys().stat(p.c_str(), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

FileIdentity IdentityOf(const RunContext& context, const DosName& dosName) {
  return IdentityAt(ResolveDosPath(context, dosName));
}

SeenRecord ReadSeenRecord(const WorkLock& lock, const DosName& dosName, std::size_t recordLength,
                          std::int64_t number) {
  assert(lock.Held() && "a record seen with the lock let go");
  RecordFile file(lock.context(), dosName, recordLength);
  return SeenRecord{dosName, recordLength, number, IdentityOf(lock.context(), dosName),
                    file.Read(number)};
}

bool StillAsSeen(const WorkLock& lock, const SeenRecord& seen) {
  assert(lock.Held() && "a record compared with the lock let go");
  if (IdentityOf(lock.context(), seen.dosName) != seen.file) return false;
  RecordFile file(lock.context(), seen.dosName, seen.recordLength);
  // Missing bytes read as zeros, so without this test an all-zero record cut off the file would
  // still compare equal.
  if (file.Count() < seen.number) return false;
  Bytes now = file.Read(seen.number);
  return std::equal(now.begin(), now.end(), seen.bytes.begin(), seen.bytes.end());
}

bool WriteIfStillAsSeen(const ChangingLock& lock, const SeenRecord& seen, ByteView record) {
  if (!StillAsSeen(lock, seen)) return false;
  RecordFile(lock.context(), seen.dosName, seen.recordLength).Write(lock, seen.number, record);
  return true;
}

}  // namespace quillet
