// An ANSI screen file (a bulletin, BBS art) drawn as a DOS caller's terminal
// shows it: an 80-column page of CP437 cells that grows downward as the text
// runs on. Pure: bytes in, cells out; nothing here reads or writes a file.
//
// Where terminals disagree this follows the art scene's viewer: a line feed
// starts a new row at column 1 and a carriage return does nothing; after
// column 80 is filled, the next byte of any kind first moves to a new row;
// blink is a bright background only when the file's SAUCE record asks for
// iCE colours; ESC [2J empties the page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/console/screen.h"

namespace quillet {

// What the SAUCE record at the end of a file says about it.
struct SauceInfo {
  bool found = false;
  bool iceColours = false;     // blink bit used for bright backgrounds
  std::size_t textLength = 0;  // bytes before the record and its comments
};

// Looks for a SAUCE record in the last 128 bytes of a whole file.
SauceInfo ReadSauce(std::string_view file);

class AnsiPage {
 public:
  static constexpr int kCols = 80;
  static constexpr int kMaxRows = 1000;
  using Row = std::array<Cell, kCols>;
  // An untouched cell: a blank in light grey on black.
  static constexpr Cell kBlankCell{' ', kLightGrey, kBlack};

  // Rows from the top to the last row with a character on it.
  int RowCount() const { return rowCount_; }
  // Rows and columns count from 1; cells outside the drawn rows are blank.
  const Cell& At(int row, int col) const;

  // For the drawing state below.
  Cell& Touch(int row, int col);  // row and column from 0, row below kMaxRows
  void Grow(int row) { rowCount_ = row + 1 > rowCount_ ? row + 1 : rowCount_; }
  void Clear();

 private:
  // Rows are kept sparse so that a jump to row 1000 costs one row, not a
  // thousand, and clearing costs only the rows that were drawn on.
  std::vector<std::int32_t> slot_ = std::vector<std::int32_t>(kMaxRows, -1);
  std::vector<Row> rows_;
  std::vector<int> touched_;
  int rowCount_ = 0;
};

// The terminal's state while it takes in a file: bytes may come in pieces.
class AnsiDrawer {
 public:
  explicit AnsiDrawer(bool iceColours = false) : ice_(iceColours) {}
  // Takes in more text; everything after a Ctrl-Z is ignored.
  void Feed(std::string_view bytes);
  bool Ended() const { return ended_; }
  const AnsiPage& Page() const { return page_; }

 private:
  enum class State { kText, kEscape, kControl, kString };
  static constexpr int kMaxParams = 16;
  // An operating-system command or other string that never ends stops being
  // one after this many bytes, so the text after it still shows.
  static constexpr int kMaxStringLength = 256;

  void Text(std::uint8_t byte);
  void Control(std::uint8_t final);
  void SelectGraphics();
  void Put(std::uint8_t byte);
  int Param(int index, int fallback) const;

  AnsiPage page_;
  bool ice_;
  bool ended_ = false;
  State state_ = State::kText;
  // The control sequence being read.
  std::array<int, kMaxParams> params_{};
  int paramCount_ = 0;
  bool ignoreSequence_ = false;  // private marker or intermediates: not ours
  int stringLength_ = 0;
  // Cursor, from 0; column 80 means the row is full and the next byte wraps.
  int row_ = 0;
  int col_ = 0;
  int savedRow_ = 0;
  int savedCol_ = 0;
  // Attributes as ANSI.SYS keeps them.
  int fg_ = kLightGrey;
  int bg_ = kBlack;
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
};

// A whole file: the text before a Ctrl-Z or a SAUCE record, drawn.
AnsiPage DrawAnsiFile(std::string_view file);

}  // namespace quillet
