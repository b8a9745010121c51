// What the two settings editors share: the entry screen, the typed entry of
// one setting, and the key wait of the review screen.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"

namespace quillet {

inline constexpr int kPromptRow = 5;
inline constexpr int kPromptCol = 5;
inline constexpr int kHintRow = 21;
inline constexpr int kHintCol = 5;
// The review lines start here.
inline constexpr int kReviewRow = 4;

// Clears the screen to white on blue, draws the double lines above and below
// the hint row, and leaves the colours at white on blue.
void DrawEntryScreen(Console& console);

// One setting typed at the cursor after `prompt`, no question mark, the
// cursor staying on the row. Prompt and text together fit in `width` cells,
// the run of blanks that clears the entry afterwards. A settings file cannot
// carry a comma, so one typed inside double quotes is dropped.
std::string SettingEntry(Console& console, std::string_view prompt, int width);

// A number typed the same way; an empty line gives 0. A number too large to
// be stored is refused with "Redo from start" like any other bad entry.
float LevelEntry(Console& console, std::string_view prompt, int width);

// A refused entry ("Redo from start") leaves lines below the prompt row on
// the entry screen; blanks them, or draws the entry screen afresh when they
// reached its double lines.
void TidyEntryScreen(Console& console, int promptRow);

}  // namespace quillet
