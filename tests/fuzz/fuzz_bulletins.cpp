// The bulletin writers with arbitrary titles, handles and counts: every
// title and entry row keeps the frame's width, a top-ten entry always shows
// its count, and the ranking places only what its rule allows, in order.
#include <cstdint>
#include <string>

#include "bulletins/frame.h"
#include "bulletins/top_ten.h"
#include "common/formats/number_text.h"
#include "common/text/bytes.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/run_context.h"

using namespace quillet;

namespace {

// The first byte modulo most + 1 gives the length, capped at the bytes left after it: with most
// 80, a byte of 200 asks for 200 % 81 = 38 characters. Both references move past what was used;
// empty input gives an empty string.
std::string Take(const std::uint8_t*& data, std::size_t& size, std::size_t most) {
  std::size_t n = size == 0 ? 0 : std::min<std::size_t>(data[0] % (most + 1), size - 1);
  std::string out;
  if (size > 0) {
    out.assign(reinterpret_cast<const char*>(data) + 1, n);
    data += n + 1;
    size -= n + 1;
  }
  return out;
}

// Reads up to four bytes, high byte first, so 01 02 at the end of the input gives 258 and no input
// gives 0. Negative values are possible.
std::int32_t TakeCount(const std::uint8_t*& data, std::size_t& size) {
  std::int32_t v = 0;
  for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) v = (v << 8) | data[0];
  return v;
}

// Cuts or blank-pads the text to exactly width bytes; the record must already reach at + width.
void PutText(Bytes& record, std::size_t at, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i)
    record[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& dir = fuzz::ScratchDirectory();
  // The size with an empty title is the measure for every fuzzed title below.
  static const std::size_t kFrameSize = BulletinFrame("").Bytes().size();

  std::string header = Take(data, size, 80);
  for (std::size_t limit : {kTitleLimit, kTopTenLimit})
    FUZZ_CHECK(CenterText(header, limit).size() == limit - 1);
  BulletinFrame frame(header);
  FUZZ_CHECK(frame.Bytes().size() == kFrameSize);

  // Up to 12 users with fuzzed handles, counts and levels.
  std::string userFile;
  std::size_t rowSize = 0;
  for (int i = 0; i < 12 && size > 0; ++i) {
    std::string handle = Take(data, size, 44);
    RankSlot slot{handle, TakeCount(data, size)};
    std::string entry = TopTenEntry(slot);
    FUZZ_CHECK(entry.size() == kTopTenLimit - 1);
    // However long the handle, the count's digits must survive whole.
    FUZZ_CHECK(entry.find(NumberText(slot.Count)) != std::string::npos);
    std::size_t before = frame.Bytes().size();
    frame.AddEntry(CenterText(handle, kTitleLimit));
    std::size_t grown = frame.Bytes().size() - before;
    // Zero means not yet measured: the first row sets the growth that later rows must match.
    if (rowSize == 0) rowSize = grown;
    FUZZ_CHECK(grown == rowSize);

    Bytes record(1048, 0);
    PutText(record, 0, 40, handle);
    // Four input bytes are used but only the low 16 bits kept, so 0x00018000 is stored as -32768.
    WriteI16LE(record, 373, static_cast<std::int16_t>(TakeCount(data, size) & 0xFFFF));
    WriteI32LE(record, 822, TakeCount(data, size));
    WriteI32LE(record, 830, TakeCount(data, size));
    userFile.append(record.begin(), record.end());
  }
  // Written even with no users, so the ranking also meets an empty file.
  fuzz::WriteFile(dir / "qletdata.dat", userFile);
  for (RankKind kind : {RankKind::kBestUploaders, RankKind::kFileLeeches}) {
    RankTable table =
        RankTopTen(testing::ContextHere(), DosName("qletdata.dat"), RankRule{kind, 100});
    // Once a zero-count slot is seen, a later filled one fails: unused slots come last.
    bool empty = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const RankSlot& slot = table[i];
      if (slot.Count == 0) {
        FUZZ_CHECK(slot.Handle.empty());
        empty = true;
        continue;
      }
      FUZZ_CHECK(!empty && slot.Count > 0);
      FUZZ_CHECK(slot.Handle != "SYSOP");
      // Equal counts may be neighbours; only a rise fails.
      if (i > 0) FUZZ_CHECK(slot.Count <= table[i - 1].Count);
    }
  }
  return 0;
}
