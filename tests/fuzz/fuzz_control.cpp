// The control record on arbitrary bytes, in memory and on the disk: the
// codec is exact, and writing record 1 keeps the reserved bytes and every
// byte past the first 16 of the file.
#include <cstdint>
#include <string>

#include "common/files/work_lock.h"
#include "common/formats/control.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/run_context.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& dir = fuzz::ScratchDirectory();
  Bytes first(data, data + std::min<std::size_t>(size, ControlRecord::kSize));
  first.resize(ControlRecord::kSize, 0);
  ControlRecord record = ControlRecord::Decode(first);
  FUZZ_CHECK(record.Encode() == first);

  std::string file(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(dir / "control.dat", file);
  ControlRecord read = ReadControlRecord(testing::ContextHere(), DosName("control.dat"));
  FUZZ_CHECK(read == record);
  read.CheckedUserCount = static_cast<std::int16_t>(read.CheckedUserCount + 1);
  read.NewUserCount = 0;
  WriteControlRecord(ChangingLock(testing::ContextHere()), read, DosName("CONTROL.DAT"));
  std::string after = fuzz::ReadFile(dir / "control.dat");
  FUZZ_CHECK(after.size() == std::max<std::size_t>(size, ControlRecord::kSize));
  Bytes expected = read.Encode();
  FUZZ_CHECK(after.compare(0, 16, std::string(expected.begin(), expected.end())) == 0);
  if (size > 16) FUZZ_CHECK(after.compare(16, std::string::npos, file, 16) == 0);
  FUZZ_CHECK(ReadControlRecord(testing::ContextHere(), DosName("control.dat")) == read);
  return 0;
}
