#include "setup/entry_screen.h"

#include <cmath>
#include <limits>

namespace quillet {

namespace {

constexpr char kDoubleLine = '\xCD';
constexpr int kLineLength = 71;
constexpr int kUpperLineRow = 20;
constexpr int kLowerLineRow = 22;

LineEntryOptions EntryOptions(std::string_view prompt, int width) {
  LineEntryOptions options;
  options.questionMark = false;
  options.stayOnRow = true;
  const auto room = static_cast<std::size_t>(width);
  options.maxLength = prompt.size() < room ? room - prompt.size() : 1;
  return options;
}

}  // namespace

void DrawEntryScreen(Console& console) {
  console.SetColour(kWhite, kBlue);
  console.Clear();
  const std::string line(kLineLength, kDoubleLine);
  console.WriteAt(kUpperLineRow, 5, kYellow, kBlue, line);
  console.WriteAt(kLowerLineRow, 5, kYellow, kBlue, line);
  console.SetColour(kWhite, kBlue);
}

void WriteBlanks(Console& console, int row, int col, int count) {
  console.Locate(row, col);
  console.Write(std::string(static_cast<std::size_t>(count), ' '));
}

std::string SettingEntry(Console& console, std::string_view prompt, int width) {
  std::string value = LineEntry(console, prompt, EntryOptions(prompt, width));
  std::erase(value, ',');
  return value;
}

float LevelEntry(Console& console, std::string_view prompt, int width) {
  for (;;) {
    const double value = NumberEntry(console, prompt, EntryOptions(prompt, width));
    if (std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())) {
      return static_cast<float>(value);
    }
    console.EndLine();
    console.Write("Redo from start");
    console.EndLine();
  }
}

void TidyEntryScreen(Console& console, int promptRow) {
  const int lastRow = console.screen().CursorRow();
  if (lastRow <= promptRow) return;
  if (lastRow >= kUpperLineRow) {
    DrawEntryScreen(console);
    return;
  }
  for (int row = promptRow + 1; row <= lastRow; ++row) WriteBlanks(console, row, 1, 80);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

}  // namespace quillet
