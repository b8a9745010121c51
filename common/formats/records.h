// The record formats of the data files: one record of the BBS user file (and
// of its copy qletdata.dat), the system's own batch record, and the BBS's
// statistics record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/text/bytes.h"
#include "common/text/text.h"

namespace quillet {

// Exactly N code page 437 bytes, blank-padded on the right.
template <std::size_t N>
struct FixedText {
  static constexpr std::size_t kWidth = N;
  std::array<char, N> bytes;

  FixedText() { bytes.fill(' '); }
  explicit FixedText(std::string_view text) { Assign(text); }

  // A longer text is cut on the right, a shorter one padded with blanks.
  void Assign(std::string_view text) {
    bytes.fill(' ');
    text.copy(bytes.data(), text.size() < N ? text.size() : N);
  }
  std::string_view View() const { return {bytes.data(), N}; }
  std::string Str() const { return std::string(View()); }
  // The text without blanks at either end.
  std::string Trimmed() const { return std::string(TrimBlanks(View())); }
  void DecodeFrom(ByteView b, std::size_t at) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(b[at + i]);
  }
  void EncodeTo(MutableByteView b, std::size_t at) const {
    for (std::size_t i = 0; i < N; ++i) b[at + i] = static_cast<std::uint8_t>(bytes[i]);
  }
  bool operator==(const FixedText&) const = default;
};

// Where the fields of a user record stand.
inline constexpr std::size_t kUserHandleAt = 0, kUserNameAt = 40, kUserAddressAt = 80,
                             kUserCityAt = 120, kUserStateAt = 152, kUserZipAt = 155,
                             kUserHomePhoneAt = 165, kUserDataPhoneAt = 177, kUserBirthdayAt = 337,
                             kUserFlagsAt = 343, kUserSecurityAt = 373, kUserCallsAt = 385,
                             kUserUploadsAt = 822, kUserDownloadsAt = 830, kUserPostsAt = 838,
                             kUserCreditsAt = 852;

// One 1048-byte record of USERFILE.DAT. Only these fields are read; the BBS's
// other bytes are not interpreted.
struct BbsUserRecord {
  static constexpr std::size_t kSize = 1048;
  using Raw = std::span<const std::uint8_t, kSize>;

  FixedText<40> Handle;
  FixedText<40> Name;
  FixedText<40> Address;
  FixedText<32> City;
  FixedText<3> State;
  FixedText<10> Zip;
  FixedText<12> HomePhone;
  FixedText<12> DataPhone;
  std::array<std::int16_t, 3> Birthday{};
  FixedText<26> Flags;
  std::int16_t Security = 0;
  std::int32_t Calls = 0;
  std::int32_t Uploads = 0;
  std::int32_t Downloads = 0;
  std::int32_t Posts = 0;
  std::int32_t Credits = 0;

  static BbsUserRecord Decode(Raw b);
  // `b` must hold at least kSize bytes (a short read is padded with zeros first).
  static BbsUserRecord Decode(ByteView b) { return Decode(b.first<kSize>()); }
  // Only the sample generator and the tests write user records: the bytes
  // this system does not interpret come out as zeros.
  Bytes Encode() const;
};

// A user record's fields read where they stand, for a scan of every record
// that looks at a few of them: nothing is copied or decoded whole.
class BbsUserRecordView {
 public:
  explicit BbsUserRecordView(BbsUserRecord::Raw bytes) : bytes_(bytes) {}
  // Pre: `bytes` holds at least a whole record.
  explicit BbsUserRecordView(ByteView bytes) : bytes_(bytes.first<BbsUserRecord::kSize>()) {}

  std::string_view Handle() const {
    return {reinterpret_cast<const char*>(bytes_.data()) + kUserHandleAt,
            decltype(BbsUserRecord::Handle)::kWidth};
  }
  std::int16_t Security() const { return ReadI16LE(bytes_, kUserSecurityAt); }
  std::int32_t Uploads() const { return ReadI32LE(bytes_, kUserUploadsAt); }
  std::int32_t Downloads() const { return ReadI32LE(bytes_, kUserDownloadsAt); }

 private:
  BbsUserRecord::Raw bytes_;
};

// Where the fields of a batch record stand; the pack reads the Mark byte
// where it stands, without decoding the record.
inline constexpr std::size_t kBatchNameAt = 0, kBatchHandleAt = 40, kBatchSecurityAt = 80,
                             kBatchHomePhoneAt = 82, kBatchDataPhoneAt = 94, kBatchAddressAt = 106,
                             kBatchCityAt = 146, kBatchStateAt = 178, kBatchZipAt = 181,
                             kBatchBirthdayAt = 191, kBatchMarkAt = 201, kBatchUserNumberAt = 202;

// The system's own 207-byte record, stored in every batch file.
struct BatchRecord {
  static constexpr std::size_t kSize = 207;
  using Raw = std::span<const std::uint8_t, kSize>;

  FixedText<40> Name;
  FixedText<40> Handle;
  std::int16_t Security = 0;
  FixedText<12> HomePhone;
  FixedText<12> DataPhone;
  FixedText<40> Address;
  FixedText<32> City;
  FixedText<3> State;
  FixedText<10> Zip;
  FixedText<10> BirthdayText;
  FixedText<1> Mark;
  FixedText<5> UserNumber;

  static BatchRecord Decode(Raw b);
  // Pre: `b` holds at least kSize bytes.
  static BatchRecord Decode(ByteView b) { return Decode(b.first<kSize>()); }
  Bytes Encode() const;
  bool operator==(const BatchRecord&) const = default;
};

// One field of a batch record: the name a listing of the fields gives it and
// its value as stored (a text field with its padding, the level in digits).
struct BatchField {
  std::string_view name;
  std::string (*value)(const BatchRecord&);
};

// Every field of a batch record, in record order.
std::span<const BatchField> BatchRecordFields();

// Record 1 of the BBS's statvbbs.dat. Bytes 8 to 39 belong to the BBS and
// are not read.
struct StatsRecord {
  static constexpr std::size_t kSize = 76;
  using Raw = std::span<const std::uint8_t, kSize>;

  std::int32_t TotalCalls = 0;
  std::int32_t CallsToday = 0;
  std::int32_t DaysOnline = 0;
  std::int32_t TotalDownloads = 0;
  std::int32_t DownloadsToday = 0;
  std::int32_t TotalUploads = 0;
  std::int32_t UploadsToday = 0;
  std::int32_t TotalPosts = 0;
  std::int32_t PostsToday = 0;
  std::int32_t TotalEmails = 0;
  std::int32_t EmailsToday = 0;

  static StatsRecord Decode(Raw b);
  // Pre: `b` holds at least kSize bytes.
  static StatsRecord Decode(ByteView b) { return Decode(b.first<kSize>()); }
  // Only the sample generator and the tests write it: the BBS's own bytes
  // come out as zeros.
  Bytes Encode() const;
  bool operator==(const StatsRecord&) const = default;
};

// The one conversion from a user record and its record number to a batch record.
BatchRecord MakeBatchRecord(const BbsUserRecord& user, std::int32_t recordNumber);

}  // namespace quillet
