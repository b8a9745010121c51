// The text console the programs draw on and read keys from, and the screen
// idioms built on it: HotKeyLabel, KeyPrompt, LineEntry, TimedPause.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/console/key.h"
#include "common/console/screen.h"

namespace quillet {

class Console {
 public:
  virtual ~Console() = default;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Shorthands on the screen.
  void Clear() { screen_.Clear(); }
  void SetColour(int fg, int bg) { screen_.SetColour(fg, bg); }
  void Locate(int row, int col) { screen_.Locate(row, col); }
  void Write(std::string_view cp437) { screen_.Write(cp437); }
  void EndLine() { screen_.EndLine(); }
  // Locate, set the colours and write.
  void WriteAt(int row, int col, int fg, int bg, std::string_view cp437);

  // Waits up to `wait` for a key and takes it; nothing when none came. The
  // screen is shown as it stands before waiting.
  virtual std::optional<Key> ReadKey(std::chrono::milliseconds wait) = 0;
  // Waits up to `wait` for a key without taking it; true when one is waiting.
  virtual bool KeyWaiting(std::chrono::milliseconds wait) = 0;
  // Shows the screen as it stands.
  virtual void Refresh() = 0;

 protected:
  Screen screen_;
};

// An option line: pieces[0] in 15/0, pieces[1] (a key) in 14/0, pieces[2] in
// 15/0 and so on, written at the cursor.
void HotKeyLabel(Console& console, std::initializer_list<std::string_view> pieces);

// `count` blanks from row, col in the colours that stand, so a later entry on
// the row takes them on.
void WriteBlanks(Console& console, int row, int col, int count);

enum class KeyKind { kDigit, kLetter };

// The spinning one-key prompt at row, col. `accepted` lists the accepted keys,
// one character each ("12345" for a menu, "BNPQ " for letters). Returns the
// accepted key (a digit, or a letter folded to upper case). Keys not accepted
// are read and dropped. Polls at a steady rate, blocking in between. As on
// the PC, the spinner's colours stay set and the cursor stays after its cell.
char KeyPrompt(Console& console, int row, int col, std::string_view accepted, KeyKind kind);

// The passes of a KeyPrompt, about 20 a second.
inline constexpr std::chrono::milliseconds kKeyPromptPass{50};

struct KeyPromptOptions {
  bool spinner = true;  // false: wait for an accepted key without drawing anything
  int spinnerBackground = kBlack;
  // Runs on every pass before the spinner is drawn (screens that redraw a
  // line while they wait); may be empty.
  std::function<void(Console&)> eachPass;
};
char KeyPrompt(Console& console, int row, int col, std::string_view accepted, KeyKind kind,
               const KeyPromptOptions& options);
// A letter key wait without a spinner: the first key that, folded to upper
// case, is one of `accepted`.
char WaitForKey(Console& console, std::string_view accepted);

struct LineEntryOptions {
  bool questionMark = true;     // "? " after the prompt
  bool stayOnRow = false;       // Enter does not end the line
  bool number = false;          // the item must be a number
  std::size_t maxLength = 255;  // typing stops at this many characters
};

// One typed line at the cursor, in the current colours, reduced to one item
// (blanks dropped at both ends; a quoted item up to the next quote; an
// unquoted one refused with "Redo from start" when it holds a comma).
std::string LineEntry(Console& console, std::string_view prompt,
                      const LineEntryOptions& options = {});
// A LineEntry that must hold a number; an empty entry gives 0.
double NumberEntry(Console& console, std::string_view prompt, LineEntryOptions options = {});

// Waits `seconds` or until a key is pressed; the key is not taken.
void TimedPause(Console& console, int seconds);

}  // namespace quillet
