/*
 * Checks the text helpers on single bytes in CP437, a DOS character set: case, trimming, padding,
 * splitting into lines, and the way to UTF-8 and back. The tests call them on fixed inputs and
 * share no state, so each table row stands alone.
 */
#include "common/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/cp437.h"

namespace quillet {
namespace {

// 0x82, 0x87 and 0x94 are accented letters in CP437 and stay as they are.
TEST(TextTest, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(UpperCase("sysop Az-09 \x82\x87\x94 {|}"), "SYSOP AZ-09 \x82\x87\x94 {|}");
}

// A blank is the space alone; a tab stays.
TEST(TextTest, TrimmingTakesBlanksOnlyFromTheNamedEnds) {
  struct Case {
    std::string text, both, leading, trailing;
  } cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimBlanks(c.text), c.both) << '"' << c.text << '"';
    EXPECT_EQ(TrimLeadingBlanks(c.text), c.leading) << '"' << c.text << '"';
    EXPECT_EQ(TrimTrailingBlanks(c.text), c.trailing) << '"' << c.text << '"';
  }
}

TEST(TextTest, PaddingKeepsALongTextWholeFittingCutsIt) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
  EXPECT_EQ(FitWidth("ab", 4), "ab  ");
  EXPECT_EQ(FitWidth("abcdef", 4), "abcd");
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(Repeated('\xC4', 2), "\xC4\xC4");
}

// Only CR followed by LF is one line end. In the other order each counts by itself, so LF CR
// between a and b leaves an empty line in the middle.
TEST(TextTest, DosLinesEndAtAnyLineEndAndTheFileAtCtrlZ) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\nlast", {"a", "last"}},
      {"a\r\n\x1A"
       "after\r\n",
       {"a"}},
      {"\x1A"
       "a\r\n",
       {}},
      {"  indented\ttab \r\n", {"  indented\ttab "}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitDosLines(c.bytes), c.lines);
}

// Incomplete means that the bytes so far are good and more could finish the character; 0xE2 0x41
// is invalid at once, since 0x41 cannot continue it. Both give length 0, so a caller cannot step
// ahead by length alone.
TEST(Utf8Test, DecodingTellsACharacterFromAPartAndFromJunk) {
  using Status = Utf8Char::Status;
  struct Case {
    std::string bytes;
    Status status;
    char32_t code;
    std::size_t length;
  } cases[] = {
      {"A", Status::kComplete, U'A', 1},
      {"\xC3\xA9x", Status::kComplete, U'é', 2},
      {"\xE2\x94\x80", Status::kComplete, U'─', 3},
      {"\xF0\x9F\x98\x80", Status::kComplete, U'😀', 4},
      {"\xE2\x94", Status::kIncomplete, 0, 0},
      {"\xE2\x41\x80", Status::kInvalid, 0, 0},
      {"\x80", Status::kInvalid, 0, 0},
      {"\xFF", Status::kInvalid, 0, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.status, c.status) << c.bytes;
    EXPECT_EQ(got.code, c.code) << c.bytes;
    EXPECT_EQ(got.length, c.length) << c.bytes;
  }
}

TEST(Utf8Test, Cp437TextShowsEveryByteAsItsGlyph) {
  // 0x01 and 0x7F become the glyphs DOS shows for them, not control characters.
  EXPECT_EQ(Cp437TextToUtf8("A\x01\xC4\x7F"), "A☺─⌂");
  EXPECT_EQ(Utf8ToCp437(Cp437TextToUtf8("\xDA\xC4\xBF \x82")), "\xDA\xC4\xBF \x82");
}

}  // namespace
}  // namespace quillet
