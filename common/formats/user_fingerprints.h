// qlfinger.dat: the handle and name of each user record the copy of the user
// file lost when it came out shorter than before, by record number. The BBS
// takes no lock, and a BBS that saves its user file by cutting it and writing
// it again shows a short file for a moment: the users who come back after it
// are the ones of before, not new ones.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/files/dos_name.h"
#include "common/text/bytes.h"

namespace quillet {

class ChangingLock;
class SaveGroup;
struct RunContext;

inline constexpr DosName kFingerprintFile{"qlfinger.dat"};

// A user record's first 80 bytes: the handle (40) and the name (40), blanks
// and all, as the record holds them.
inline constexpr std::size_t kFingerprintBytes = 80;
using UserFingerprint = std::array<std::uint8_t, kFingerprintBytes>;
// Pre: `record` holds at least kFingerprintBytes bytes.
UserFingerprint FingerprintOf(ByteView record);

// The fingerprints by record number. The file holds the stored user count
// they go with (signed 16 bits, little-endian: control.dat's count as the
// night that saved them left it), then 82-byte records, one for each record
// number, in rising order: the number (signed 16 bits, 1 to 32767), then the
// 80 bytes of the fingerprint. An empty file holds none.
class UserFingerprints {
 public:
  static constexpr std::size_t kCountSize = 2;
  static constexpr std::size_t kRecordSize = 2 + kFingerprintBytes;
  static constexpr std::int64_t kMostRecord = 32767;

  // The file's bytes. A damaged file (a part-record, a number out of range
  // or out of order) holds none: `damage` then says what is wrong with it,
  // naming the file; otherwise it is left empty.
  static UserFingerprints Decode(std::string_view bytes, std::string& damage);
  std::string Encode() const;

  // A later fingerprint of the same record replaces the earlier one.
  // Records past kMostRecord are never counted, so never kept.
  void Put(std::int64_t record, const UserFingerprint& print);
  // Those of records 1 to `records` go: the file has grown past them.
  void DropUpTo(std::int64_t records);
  bool Empty() const { return byRecord_.empty(); }
  // The lowest record number held; 0 when none.
  std::int64_t First() const { return byRecord_.empty() ? 0 : byRecord_.begin()->first; }
  bool Holds(std::int64_t record) const { return byRecord_.count(record) != 0; }
  bool operator==(const UserFingerprints&) const = default;

  // control.dat's count when they were saved. Another count there means the
  // night that counted last was ended between its save of control.dat and
  // its save of these: what it had looked at, up to that count, is done.
  std::int16_t countedUsers = 0;

 private:
  friend class ReturningUsers;
  std::map<std::int64_t, UserFingerprint> byRecord_;
};

// The file as it is: none when it is missing. A damaged file holds none,
// and `damage` says what is wrong with it.
struct FingerprintFile {
  UserFingerprints prints;
  bool present = false;
  std::string damage;
};
FingerprintFile ReadUserFingerprints(const RunContext& context,
                                     const DosName& dosName = kFingerprintFile);

// The copy `copy`, open at `copyFd` and `copyBytes` long, is about to keep
// only its first `keptBytes`: the fingerprints of the whole records it loses
// (a record cut part way included) are added to the file and saved first, so
// that no kill in between loses them. A damaged file is replaced by these
// alone. Nothing is saved when no record is lost.
void KeepFingerprintsOfCut(const ChangingLock& lock, const DosName& copy, int copyFd,
                           std::int64_t keptBytes, std::int64_t copyBytes,
                           const DosName& dosName = kFingerprintFile);

// The fingerprints a night ends with, added to its group. Saved only when
// they differ from what `read` found (a damaged file is always replaced);
// nothing is made when there were none and are none.
void SaveUserFingerprints(SaveGroup& group, const FingerprintFile& read,
                          const UserFingerprints& after, const DosName& dosName = kFingerprintFile);

// One night's look for users who came back: each fingerprint recognises one
// record, at its own place or at another (a BBS that removes a user closes
// the gap, and the users after it come back one place earlier).
class ReturningUsers {
 public:
  explicit ReturningUsers(const UserFingerprints& prints);
  // True when `record` is one of the users of before; that fingerprint is
  // then spent.
  bool CameBack(ByteView record);

 private:
  struct Hash {
    std::size_t operator()(const UserFingerprint& p) const;
  };
  std::unordered_map<UserFingerprint, int, Hash> unspent_;
};

}  // namespace quillet
