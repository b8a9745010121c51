// The terminal's output of arbitrary screen contents: whatever bytes the
// screen holds (control bytes and escape sequences from data included),
// what goes to the terminal is valid UTF-8 whose only control byte is the
// Esc of the renderer's own CSI sequences.
#include <cctype>
#include <cstdint>
#include <string>

#include "common/console/screen.h"
#include "common/console/terminal/render.h"
#include "tests/fuzz/fuzz_check.h"

using namespace quillet;

namespace {

void CheckTerminalBytes(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      // Only CSI: Esc [, parameter bytes (digits ; ?), one final letter.
      FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '[');
      std::size_t j = i + 2;
      while (j < out.size() &&
             (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == '?'))
        ++j;
      FUZZ_CHECK(j < out.size() && std::isalpha(static_cast<unsigned char>(out[j])));
      i = j;
      continue;
    }
    FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    if (c < 0x80) continue;
    // A UTF-8 sequence, never a C1 control (U+0080 to U+009F).
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    FUZZ_CHECK(extra > 0 && c < 0xF5);
    FUZZ_CHECK(!(c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0));
    for (int k = 1; k <= extra; ++k) {
      FUZZ_CHECK(i + static_cast<std::size_t>(k) < out.size());
      auto cont = static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]);
      FUZZ_CHECK((cont & 0xC0) == 0x80);
    }
    i += static_cast<std::size_t>(extra);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Screen screen;
  TerminalImage shown;
  std::size_t at = 0;
  // Pieces: row, column, colours, length, bytes; a render after each few.
  int pieces = 0;
  while (at + 4 <= size) {
    int row = 1 + data[at] % Screen::kRows;
    int col = 1 + data[at + 1] % Screen::kCols;
    screen.SetColour(data[at + 2] & 15, (data[at + 2] >> 4) & 7);
    std::size_t n = std::min<std::size_t>(data[at + 3], size - at - 4);
    at += 4;
    screen.Locate(row, col);
    screen.Write(std::string_view(reinterpret_cast<const char*>(data) + at, n));
    screen.ShowCursor((n & 1) != 0);
    at += n;
    if (++pieces % 3 == 0) CheckTerminalBytes(RenderScreen(screen, shown));
  }
  CheckTerminalBytes(RenderScreen(screen, shown));
  if (size % 5 == 0) screen.Clear();
  CheckTerminalBytes(RenderScreen(screen, shown));
  return 0;
}
