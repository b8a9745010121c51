/*
 * Converts the 16-byte control record between its bytes and a struct, reports counts below zero,
 * and saves the record. Reading goes through RecordFile, while both writers build the complete new
 * file contents with ControlFileBytes and hand them on for replacement, either at once under a
 * ChangingLock or as one entry of a SaveGroup. Decode and the writers do not judge the counts; a
 * caller that cares asks ControlDamage.
 */
#include "common/formats/control.h"

#include <algorithm>
#include <string>

#include "common/files/atomic_save.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/record_file.h"
#include "common/files/work_lock.h"

namespace quillet {

ControlRecord ControlRecord::Decode(ByteView b) {
  ControlRecord r;
  r.CheckedUserCount = ReadI16LE(b, 0);
  r.NewUserCount = ReadI16LE(b, 2);
  std::copy_n(b.begin() + 4, r.Reserved.size(), r.Reserved.begin());
  return r;
}

Bytes ControlRecord::Encode() const {
  Bytes b(kSize, 0);
  WriteI16LE(b, 0, CheckedUserCount);
  WriteI16LE(b, 2, NewUserCount);
  std::copy(Reserved.begin(), Reserved.end(), b.begin() + 4);
  return b;
}

std::string ControlDamage(const ControlRecord& record) {
  std::string damage;
  auto note = [&damage](std::string_view count, std::int16_t value) {
    if (value >= 0) return;
    // The file name goes in front of the first bad count only: -5 and -1 give "control.dat is
    // damaged: checked user count -5, new user count -1".
    damage += damage.empty() ? kControlFileName.str() + " is damaged: " : ", ";
    damage += std::string(count) + " " + std::to_string(value);
  };
  note("checked user count", record.CheckedUserCount);
  note("new user count", record.NewUserCount);
  return damage;
}

ControlRecord ReadControlRecord(const RunContext& context, const DosName& dosName) {
  RecordFile file(context, dosName, ControlRecord::kSize);
  return ControlRecord::Decode(file.Read(1));
}

namespace {

// Replaced whole rather than written in place: a symlink planted at the name
// is replaced, never written through, and a write cut short never leaves half
// a record. The file is a few bytes, so this costs nothing.
std::string ControlFileBytes(const RunContext& context, const ControlRecord& record,
                             const DosName& dosName) {
  std::string bytes =
      DosFileExists(context, dosName) ? ReadWholeFile(context, dosName) : std::string();
  Bytes encoded = record.Encode();
  // Grows a short file but never cuts a long one: 5 bytes become 16, while 40 bytes stay 40 and
  // only the first 16 are overwritten.
  if (bytes.size() < encoded.size()) bytes.resize(encoded.size(), '\0');
  std::copy(encoded.begin(), encoded.end(), bytes.begin());
  return bytes;
}

}  // namespace

void WriteControlRecord(const ChangingLock& lock, const ControlRecord& record,
                        const DosName& dosName) {
  ReplaceFileAtomically(lock, dosName, ControlFileBytes(lock.context(), record, dosName));
}

void WriteControlRecord(SaveGroup& group, const ControlRecord& record, const DosName& dosName) {
  group.Replace(dosName, ControlFileBytes(group.context(), record, dosName));
}

}  // namespace quillet
