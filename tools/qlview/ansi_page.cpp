/*
 * Turns the bytes of an ANSI screen file into a page of coloured cells. DrawAnsiFile has ReadSauce
 * find where the text ends and whether blink means a bright background, then feeds that text to an
 * AnsiDrawer. Feed is a state machine taking one byte at a time, so a sequence may be split
 * between two calls; plain bytes go through Text to Put, and finished control sequences go to
 * Control. The drawer holds cursor, colours and parameters, and its AnsiPage holds the cells.
 * Drawing counts rows and columns from 0, while reading through At counts from 1.
 */
#include "tools/qlview/ansi_page.h"

#include <algorithm>

namespace quillet {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kEsc = 27;

constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kCommentLine = 64;
constexpr std::string_view kSauceId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
// Keeps the digit-by-digit sum in Feed from overflowing: the largest step is 9999 * 10 + 9.
constexpr int kMaxParamValue = 9999;

}  // namespace

// Without a record the result has found false and textLength equal to the whole size, so a caller
// can cut at textLength in either case.
SauceInfo ReadSauce(std::string_view file) {
  SauceInfo info;
  info.textLength = file.size();
  if (file.size() < kSauceSize) return info;
  const std::string_view record = file.substr(file.size() - kSauceSize);
  if (record.substr(0, kSauceId.size()) != kSauceId) return info;
  info.found = true;
  info.textLength = file.size() - kSauceSize;
  // Goes through an unsigned byte, so a value above 127 does not turn negative where char is
  // signed.
  const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(record[at]); };
  // Comments: a "COMNT" block of 64-byte lines just before the record.
  const std::size_t comments = byteAt(104);
  // Two comment lines make 5 + 128 = 133 bytes. The block must fit before the record, or the
  // subtraction would wrap; if its mark is not there, only the record is cut off.
  const std::size_t block = kCommentId.size() + comments * kCommentLine;
  if (comments > 0 && block <= info.textLength &&
      file.substr(info.textLength - block, kCommentId.size()) == kCommentId)
    info.textLength -= block;
  // Character data (1) of the ANSI kinds keeps the non-blink bit in bit 0.
  info.iceColours = byteAt(94) == 1 && (byteAt(105) & 1) != 0;
  return info;
}

// A row that was touched but lies below rowCount_ reads as blank. The reference may go stale when
// a new row is touched, since rows_ can then move.
const Cell& AnsiPage::At(int row, int col) const {
  if (row < 1 || row > rowCount_ || col < 1 || col > kCols) return kBlankCell;
  const std::int32_t at = slot_[static_cast<std::size_t>(row - 1)];
  return at < 0 ? kBlankCell
                : rows_[static_cast<std::size_t>(at)][static_cast<std::size_t>(col - 1)];
}

// Rows are stored in the order they are first touched, with slot_ holding the index: if row 999
// comes first, it gets index 0. The row is not checked here, so callers must keep it below
// kMaxRows.
Cell& AnsiPage::Touch(int row, int col) {
  std::int32_t& at = slot_[static_cast<std::size_t>(row)];
  if (at < 0) {
    at = static_cast<std::int32_t>(rows_.size());
    rows_.emplace_back();
    rows_.back().fill(kBlankCell);
    touched_.push_back(row);
  }
  return rows_[static_cast<std::size_t>(at)][static_cast<std::size_t>(col)];
}

void AnsiPage::Clear() {
  // Must come before touched_ is emptied, or slots would still point into rows that are gone.
  for (int row : touched_) slot_[static_cast<std::size_t>(row)] = -1;
  touched_.clear();
  rows_.clear();
  rowCount_ = 0;
}

void AnsiDrawer::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (ended_) return;
    const auto byte = static_cast<std::uint8_t>(c);
    // A full row wraps on the next byte, whatever it is.
    if (col_ == AnsiPage::kCols) {
      // A line feed after a full row moves down twice: from row 0 this step goes to row 1 and the
      // line feed to row 2. Row 1000 is allowed and means past the end, where Put stores nothing.
      row_ = std::min(row_ + 1, AnsiPage::kMaxRows);
      col_ = 0;
    }
    switch (state_) {
      case State::kText: Text(byte); break;
      case State::kEscape:
        // Only ESC [ is a sequence here; the rest of an escape is dropped up
        // to its final byte, and a control byte ends it and counts as text.
        if (byte == '[') {
          state_ = State::kControl;
          // -1 stands for a parameter not given, which Param tells apart from a written 0.
          params_.fill(-1);
          paramCount_ = 0;
          ignoreSequence_ = false;
        } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
          state_ = State::kString;  // a string for another terminal, up to BEL or ESC
          stringLength_ = 0;
        } else if (byte >= 0x30 && byte <= 0x7E) {
          // Bytes 0x20 to 0x2F match no branch and keep the state, so in ESC ( B the bracket is
          // passed over and the B ends the escape.
          state_ = State::kText;
        } else if (byte < 0x20 || byte > 0x7E) {
          // The state is set before the call because Text sets it again when the byte is another
          // ESC.
          state_ = State::kText;
          Text(byte);
        }
        break;
      case State::kControl:
        if (byte >= '0' && byte <= '9') {
          // Parameters past the sixteenth are read and left unused.
          if (paramCount_ < kMaxParams) {
            int& p = params_[static_cast<std::size_t>(paramCount_)];
            // The first digit turns -1 into 0 before adding, so "12" goes from 1 to 12.
            p = std::min((p < 0 ? 0 : p) * 10 + (byte - '0'), kMaxParamValue);
          }
        } else if (byte == ';') {
          paramCount_ = std::min(paramCount_ + 1, kMaxParams);
        } else if (byte >= 0x3C && byte <= 0x3F) {
          ignoreSequence_ = true;  // a private marker: another terminal's sequence
        } else if (byte >= 0x20 && byte <= 0x2F) {
          ignoreSequence_ = true;
        } else if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kText;
          // Semicolons count only the parameters before them, so the last one is added here:
          // "1;31m" arrives with 1 and leaves with 2. A bare ESC [m counts as one parameter not
          // given.
          paramCount_ = std::min(paramCount_ + 1, kMaxParams);
          if (!ignoreSequence_) Control(byte);
        } else {
          state_ = State::kText;
          Text(byte);
        }
        break;
      case State::kString:
        if (byte == kEsc) {
          state_ = State::kEscape;  // ESC \ ends the string; its backslash is dropped
        } else if (byte == kBell || ++stringLength_ >= kMaxStringLength) {
          state_ = State::kText;
        }
        break;
    }
  }
}

