/*
 * Keeps the leading bytes of user records that a shrinking copy is about to lose, so that the same
 * users can be recognised later. KeepFingerprintsOfCut reads the old file, adds the lost records
 * and replaces it at once, while SaveUserFingerprints queues its write in a SaveGroup. Both go
 * through Encode, and reading goes through Decode, which takes a file whole or not at all.
 * ReturningUsers then matches records by their bytes alone, whatever their number.
 */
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
#include "common/formats/control.h"
#include "common/formats/records.h"

namespace quillet {

// The record must hold at least kFingerprintBytes bytes; the length is not checked here.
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
  // No bytes is a valid empty set, the form Encode gives one, and not damage.
  if (bytes.empty()) return prints;
  // The length is compared first because the unsigned subtraction would wrap on a shorter file.
  if (bytes.size() < kCountSize || (bytes.size() - kCountSize) % kRecordSize != 0)
    return damaged(std::to_string(bytes.size()) + " bytes are not a count and whole " +
                   std::to_string(kRecordSize) + "-byte records");
  const ByteView b(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  prints.countedUsers = ReadI16LE(b, 0);
  std::int64_t last = 0;
  for (std::size_t at = kCountSize; at < b.size(); at += kRecordSize) {
    const std::int64_t record = ReadI16LE(b, at);
    if (record < 1) return damaged("record number " + std::to_string(record));
    // Numbers must rise strictly, as Encode writes them, so a duplicate such as 3 after 3 is
    // damage too.
    if (record <= last)
      return damaged("record number " + std::to_string(record) + " after " + std::to_string(last));
    last = record;
    prints.byRecord_[record] = FingerprintOf(b.subspan(at + 2));
  }
  return prints;
}

std::string UserFingerprints::Encode() const {
  // The count is not stored for an empty set, so it does not survive a save and reload.
  if (byRecord_.empty()) return {};
  Bytes b(kCountSize + byRecord_.size() * kRecordSize, 0);
  WriteI16LE(b, 0, countedUsers);
  std::size_t at = kCountSize;
  for (const auto& [record, print] : byRecord_) {
    WriteI16LE(b, at, static_cast<std::int16_t>(record));
    std::copy(print.begin(), print.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 2));
    at += kRecordSize;
  }
  return std::string(b.begin(), b.end());
}

void UserFingerprints::Put(std::int64_t record, const UserFingerprint& print) {
  // Numbers out of range are dropped silently, since Encode narrows them to 16 bits and Decode
  // refuses any below 1. A number already present takes the new print.
  if (record >= 1 && record <= kMostRecord) byRecord_[record] = print;
}

void UserFingerprints::DropUpTo(std::int64_t records) {
  // The bound itself goes too: with records 2, 5 and 7, DropUpTo(5) leaves only 7.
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
  // A record cut part way counts as lost. Keeping two and a half records of a five-record copy
  // gives first = 3 and last = 5; keeping 0 bytes starts at record 1.
  const std::int64_t first = keptBytes / kRecord + 1;
  const std::int64_t last = std::min(copyBytes / kRecord, UserFingerprints::kMostRecord);
  if (first > last) return;
  FingerprintFile file = ReadUserFingerprints(lock.context(), dosName);
  // They go with the count stored now; those of a night ended before it
  // saved them, up to that count, are done (as the night takes them).
  const std::int16_t stored = DosFileExists(lock.context(), kControlFileName)
                                  ? ReadControlRecord(lock.context()).CheckedUserCount
                                  : std::int16_t{0};
  if (file.prints.countedUsers != stored) file.prints.DropUpTo(stored);
  file.prints.countedUsers = stored;
  UserFingerprint print{};
  for (std::int64_t r = first; r <= last; ++r) {
    const ssize_t n = ReadFully(copyFd, print.data(), print.size(), (r - 1) * kRecord);
    // Thrown before the replacement below, so the stored fingerprints stay as they were.
    if (n < 0) throw DosError(DosErrorFromErrno(errno), copy);
    if (static_cast<std::size_t>(n) < print.size()) break;  // the copy ends early
    file.prints.Put(r, print);
  }
  ReplaceFileAtomically(lock, dosName, file.prints.Encode());
}

void SaveUserFingerprints(SaveGroup& group, const FingerprintFile& read,
                          const UserFingerprints& after, const DosName& dosName) {
  // Two empty sets are equal whatever their counts, as both encode to nothing; an absent file is
  // thus not created just to be empty. A damaged file is rewritten even when nothing else changed.
  const bool same = after.Empty() ? read.prints.Empty() : read.present && after == read.prints;
  if (read.damage.empty() && same) return;
  group.Replace(dosName, after.Encode());
}

std::size_t ReturningUsers::Hash::operator()(const UserFingerprint& p) const {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

ReturningUsers::ReturningUsers(const UserFingerprints& prints) {
  // Identical prints are counted, not merged: two records with the same bytes can come back twice.
  for (const auto& [record, print] : prints.byRecord_) ++unspent_[print];
}

bool ReturningUsers::CameBack(ByteView record) {
  auto it = unspent_.find(FingerprintOf(record));
  if (it == unspent_.end() || it->second == 0) return false;
  // Each match uses up one print, so a further record with the same bytes is not taken for a
  // returning user.
  --it->second;
  return true;
}

}  // namespace quillet
