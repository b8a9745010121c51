/*
 * Compares the wanted screen with the image of what the terminal shows and builds one string that
 * redraws just the differences. The image is updated while the text is built, so the text has to
 * reach the terminal whole and in order, or later calls skip cells that were never drawn.
 */
#include "common/console/terminal/render.h"

#include "common/text/cp437.h"

namespace quillet {

namespace {

std::string MoveTo(int row, int col) {
  return "\x1B[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string ColourSequence(int fg, int bg) {
  // Bit 3 picks the bright range and the low three bits the colour: 15 on 0 gives 97;40.
  const int fgCode = (fg & 8 ? 90 : 30) + SwapRedAndBlue(fg & 7);
  const int bgCode = (bg & 8 ? 100 : 40) + SwapRedAndBlue(bg & 7);
  return "\x1B[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

std::string RenderScreen(const Screen& screen, TerminalImage& shown, TerminalCharset charset) {
  std::string cells;
  if (!shown.known) {
    cells = "\x1B[0m\x1B[2J";
    // With -1 for unknown, the first cell drawn sends its colours.
    shown.fg = shown.bg = -1;
  }
  int termRow = -1;  // where the terminal's cursor stands while drawing
  int termCol = -1;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& want = screen.At(row, col);
      Cell& have = shown.cells[(row - 1) * Screen::kCols + (col - 1)];
      if (shown.known && have == want) continue;
      // Neighbouring changed cells share one move; a gap or a new row needs another.
      if (termRow != row || termCol != col) cells += MoveTo(row, col);
      if (shown.fg != want.fg || shown.bg != want.bg) {
        cells += ColourSequence(want.fg, want.bg);
        shown.fg = want.fg;
        shown.bg = want.bg;
      }
      AppendGlyph(cells, want.ch, charset);
      have = want;
      termRow = row;
      // Line wrap is off, so after column 80 the terminal's cursor stays put.
      termCol = col < Screen::kCols ? col + 1 : -1;
    }
  }
  shown.known = true;

  std::string out;
  const int visible = screen.CursorVisible() ? 1 : 0;
  const bool moved = screen.CursorRow() != shown.cursorRow || screen.CursorCol() != shown.cursorCol;
  // The cursor is hidden while cells are drawn, so it does not run about.
  if (!cells.empty() && shown.cursorVisible != 0) {
    out += "\x1B[?25l";
    shown.cursorVisible = 0;
  }
  out += cells;
  // Drawing leaves the cursor by the last cell drawn, so it is placed again even if unmoved.
  if (!cells.empty() || moved) {
    out += MoveTo(screen.CursorRow(), screen.CursorCol());
    shown.cursorRow = screen.CursorRow();
    shown.cursorCol = screen.CursorCol();
  }
  if (shown.cursorVisible != visible) {
    out += visible ? "\x1B[?25h" : "\x1B[?25l";
    shown.cursorVisible = visible;
  }
  return out;
}

}  // namespace quillet
