/*
 * Converts the control record between its struct and its stored bytes, and reads or writes it as
 * record 1 of a record file. Negative counts pass through decoding unrefused; ControlDamage is the
 * separate check that reports them as text.
 */
#include "common/control.h"

#include <algorithm>

#include "common/record_file.h"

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
  // The first negative count brings in the file name prefix and later ones only a comma, so the
  // result stays empty when both counts are zero or more.
  auto note = [&damage](std::string_view count, std::int16_t value) {
    if (value >= 0) return;
    damage += damage.empty() ? std::string(kControlFileName) + " is damaged: " : ", ";
    damage += std::string(count) + " " + std::to_string(value);
  };
  note("checked user count", record.CheckedUserCount);
  note("new user count", record.NewUserCount);
  return damage;
}

ControlRecord ReadControlRecord(std::string_view dosName) {
  RecordFile file(dosName, ControlRecord::kSize);
  return ControlRecord::Decode(file.Read(1));
}

void WriteControlRecord(const ControlRecord& record, std::string_view dosName) {
  RecordFile file(dosName, ControlRecord::kSize);
  file.Write(1, record.Encode());
}

}  // namespace quillet
