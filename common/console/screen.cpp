/*
 * Keeps a grid of cells and a cursor counted from 1, which Locate's clamping and the wrap in Write
 * hold inside the grid. Write fills a cell and steps right, but at column 80 it only notes a
 * pending wrap. The next byte then goes through EndLine, which scrolls on the last row.
 */
#include "common/console/screen.h"

#include <algorithm>

namespace quillet {

Screen::Screen() { Clear(); }

void Screen::Clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  for (auto& row : cells_) row.fill(blank);
  row_ = 1;
  col_ = 1;
  wrapPending_ = false;
}

void Screen::SetColour(int fg, int bg) {
  // A PC text screen keeps 16 foregrounds and 8 backgrounds; a bright
  // background number shows as its dark twin.
  fg_ = fg & 15;
  // Background 12 (light red) is stored as 4 (red).
  bg_ = bg & 7;
}

void Screen::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  wrapPending_ = false;
}

void Screen::ShowCursor(bool visible) { cursorVisible_ = visible; }

void Screen::Write(std::string_view cp437) {
  for (char byte : cp437) {
    if (wrapPending_) EndLine();
    cells_[row_ - 1][col_ - 1] =
        Cell{static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(fg_),
             static_cast<std::uint8_t>(bg_)};
    if (col_ == kCols) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }
}

void Screen::EndLine() {
  wrapPending_ = false;
  col_ = 1;
  if (row_ == kRows) {
    ScrollUp();
  } else {
    ++row_;
  }
}

void Screen::ScrollUp() {
  // Rows move first to last, so each is copied up before it is overwritten.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  cells_[kRows - 1].fill(blank);
}

const Cell& Screen::At(int row, int col) const {
  return cells_[std::clamp(row, 1, kRows) - 1][std::clamp(col, 1, kCols) - 1];
}

std::string Screen::RowText(int row) const { return TextAt(row, 1, kCols); }

std::string Screen::TextAt(int row, int col, int length) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  // Cells outside the row are left out, not padded: column 79 with length 5 gives two characters.
  for (int c = std::max(col, 1); c < col + length && c <= kCols; ++c) {
    text.push_back(static_cast<char>(cells_[row - 1][c - 1].ch));
  }
  return text;
}

}  // namespace quillet
