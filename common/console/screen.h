// The 80x25 text screen of code page 437 cells, as a PC text mode keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// PC text colours.
enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// A PC colour (blue 1, green 2, red 4) in ANSI's order (red 1, green 2,
// blue 4), or back: swap the Red and Blue bits, keep the others.
constexpr int SwapRedAndBlue(int colour) {
  return (colour & ~5) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = kWhite;  // 0 to 15
  std::uint8_t bg = kBlack;  // 0 to 7; 0 to 15 on an ANSI page with iCE colours
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // Fills every cell with blanks in the current background; cursor to 1,1.
  void Clear();
  void SetColour(int fg, int bg);
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }
  // Rows and columns count from 1.
  // Out-of-range values are brought to the nearest cell.
  void Locate(int row, int col);
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  // True right after column 80 was filled: the next byte goes to the next row.
  bool WrapPending() const { return wrapPending_; }
  // Writes CP437 bytes at the cursor in the current colours, running to the
  // right; never clears the rest of the row; wraps after column 80 and
  // scrolls at the bottom. Every byte is a glyph (no control codes here).
  // Filling column 80 leaves the cursor there until the next byte or line
  // end, so the last cell of row 25 can be written without a scroll.
  void Write(std::string_view cp437);
  // Moves the cursor to column 1 of the next row, scrolling at the bottom.
  void EndLine();
  // The cursor is hidden unless a typed entry is under way (LineEntry shows it).
  void ShowCursor(bool visible);
  bool CursorVisible() const { return cursorVisible_; }

  const Cell& At(int row, int col) const;
  // The characters of one row (80 bytes), for tests and debugging.
  std::string RowText(int row) const;
  // The characters from row,col for `length` cells.
  std::string TextAt(int row, int col, int length) const;

  bool operator==(const Screen&) const = default;

 private:
  void ScrollUp();
  std::array<std::array<Cell, kCols>, kRows> cells_;
  int fg_ = kWhite;
  int bg_ = kBlack;
  int row_ = 1;
  int col_ = 1;
  bool wrapPending_ = false;  // column 80 was just filled
  bool cursorVisible_ = false;
};

}  // namespace quillet
