// The screen turned into the escape sequences that bring a terminal from
// what it shows to what the screen holds. Pure: the caller writes the text.
#pragma once

#include <array>
#include <string>

#include "common/console/screen.h"
#include "common/console/terminal/charset.h"

namespace quillet {

// What the terminal is known to show.
struct TerminalImage {
  bool known = false;  // false: the terminal is cleared and drawn whole
  std::array<Cell, Screen::kRows * Screen::kCols> cells{};
  int fg = -1;  // the colours last set, -1 when not known
  int bg = -1;
  int cursorRow = 0;
  int cursorCol = 0;
  int cursorVisible = -1;  // -1 when not known
};

// The SGR sequence for a PC colour pair (16 foregrounds; 8 backgrounds, or 16
// where a page has bright ones).
std::string ColourSequence(int fg, int bg);

// Only the cells that changed since `shown` are drawn, each as its glyph in
// `charset` (never a control byte); then the cursor is placed. Updates `shown`.
std::string RenderScreen(const Screen& screen, TerminalImage& shown,
                         TerminalCharset charset = TerminalCharset::kUtf8);

}  // namespace quillet
