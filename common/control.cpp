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

ControlRecord ReadControlRecord(std::string_view dosName) {
  RecordFile file(dosName, ControlRecord::kSize);
  return ControlRecord::Decode(file.Read(1));
}

void WriteControlRecord(const ControlRecord& record, std::string_view dosName) {
  RecordFile file(dosName, ControlRecord::kSize);
  file.Write(1, record.Encode());
}

}  // namespace quillet
