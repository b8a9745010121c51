// Small helpers on CP437 byte strings, each with one home: case, blanks,
// widths and the lines of a DOS text file. A byte is a character here; only
// the ASCII letters and the blank (0x20) have a meaning of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Only the letters a to z change; the CP437 letters above 127 stay as they are.
constexpr char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCase(std::string_view text);

// Bytes 0 to 31 and 127: in a file that a terminal or a printer reads they
// act (an escape sequence, Ctrl-Z ending the file for DOS, a line end
// splitting a row) instead of showing.
constexpr bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}
// A caller's text (from the user file or a batch record) as it may stand in a
// bulletin: every control byte a blank, each in its place. Bytes 128 to 255
// stay: they are CP437 letters and lines.
std::string BlankControlBytes(std::string_view text);

// Blanks only: a tab or any other byte is text.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);

// `count` copies of `c`; Blanks(n) is n blanks.
std::string Repeated(char c, std::size_t count);
std::string Blanks(std::size_t count);

// The text with blanks added on the right up to `width`; a longer text stays whole.
std::string PadRight(std::string_view text, std::size_t width);
// The text cut or padded with blanks on the right to exactly `width`.
std::string FitWidth(std::string_view text, std::size_t width);

// A DOS text file ends at its first Ctrl-Z: nothing after it is data.
std::string_view DosTextBody(std::string_view bytes);
// CR LF, a lone CR and a lone LF all end a line: the length of the line end
// at `pos`, or 0 when none starts there.
std::size_t LineEndLength(std::string_view bytes, std::size_t pos);
// The lines of a DOS text file, without their line ends; a last line needs none.
std::vector<std::string> SplitDosLines(std::string_view bytes);

}  // namespace quillet
