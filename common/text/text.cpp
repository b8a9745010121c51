/*
 * Trims, pads, cuts and splits byte strings. The trims and DosTextBody return views into the
 * caller's bytes, which must outlive them; the other string helpers return copies. SplitDosLines
 * first cuts the text with DosTextBody, then finds each line end through LineEndLength.
 */
#include "common/text/text.h"

namespace quillet {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCase(c);
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // An empty or all-blank text needs its own case: substr(npos) would throw.
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

std::string Blanks(std::size_t count) { return Repeated(' ', count); }

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string FitWidth(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string_view DosTextBody(std::string_view bytes) {
  constexpr char kCtrlZ = 26;
  // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
  return bytes.substr(0, bytes.find(kCtrlZ));
}

std::size_t LineEndLength(std::string_view bytes, std::size_t pos) {
  if (pos >= bytes.size()) return 0;
  if (bytes[pos] == '\r') return (pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
  if (bytes[pos] == '\n') return 1;
  return 0;
}

std::vector<std::string> SplitDosLines(std::string_view bytes) {
  bytes = DosTextBody(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && LineEndLength(bytes, end) == 0) ++end;
    lines.emplace_back(bytes.substr(start, end - start));
    // A CR LF is stepped over as one end, so "a\r\n\nb" gives "a", "" and "b". After an unended
    // last line the step is 0 and start reaches the size, which ends the loop.
    start = end + LineEndLength(bytes, end);
  }
  return lines;
}

std::string BlankControlBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControlByte(c)) c = ' ';
  return out;
}

}  // namespace quillet
