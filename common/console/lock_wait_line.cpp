/*
 * Builds the three callbacks of a lock wait: one draws the waiting line, one puts the row back,
 * one polls for Esc. The first two share a heap-held snapshot, so drawing must come before
 * restoring, and the console, held by reference, must outlive them all.
 */
#include "common/console/lock_wait_line.h"

#include <array>
#include <memory>
#include <string>

namespace quillet {

namespace {

constexpr int kRow = Screen::kRows;

struct SavedRow {
  std::array<Cell, Screen::kCols> cells;
  int row, col, fg, bg;
};

std::string WaitText(std::string_view holder) {
  std::string text = "Waiting for " +
                     (holder.empty() ? std::string("another process") : std::string(holder)) +
                     "... (Esc gives up)";
  // Pads or cuts to exactly one row: with no holder the text is 45 characters, so 35 blanks cover
  // the old cells.
  text.resize(Screen::kCols, ' ');
  return text;
}

}  // namespace

WorkLockWaitNotice BottomRowWaitNotice(Console& console) {
  auto saved = std::make_shared<SavedRow>();
  return {[&console, saved](std::string_view holder) {
            Screen& screen = console.screen();
            for (int c = 1; c <= Screen::kCols; ++c) saved->cells[c - 1] = screen.At(kRow, c);
            *saved = {saved->cells, screen.CursorRow(), screen.CursorCol(), screen.Foreground(),
                      screen.Background()};
            // Moves the cursor and changes the colours, hence the snapshot first.
            console.WriteAt(kRow, 1, kYellow, kBlack, WaitText(holder));
            console.Refresh();
          },
          [&console, saved] {
            for (int c = 1; c <= Screen::kCols; ++c) {
              const Cell& cell = saved->cells[c - 1];
              console.WriteAt(kRow, c, cell.fg, cell.bg,
                              std::string(1, static_cast<char>(cell.ch)));
            }
            console.SetColour(saved->fg, saved->bg);
            console.Locate(saved->row, saved->col);
            console.Refresh();
          },
          // Keys other than Esc mean nothing while the wait lasts.
          [&console](std::chrono::milliseconds wait) {
            const std::optional<Key> key = console.ReadKey(wait);
            // No key within `wait` compares unequal, giving false.
            return key == kEscKey;
          }};
}

}  // namespace quillet
