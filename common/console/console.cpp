#include "common/console/console.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "common/text/text.h"

namespace quillet {

namespace {

constexpr std::string_view kRedo = "Redo from start";
// A typed entry or key wait with nothing to animate blocks this long per read.
constexpr std::chrono::milliseconds kIdleRead{1000};
// A timed pause looks for a key in steps of this length.
constexpr std::chrono::milliseconds kPauseStep{250};

char SpinnerChar(int frame) {
  static constexpr char kFrames[] = {'|', '|', '/', '/', '-', '-', '\\', '\\'};
  return kFrames[frame - 1];
}

// The key as the prompt takes it, or nothing when it is not accepted.
std::optional<char> JudgeKey(const std::optional<Key>& key, std::string_view accepted,
                             KeyKind kind) {
  // No key at all is never a choice, even where 0 would be an accepted value.
  if (!key) return std::nullopt;
  if (kind == KeyKind::kDigit) {
    // A key counts by the number it spells: anything but a digit counts 0.
    const bool digit = !key->IsExtended() && key->Char() >= '0' && key->Char() <= '9';
    const char value = digit ? key->Char() : '0';
    if (accepted.find(value) != std::string_view::npos) return value;
    return std::nullopt;
  }
  if (key->IsExtended()) return std::nullopt;
  const char folded = UpperCase(key->Char());
  if (accepted.find(folded) != std::string_view::npos) return folded;
  return std::nullopt;
}

// Removes the last echoed character: the cell before the cursor, or the
// cell at the cursor when column 80 has just been filled.
void EraseBack(Screen& screen) {
  int row = screen.CursorRow();
  int col = screen.CursorCol();
  if (!screen.WrapPending()) {
    if (col > 1) {
      --col;
    } else if (row > 1) {
      --row;
      col = Screen::kCols;
    } else {
      return;
    }
  }
  screen.Locate(row, col);
  screen.Write(" ");
  screen.Locate(row, col);
}

std::string TypeLine(Console& console, std::size_t maxLength) {
  std::string typed;
  for (;;) {
    const std::optional<Key> key = console.ReadKey(kIdleRead);
    if (!key || key->IsExtended()) continue;
    if (key == kEnterKey) return typed;
    if (key == kBackspaceKey) {
      if (!typed.empty()) {
        typed.pop_back();
        EraseBack(console.screen());
      }
      continue;
    }
    const char ch = key->Char();
    if (static_cast<unsigned char>(ch) < ' ' || typed.size() >= maxLength) continue;
    typed.push_back(ch);
    console.Write(std::string_view(&ch, 1));
  }
}

// A number as the line input takes it: sign, digits with one optional point,
// an optional exponent (E or D); nothing else.
bool IsNumberText(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

double NumberValue(std::string_view text) {
  std::string copy(text);
  for (char& ch : copy) {
    if (ch == 'D' || ch == 'd') ch = 'E';
  }
  return std::strtod(copy.c_str(), nullptr);
}

// The one item of a typed line, or nothing when the line must be typed again.
std::optional<std::string> ReduceToItem(std::string_view typed, bool number) {
  const std::string_view line = TrimBlanks(typed);
  if (!line.empty() && line.front() == '"') {
    if (number) return std::nullopt;
    const std::string_view rest = line.substr(1);
    const auto close = rest.find('"');
    if (close == std::string_view::npos) return std::string(rest);
    // Only blanks may follow the closing quote; a comma starts a second item.
    if (!TrimBlanks(rest.substr(close + 1)).empty()) return std::nullopt;
    return std::string(rest.substr(0, close));
  }
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  if (number) {
    if (line.empty()) return std::string("0");
    if (!IsNumberText(line) || !std::isfinite(NumberValue(line))) return std::nullopt;
  }
  return std::string(line);
}

}  // namespace

void Console::WriteAt(int row, int col, int fg, int bg, std::string_view cp437) {
  screen_.Locate(row, col);
  screen_.SetColour(fg, bg);
  screen_.Write(cp437);
}

void WriteBlanks(Console& console, int row, int col, int count) {
  console.Locate(row, col);
  console.Write(Blanks(static_cast<std::size_t>(count)));
}

void HotKeyLabel(Console& console, std::initializer_list<std::string_view> pieces) {
  bool key = false;
  for (std::string_view piece : pieces) {
    console.SetColour(key ? kYellow : kWhite, kBlack);
    console.Write(piece);
    key = !key;
  }
}

char KeyPrompt(Console& console, int row, int col, std::string_view accepted, KeyKind kind) {
  return KeyPrompt(console, row, col, accepted, kind, KeyPromptOptions{});
}

char KeyPrompt(Console& console, int row, int col, std::string_view accepted, KeyKind kind,
               const KeyPromptOptions& options) {
  Screen& screen = console.screen();
  const bool cursorWasVisible = screen.CursorVisible();
  screen.ShowCursor(false);
  const bool animated = options.spinner || options.eachPass;
  int frame = 1;
  int colour = 1;
  bool firstPass = true;
  for (;;) {
    // The first look at the keyboard does not wait; later ones wait out the
    // pass, so a waiting prompt sleeps instead of spinning the processor.
    const auto wait =
        firstPass ? std::chrono::milliseconds{0} : (animated ? kKeyPromptPass : kIdleRead);
    firstPass = false;
    const std::optional<Key> key = console.ReadKey(wait);
    if (options.eachPass) options.eachPass(console);
    if (options.spinner) {
      if (++colour == 16) colour = 1;
      const char spin[1] = {SpinnerChar(frame)};
      console.WriteAt(row, col, colour, options.spinnerBackground, std::string_view(spin, 1));
      if (++frame == 9) frame = 1;
    }
    if (const auto taken = JudgeKey(key, accepted, kind)) {
      screen.ShowCursor(cursorWasVisible);
      return *taken;
    }
  }
}

char WaitForKey(Console& console, std::string_view accepted) {
  KeyPromptOptions options;
  options.spinner = false;
  return KeyPrompt(console, 0, 0, accepted, KeyKind::kLetter, options);
}

std::string LineEntry(Console& console, std::string_view prompt, const LineEntryOptions& options) {
  Screen& screen = console.screen();
  const bool cursorWasVisible = screen.CursorVisible();
  for (;;) {
    console.Write(prompt);
    if (options.questionMark) console.Write("? ");
    screen.ShowCursor(true);
    const std::string typed = TypeLine(console, options.maxLength);
    screen.ShowCursor(cursorWasVisible);
    if (!options.stayOnRow) console.EndLine();
    if (auto item = ReduceToItem(typed, options.number)) return *item;
    if (options.stayOnRow) console.EndLine();
    console.Write(kRedo);
    console.EndLine();
  }
}

double NumberEntry(Console& console, std::string_view prompt, LineEntryOptions options) {
  options.number = true;
  return NumberValue(LineEntry(console, prompt, options));
}

void TimedPause(Console& console, int seconds) {
  std::chrono::milliseconds remaining{static_cast<std::int64_t>(seconds) * 1000};
  while (remaining.count() > 0) {
    const auto step = std::min(remaining, kPauseStep);
    if (console.KeyWaiting(step)) return;
    remaining -= step;
  }
}

}  // namespace quillet
