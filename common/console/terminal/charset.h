// The character set a terminal is sent: UTF-8 where the locale says so, or
// what QUILLET_CHARSET asks for.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet {

enum class TerminalCharset {
  kUtf8,
  // The bytes as they are, for terminals that show code page 437; the
  // control bytes go as printable look-alikes.
  kCp437,
};

// QUILLET_CHARSET holds something other than utf-8 or cp437 (any letter
// case). what() is the message after "program: ".
class BadCharsetSetting : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The locale's character set is not UTF-8 and QUILLET_CHARSET is unset.
// what() is the message after "program: ".
class NoTerminalCharset : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// QUILLET_CHARSET when set; otherwise UTF-8 when the locale's character set
// (LC_ALL, LC_CTYPE, LANG) is, read with the "C" locale put back after, so
// upper-casing and numbers never follow the locale.
TerminalCharset ChooseTerminalCharset();

// The byte sent for one CP437 byte in kCp437: itself from 0x20 up, except
// 0x7F; a printable byte of like shape for 0x00 to 0x1F and 0x7F.
std::uint8_t Cp437ForTerminal(std::uint8_t byte);

// One CP437 byte appended in `charset`.
void AppendGlyph(std::string& out, std::uint8_t byte, TerminalCharset charset);

}  // namespace quillet
