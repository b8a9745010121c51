// One key as the PC keyboard gives it: a plain key (one CP437 character) or
// an extended key (a function, cursor or editing key, which the keyboard read
// gives as a zero byte followed by the key's scan code).
#pragma once

#include <string>

namespace quillet {

// Extended-key scan codes.
enum ScanCode : unsigned char {
  kScanF1 = 59,
  kScanF2 = 60,
  kScanF3 = 61,
  kScanF4 = 62,
  kScanF5 = 63,
  kScanF6 = 64,
  kScanF7 = 65,
  kScanF8 = 66,
  kScanF9 = 67,
  kScanF10 = 68,
  kScanF11 = 133,
  kScanF12 = 134,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
};

class Key {
 public:
  static constexpr Key Plain(char ch) { return Key(false, static_cast<unsigned char>(ch)); }
  static constexpr Key Extended(unsigned char scanCode) { return Key(true, scanCode); }

  constexpr bool IsExtended() const { return extended_; }
  // The character of a plain key; a zero byte for an extended key, as the
  // keyboard read starts one.
  constexpr char Char() const { return extended_ ? '\0' : static_cast<char>(code_); }
  // The scan code of an extended key; 0 for a plain key.
  constexpr unsigned char Scan() const { return extended_ ? code_ : 0; }
  // The key as the keyboard read gives it: one byte, or a zero byte and the
  // scan code.
  std::string Bytes() const {
    return extended_ ? std::string{'\0', static_cast<char>(code_)} : std::string(1, Char());
  }

  friend constexpr bool operator==(const Key&, const Key&) = default;

 private:
  constexpr Key(bool extended, unsigned char code) : extended_(extended), code_(code) {}

  bool extended_;
  unsigned char code_;
};

// The plain keys the programs act on by name.
inline constexpr Key kEnterKey = Key::Plain('\r');
inline constexpr Key kEscKey = Key::Plain('\x1B');
inline constexpr Key kTabKey = Key::Plain('\t');
inline constexpr Key kBackspaceKey = Key::Plain('\b');

}  // namespace quillet
