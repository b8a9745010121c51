#include "common/formats/user_fingerprints.h"

#include <algorithm>
#include <cerrno>
#include <functional>

#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/file_io.h"
#include "common/files/record_file.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"
#include "common/formats/records.h"

namespace quillet {

UserFingerprint FingerprintOf(ByteView record) {
  UserFingerprint print{};
  std::copy_n(record.begin(), kFingerprintBytes, print.begin());
  return print;
}

UserFingerprints UserFingerprints::Decode(std::string_view bytes, std::string& damage) {
  UserFingerprints prints;
  damage.clear();
  auto damaged = [&](const std::string& what) {
    damage = kFingerprintFile.str() + " is damaged: " + what + "; its fingerprints are not used";
    return UserFingerprints();
  };
  if (bytes.size() % kRecordSize != 0)
    return damaged(std::to_string(bytes.size()) + " bytes are no whole number of " +
                   std::to_string(kRecordSize) + "-byte records");
  const ByteView b(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::int64_t last = 0;
  for (std::size_t at = 0; at < b.size(); at += kRecordSize) {
    const std::int64_t record = ReadI16LE(b, at);
    if (record < 1) return damaged("record number " + std::to_string(record));
    if (record <= last)
      return damaged("record number " + std::to_string(record) + " after " + std::to_string(last));
    last = record;
    prints.byRecord_[record] = FingerprintOf(b.subspan(at + 2));
  }
  return prints;
}

std::string UserFingerprints::Encode() const {
  Bytes b(byRecord_.size() * kRecordSize, 0);
  std::size_t at = 0;
  for (const auto& [record, print] : byRecord_) {
    WriteI16LE(b, at, static_cast<std::int16_t>(record));
    std::copy(print.begin(), print.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 2));
    at += kRecordSize;
  }
  return std::string(b.begin(), b.end());
}

void UserFingerprints::Put(std::int64_t record, const UserFingerprint& print) {
  if (record >= 1 && record <= kMostRecord) byRecord_[record] = print;
}

void UserFingerprints::DropUpTo(std::int64_t records) {
  byRecord_.erase(byRecord_.begin(), byRecord_.upper_bound(records));
}

FingerprintFile ReadUserFingerprints(const RunContext& context, const DosName& dosName) {
  FingerprintFile file;
  if (!DosFileExists(context, dosName)) return file;
  file.present = true;
  file.prints = UserFingerprints::Decode(ReadWholeFile(context, dosName), file.damage);
  return file;
}

void KeepFingerprintsOfCut(const ChangingLock& lock, const DosName& copy, int copyFd,
                           std::int64_t keptBytes, std::int64_t copyBytes, const DosName& dosName) {
  constexpr auto kRecord = static_cast<std::int64_t>(BbsUserRecord::kSize);
  const std::int64_t first = keptBytes / kRecord + 1;
  const std::int64_t last = std::min(copyBytes / kRecord, UserFingerprints::kMostRecord);
  if (first > last) return;
  FingerprintFile file = ReadUserFingerprints(lock.context(), dosName);
  UserFingerprint print{};
  for (std::int64_t r = first; r <= last; ++r) {
    const ssize_t n = ReadFully(copyFd, print.data(), print.size(), (r - 1) * kRecord);
    if (n < 0) throw DosError(DosErrorFromErrno(errno), copy);
    if (static_cast<std::size_t>(n) < print.size()) break;  // the copy ends early
    file.prints.Put(r, print);
  }
  ReplaceFileAtomically(lock, dosName, file.prints.Encode());
}

void SaveUserFingerprints(SaveGroup& group, const FingerprintFile& read,
                          const UserFingerprints& after, const DosName& dosName) {
  if (read.damage.empty() && after == read.prints && (read.present || after.Empty())) return;
  group.Replace(dosName, after.Encode());
}

std::size_t ReturningUsers::Hash::operator()(const UserFingerprint& p) const {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

ReturningUsers::ReturningUsers(const UserFingerprints& prints) {
  for (const auto& [record, print] : prints.byRecord_) ++unspent_[print];
}

bool ReturningUsers::CameBack(ByteView record) {
  auto it = unspent_.find(FingerprintOf(record));
  if (it == unspent_.end() || it->second == 0) return false;
  --it->second;
  return true;
}

}  // namespace quillet
