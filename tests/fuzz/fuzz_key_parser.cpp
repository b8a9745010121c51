// The terminal's key parser on arbitrary bytes in arbitrary chunks and
// times: it always settles, and no key reads as something else on the PC (a
// plain zero byte would start an extended key; scan code 0 is no key).
#include <chrono>
#include <cstdint>
#include <string>

#include "common/console/terminal/key_parser.h"
#include "tests/fuzz/fuzz_check.h"

using namespace quillet;
using std::chrono::milliseconds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyParser parser;
  milliseconds now{0};
  std::size_t fed = 0;
  std::size_t keys = 0;
  auto drain = [&] {
    while (auto key = parser.Take()) {
      ++keys;
      FUZZ_CHECK(key->IsExtended() ? key->Scan() != 0 : key->Char() != '\0');
    }
  };
  std::size_t at = 0;
  while (at < size) {
    // One control byte: the chunk length and the pause before it.
    std::uint8_t c = data[at++];
    std::size_t n = std::min<std::size_t>(c & 0x0F, size - at);
    now += milliseconds((c >> 4) * 7);
    parser.Feed(std::string_view(reinterpret_cast<const char*>(data) + at, n), now);
    parser.Settle(now);
    at += n;
    fed += n;
    drain();
  }
  now += milliseconds(1000);
  parser.Settle(now);
  drain();
  FUZZ_CHECK(!parser.Deadline().has_value());
  FUZZ_CHECK(keys <= fed);
  return 0;
}
