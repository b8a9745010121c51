/*
 * Paints the blue entry screen and takes typed values on it, held to the row that the editors
 * blank afterwards. Both entry functions build their options from prompt and width, and
 * TidyEntryScreen judges by the cursor row what refused attempts left behind.
 */
#include "setup/entry_screen.h"

#include <cmath>
#include <limits>

#include "common/text/cp437.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr int kLineLength = 71;
constexpr int kUpperLineRow = 20;
constexpr int kLowerLineRow = 22;

LineEntryOptions EntryOptions(std::string_view prompt, int width) {
  LineEntryOptions options;
  options.questionMark = false;
  options.stayOnRow = true;
  const auto room = static_cast<std::size_t>(width);
  // Width 66 less the 12 characters of "First Name: " leaves 54. The sizes are compared first
  // because the unsigned subtraction would wrap for an overlong prompt.
  options.maxLength = prompt.size() < room ? room - prompt.size() : 1;
  return options;
}

}  // namespace

void DrawEntryScreen(Console& console) {
  console.SetColour(kWhite, kBlue);
  console.Clear();
  const std::string line(kLineLength, kDoubleHorizontal);
  console.WriteAt(kUpperLineRow, 5, kYellow, kBlue, line);
  console.WriteAt(kLowerLineRow, 5, kYellow, kBlue, line);
  console.SetColour(kWhite, kBlue);
}

void BeginItemRun(Console& console, int inputWidth) {
  WriteBlanks(console, kPromptRow, kPromptCol, inputWidth);
  console.Locate(kPromptRow, kPromptCol);
}

std::string SettingEntry(Console& console, std::string_view prompt, int width) {
  std::string value = LineEntry(console, prompt, EntryOptions(prompt, width));
  std::erase(value, ',');
  return value;
}

float LevelEntry(Console& console, std::string_view prompt, int width) {
  for (;;) {
    const double value = NumberEntry(console, prompt, EntryOptions(prompt, width));
    // Tested before the cast, since converting a double beyond float range is undefined; a NaN
    // fails the test too.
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
  // With the prompt on row 5 and the cursor on row 8, rows 6 to 8 are blanked.
  for (int row = promptRow + 1; row <= lastRow; ++row) WriteBlanks(console, row, 1, 80);
}

}  // namespace quillet
