// The two record formats that carry all user data: one record of the BBS user
// file (and of its copy qletdata.dat) and the system's own batch record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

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
  std::string Trimmed() const {
    std::string_view v = View();
    auto first = v.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    auto last = v.find_last_not_of(' ');
    return std::string(v.substr(first, last - first + 1));
  }
  void DecodeFrom(ByteView b, std::size_t at) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(b[at + i]);
  }
  void EncodeTo(MutableByteView b, std::size_t at) const {
    for (std::size_t i = 0; i < N; ++i) b[at + i] = static_cast<std::uint8_t>(bytes[i]);
  }
  bool operator==(const FixedText&) const = default;
};

// One 1048-byte record of USERFILE.DAT. Only these fields are read; the BBS's
// other bytes are not interpreted.
struct BbsUserRecord {
  static constexpr std::size_t kSize = 1048;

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

  // `b` must hold at least kSize bytes (a short read is padded with zeros first).
  static BbsUserRecord Decode(ByteView b);
  // Only the sample generator and the tests write user records: the bytes
  // this system does not interpret come out as zeros.
  Bytes Encode() const;
};

// The system's own 207-byte record, stored in every batch file.
struct BatchRecord {
  static constexpr std::size_t kSize = 207;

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

  static BatchRecord Decode(ByteView b);
  Bytes Encode() const;
  bool operator==(const BatchRecord&) const = default;
};

// The one conversion from a user record and its record number to a batch record.
BatchRecord MakeBatchRecord(const BbsUserRecord& user, std::int32_t recordNumber);

}  // namespace quillet
