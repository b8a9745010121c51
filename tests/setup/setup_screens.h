// Helpers for the setup screen tests: keys typed in stages with the screen
// kept between them, and cell checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/console/screen.h"
#include "tests/support/scripted_console.h"

namespace quillet::testing {

// Types the first stage at once; each time the keys run out, the screen is
// kept and the next stage is typed. Each stage ends with one poll that finds
// no key, so a loop that draws after every read has drawn once more. After the last stage the
// console runs out of keys (ScriptedConsole throws), so a test never hangs.
class Stages {
 public:
  Stages(ScriptedConsole& console, std::vector<std::string> stages) : stages_(std::move(stages)) {
    if (!stages_.empty()) TypeStage(console, 0);
    console.onEmpty = [this](ScriptedConsole& c) {
      shown_.push_back(c.screen());
      if (next_ < stages_.size()) TypeStage(c, next_++);
    };
  }
  // The screen as it stood when stage i had been used up.
  const Screen& Shown(std::size_t i) const { return shown_.at(i); }
  std::size_t Count() const { return shown_.size(); }

 private:
  void TypeStage(ScriptedConsole& console, std::size_t i) {
    console.Type(stages_[i]);
    console.Idle(1);
  }
  std::vector<std::string> stages_;
  std::size_t next_ = 1;
  std::vector<Screen> shown_;
};

// The text stands at row, col in fg/bg.
inline ::testing::AssertionResult ShowsAt(const Screen& screen, int row, int col,
                                          std::string_view text, int fg, int bg) {
  const std::string shown = screen.TextAt(row, col, static_cast<int>(text.size()));
  if (shown != text) {
    return ::testing::AssertionFailure() << "row " << row << " col " << col << ": \"" << shown
                                         << "\" instead of \"" << text << "\"";
  }
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const Cell& cell = screen.At(row, col + i);
    if (cell.fg != fg || cell.bg != bg) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << col + i << ": colour " << int(cell.fg) << "/"
             << int(cell.bg) << " instead of " << fg << "/" << bg;
    }
  }
  return ::testing::AssertionSuccess();
}

// The whole row from col on is blank.
inline ::testing::AssertionResult BlankFrom(const Screen& screen, int row, int col) {
  const std::string rest = screen.TextAt(row, col, Screen::kCols - col + 1);
  if (rest.find_first_not_of(' ') == std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " holds \"" << rest << "\"";
}

// Row text without the trailing blanks.
inline std::string RowShown(const Screen& screen, int row) {
  std::string text = screen.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace quillet::testing
