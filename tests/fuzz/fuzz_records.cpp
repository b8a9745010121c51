// The user and batch record codecs and MakeBatchRecord on arbitrary bytes:
// a batch record decodes and encodes back to the same 207 bytes, and
// MakeBatchRecord copies the user's fields and makes a live record.
#include <cstdint>
#include <string>

#include "common/formats/number_text.h"
#include "common/formats/records.h"
#include "tests/fuzz/fuzz_check.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, data + size);

  Bytes batchBytes = bytes;
  batchBytes.resize(BatchRecord::kSize, 0);
  BatchRecord batch = BatchRecord::Decode(batchBytes);
  FUZZ_CHECK(batch.Encode() == batchBytes);

  Bytes userBytes = bytes;
  userBytes.resize(BbsUserRecord::kSize, 0);
  BbsUserRecord user = BbsUserRecord::Decode(userBytes);
  std::int32_t number = size >= 4 ? ReadI32LE(ByteView(bytes.data(), 4), 0) : 1;
  BatchRecord made = MakeBatchRecord(user, number);
  FUZZ_CHECK(made.Encode().size() == BatchRecord::kSize);
  FUZZ_CHECK(made.Name == user.Name && made.Handle == user.Handle);
  FUZZ_CHECK(made.Address == user.Address && made.City == user.City);
  FUZZ_CHECK(made.State == user.State && made.Zip == user.Zip);
  FUZZ_CHECK(made.HomePhone == user.HomePhone && made.DataPhone == user.DataPhone);
  FUZZ_CHECK(made.Security == user.Security);
  FUZZ_CHECK(made.Mark.View() == "P");
  FUZZ_CHECK(made.UserNumber.View() == FixedText<5>(NumberText(number)).View());
  std::string birthday = NumberText(user.Birthday[0]) + "/" + NumberText(user.Birthday[1]) + "/" +
                         NumberText(user.Birthday[2]);
  FUZZ_CHECK(made.BirthdayText.View() == FixedText<10>(birthday).View());
  FUZZ_CHECK(BatchRecord::Decode(made.Encode()) == made);
  return 0;
}
