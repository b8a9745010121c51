// What the two settings editors share: the entry screen, the typed entry of
// one setting, the order in which items are asked, and the review loop.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/console/console.h"

namespace quillet {

inline constexpr int kPromptRow = 5;
inline constexpr int kPromptCol = 5;
inline constexpr int kHintRow = 21;
inline constexpr int kHintCol = 5;
inline constexpr int kHintWidth = 70;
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

// How a settings editor ended: saved with "S", or left with "Q" and nothing saved.
enum class EditorEnd { kSaved, kQuit };

// Blanks the prompt row over `inputWidth` cells and puts the cursor at its
// start, as each run of asked items begins.
void BeginItemRun(Console& console, int inputWidth);

// The index of the item a review key changes (items carry their `key`).
template <typename Item, std::size_t N>
std::optional<std::size_t> ItemOfKey(const std::array<Item, N>& items, char key) {
  for (std::size_t i = 0; i < N; ++i)
    if (items[i].key == key) return i;
  return std::nullopt;
}

// What an editor gives the shared loops: its `console`, the width of its
// input row as Editor::kInputWidth, and these, found by the editor's type:
//   std::size_t AskItem(Editor&, std::size_t item)  asks one item, returns
//                                                   the next to ask (the
//                                                   same item: ask it again)
//   void ShowReview(Editor&)                        the review lines and prompt
//   bool Save(Editor&)                              false: not saved, review again

// First-time entry: every item in turn from the first. An item asked again
// starts a new run on a blank prompt row.
template <typename Editor>
void EnterEveryItem(Editor& editor, std::size_t itemCount) {
  std::size_t item = 0;
  while (item < itemCount) {
    BeginItemRun(editor.console, Editor::kInputWidth);
    for (;;) {
      const std::size_t next = AskItem(editor, item);
      const bool again = next <= item;
      item = next;
      if (again || item >= itemCount) break;
    }
  }
}

// The review screen until "S" saves or "Q" leaves. Any other key of `keys` changes the
// item it names, asked once on a fresh entry screen; a key that names no
// item only redraws that screen.
template <typename Editor, typename Item, std::size_t N>
EditorEnd ReviewLoop(Editor& editor, const std::array<Item, N>& items, std::string_view keys) {
  Console& console = editor.console;
  for (;;) {
    ShowReview(editor);
    const char key = WaitForKey(console, keys);
    if (key == 'Q') return EditorEnd::kQuit;
    WriteBlanks(console, kHintRow, kHintCol, kHintWidth);
    if (key == 'S') {
      if (Save(editor)) return EditorEnd::kSaved;
      continue;
    }
    DrawEntryScreen(console);
    BeginItemRun(console, Editor::kInputWidth);
    if (const auto item = ItemOfKey(items, key)) AskItem(editor, *item);
  }
}

}  // namespace quillet