void AnsiDrawer::Text(std::uint8_t byte) {
  switch (byte) {
    case kLineFeed:
      row_ = std::min(row_ + 1, AnsiPage::kMaxRows);
      col_ = 0;
      return;
    case kCarriageReturn: return;
    // Moves on eight columns and not to a tab stop: column 3 goes to 11.
    case kTab: col_ = std::min(col_ + 8, AnsiPage::kCols); return;
    // Feed checks the flag before each byte, so it holds for later calls too.
    case kCtrlZ: ended_ = true; return;
    case kEsc: state_ = State::kEscape; return;
    default: Put(byte);
  }
}

void AnsiDrawer::Put(std::uint8_t byte) {
  // Past the last row the page keeps no more text.
  if (row_ < AnsiPage::kMaxRows) {
    int fg = fg_ + (bold_ ? 8 : 0);
    int bg = bg_ + (blink_ && ice_ ? 8 : 0);
    // Bold brightens the text after the swap, and the new background is the plain text colour:
    // bold grey on black becomes colour 8 on 7.
    if (reverse_) {
      fg = bg_ + (bold_ ? 8 : 0);
      bg = fg_;
    }
    page_.Touch(row_, col_) =
        Cell{byte, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
    page_.Grow(row_);
  }
  ++col_;
}

int AnsiDrawer::Param(int index, int fallback) const {
  if (index >= paramCount_) return fallback;
  const int p = params_[static_cast<std::size_t>(index)];
  return p < 0 ? fallback : p;
}

// For A to D a missing or zero count moves one step.
void AnsiDrawer::Control(std::uint8_t final) {
  const int lastRow = AnsiPage::kMaxRows - 1;
  const int count = std::max(1, Param(0, 1));
  switch (final) {
    case 'A': row_ = std::clamp(row_ - count, 0, lastRow); break;
    case 'B': row_ = std::clamp(row_ + count, 0, lastRow); break;
    case 'C': col_ = std::min(col_ + count, AnsiPage::kCols); break;
    case 'D': col_ = std::max(col_ - count, 0); break;
    case 'H':
    case 'f':
      row_ = std::clamp(Param(0, 1), 1, AnsiPage::kMaxRows) - 1;
      // Column 81 is accepted and becomes 80, the full-row position, so the next byte wraps.
      col_ = std::clamp(Param(1, 1), 1, AnsiPage::kCols + 1) - 1;
      break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    // Without an earlier save this goes to the top left, where the saved position starts.
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    case 'J':
      if (Param(0, 0) == 2) {
        page_.Clear();
        row_ = col_ = 0;
      }
      break;
    case 'K':
      // To the end of the row, in the current background.
      if (Param(0, 0) == 0 && row_ < AnsiPage::kMaxRows) {
        // Touches cells without calling Grow, so erasing below the last text does not make the
        // page longer.
        for (int col = col_; col < AnsiPage::kCols; ++col)
          page_.Touch(row_, col) = Cell{' ', static_cast<std::uint8_t>(fg_),
                                        static_cast<std::uint8_t>(bg_ + (blink_ && ice_ ? 8 : 0))};
      }
      break;
    case 'm': SelectGraphics(); break;
    default: break;  // not an ANSI.SYS sequence: dropped
  }
}

// A parameter not given counts as 0 and resets everything. ANSI numbers red 1 and blue 4, the PC
// palette the other way round, so 31 becomes colour 4.
void AnsiDrawer::SelectGraphics() {
  for (int i = 0; i < std::max(paramCount_, 1); ++i) {
    const int p = Param(i, 0);
    if (p == 0) {
      fg_ = kLightGrey;
      bg_ = kBlack;
      bold_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p >= 30 && p <= 37) {
      fg_ = SwapRedAndBlue(p - 30);
    } else if (p >= 40 && p <= 47) {
      bg_ = SwapRedAndBlue(p - 40);
    }
  }
}

AnsiPage DrawAnsiFile(std::string_view file) {
  const SauceInfo sauce = ReadSauce(file);
  AnsiDrawer drawer(sauce.iceColours);
  drawer.Feed(file.substr(0, sauce.textLength));
  // Returns a copy, so the page outlives the drawer.
  return drawer.Page();
}

}  // namespace quillet
