/*
 * Picks the character set for the full screen and turns single CP437 bytes into what that set
 * sends. The choice comes from QUILLET_CHARSET or, when that is unset, from the locale; a choice
 * that cannot be made ends in an exception, not in a default. RenderScreen then hands the chosen
 * value to AppendGlyph for each cell it draws, which goes through the look-alike table or the
 * UTF-8 conversion.
 */
#include "common/console/terminal/charset.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>

#include "common/process/environment.h"
#include "common/text/cp437.h"
#include "common/text/text.h"

namespace quillet {

namespace {

// Look-alikes among the bytes 0x20 to 0xFF for the glyphs of 0x00 to 0x1F:
// blank, faces, suits, bullets, note, arrows, triangles.
constexpr std::array<std::uint8_t, 32> kControlLookAlike = {' ',
                                                            'o',
                                                            'O',
                                                            'v',
                                                            0xFE /* ♦ as ■ */,
                                                            '*',
                                                            '*',
                                                            0xF9,
                                                            0xDB,
                                                            'o',
                                                            0xDB,
                                                            'o',
                                                            '+',
                                                            'd',
                                                            'd',
                                                            '*',
                                                            '>',
                                                            '<',
                                                            '|',
                                                            '!',
                                                            0xE3 /* ¶ as π */,
                                                            0xEB /* § as δ */,
                                                            0xFE,
                                                            '|',
                                                            '^',
                                                            'v',
                                                            '>',
                                                            '<',
                                                            0xC0,
                                                            '-',
                                                            '^',
                                                            'v'};

}  // namespace

TerminalCharset ChooseTerminalCharset() {
  // A set value settles it before the locale is looked at, so cp437 works even where the locale
  // cannot be loaded. Upper-casing makes Utf-8 and UTF-8 equal, but utf8 without the hyphen is
  // refused here.
  if (const char* asked = ReadEnvironment("QUILLET_CHARSET"); asked != nullptr) {
    const std::string value = UpperCase(asked);
    if (value == "UTF-8") return TerminalCharset::kUtf8;
    if (value == "CP437") return TerminalCharset::kCp437;
    throw BadCharsetSetting("QUILLET_CHARSET=" + std::string(asked) +
                            " is neither utf-8 nor cp437");
  }
  std::string codeset;
  // nl_langinfo answers for the current locale, so it has to run between the two setlocale calls.
  // Its result is copied into a string because a later setlocale may overwrite it.
  const bool loaded = ::setlocale(LC_CTYPE, "") != nullptr;
  if (loaded) codeset = ::nl_langinfo(CODESET);
  ::setlocale(LC_CTYPE, "C");
  // Thrown only after "C" is back, so a caller that catches this goes on in the same locale as
  // after a success.
  if (!loaded)
    throw NoTerminalCharset(
        "the locale named by LC_ALL, LC_CTYPE or LANG cannot be loaded: set LANG or LC_ALL to "
        "an installed UTF-8 locale (such as C.UTF-8), or QUILLET_CHARSET=utf-8 or cp437");
  const std::string upper = UpperCase(codeset);
  if (upper == "UTF-8" || upper == "UTF8") return TerminalCharset::kUtf8;
  // OpenTerminalConsole turns this type into NotATerminal, while BadCharsetSetting passes through
  // it unchanged.
  throw NoTerminalCharset("the locale's character set is " +
                          (codeset.empty() ? std::string("unknown") : codeset) +
                          ", not UTF-8: set LANG or LC_ALL to a UTF-8 locale (such as C.UTF-8), or "
                          "QUILLET_CHARSET=cp437 for a terminal that shows code page 437");
}

std::uint8_t Cp437ForTerminal(std::uint8_t byte) {
  // The table has 32 entries, so this test also keeps the index in range. Byte 0x1B comes out as
  // '<', so a cell holding it cannot start an escape sequence.
  if (byte < 0x20) return kControlLookAlike[byte];
  // ⌂
  if (byte == 0x7F) return '^';
  return byte;
}

void AppendGlyph(std::string& out, std::uint8_t byte, TerminalCharset charset) {
  if (charset == TerminalCharset::kCp437)
    out += static_cast<char>(Cp437ForTerminal(byte));
  else
    out += Cp437ToUtf8(byte);
}

}  // namespace quillet
