/*
 * Converts between CP437 bytes and UTF-8. Going out, a byte indexes kCp437ToUnicode and AppendUtf8
 * encodes the character; coming in, DecodeUtf8 reads one character and UnicodeToCp437 looks up its
 * byte in kReverse. Byte 0 does not survive the round trip: it goes out as a blank and comes back
 * as 32.
 */
#include "common/text/cp437.h"

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

// The table turned round and sorted by character, built once at compile time.
constexpr auto kReverse = [] {
  // Byte 0 is left out, hence 255 entries: it shares U+0020 with byte 32, and a character must
  // lead back to one byte.
  std::array<std::pair<char32_t, std::uint8_t>, 255> reverse{};
  for (int byte = 1; byte < 256; ++byte) {
    reverse[byte - 1] = {kCp437ToUnicode[byte], static_cast<std::uint8_t>(byte)};
  }
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}();

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29 into the
    // next.
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::uint8_t byte) {
  std::string out;
  AppendUtf8(out, kCp437ToUnicode[byte]);
  return out;
}

std::string Cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    // Where char is signed, bytes from 128 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c >= ' ' && c < 127)
      out += c;
    else
      AppendUtf8(out, kCp437ToUnicode[static_cast<std::uint8_t>(c)]);
  }
  return out;
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<std::uint8_t>(code);
  // Pairs compare by character first, so a key with byte 0 lands on the entry for that character
  // if there is one.
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(),
                                   std::pair<char32_t, std::uint8_t>{code, 0});
  if (it == kReverse.end() || it->first != code) return std::nullopt;
  return it->second;
}

Utf8Char DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {Utf8Char::Status::kComplete, lead, 1};
  const std::size_t length = (lead >> 5) == 6    ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
  if (length == 0) return {};  // not the start of a character
  // Keeps the payload bits of the lead byte: for C3 the mask is 0x1F and leaves 3, and A9 then
  // makes it 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return {Utf8Char::Status::kIncomplete, 0, 0};
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  return {Utf8Char::Status::kComplete, code, length};
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Char c = DecodeUtf8(utf8.substr(i));
    if (c.status != Utf8Char::Status::kComplete) {
      // The length is 0 here, so stepping by it would loop forever; one byte is dropped and
      // decoding resumes at the next.
      ++i;
      continue;
    }
    // Control characters such as CR and LF pass through as themselves, since UnicodeToCp437 has no
    // byte for them.
    if (c.code < 0x20 && c.length == 1) {
      out.push_back(static_cast<char>(c.code));
    } else if (const auto byte = UnicodeToCp437(c.code)) {
      out.push_back(static_cast<char>(*byte));
    }
    i += c.length;
  }
  return out;
}

}  // namespace quillet
