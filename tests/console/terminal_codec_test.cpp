/*
 * Checks the translation between a terminal's bytes and the PC's characters, keys and colours.
 * Input goes through KeyParser, which is fed bytes, settled and then emptied with Take; output
 * goes through RenderScreen, which compares a Screen with the TerminalImage of what was last sent.
 * Times are passed in as plain numbers, so no test has to sleep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console/screen.h"
#include "common/console/terminal/key_parser.h"
#include "common/console/terminal/render.h"
#include "common/text/cp437.h"
#include "tests/support/scripted_console.h"

namespace quillet {
namespace {

using std::chrono::milliseconds;

TEST(Cp437Test, GlyphsOfControlBytesBoxesAndBlocks) {
  EXPECT_EQ(Cp437ToUtf8(0), " ");
  EXPECT_EQ(Cp437ToUtf8(1), "☺");
  EXPECT_EQ(Cp437ToUtf8(7), "•");
  EXPECT_EQ(Cp437ToUtf8(13), "♪");
  EXPECT_EQ(Cp437ToUtf8(27), "←");
  EXPECT_EQ(Cp437ToUtf8(127), "⌂");
  EXPECT_EQ(Cp437ToUtf8('A'), "A");
  EXPECT_EQ(Cp437ToUtf8(0x82), "é");
  EXPECT_EQ(Cp437ToUtf8(0xB5), "╡");
  EXPECT_EQ(Cp437ToUtf8(0xC6), "╞");
  EXPECT_EQ(Cp437ToUtf8(0xD5), "╒");
  EXPECT_EQ(Cp437ToUtf8(0xDB), "█");
  EXPECT_EQ(Cp437ToUtf8(0xFF), "\u00A0");
}

TEST(Cp437Test, EveryByteComesBackFromItsGlyph) {
  // Byte 0 is left out because it is drawn as a space, and a space comes back as byte 32.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[byte]), byte) << byte;
    // No glyph is a control character the terminal would act on.
    EXPECT_GE(kCp437ToUnicode[byte], U' ') << byte;
    EXPECT_NE(kCp437ToUnicode[byte], U'\x7F') << byte;
  }
  // A character without a CP437 byte gives nullopt, and in a string it is dropped without a
  // substitute.
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(Utf8ToCp437("Café €5 ─"), "Caf\x82 5 \xC4");
}

// One row of the parser table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct ParseCase {
  const char* name;
  std::string bytes;
  KeyScript keys;
};

Key Ext(unsigned char scan) { return Key::Extended(scan); }

// The keys a script stands for, in order.
std::vector<Key> KeysOf(const KeyScript& script) {
  // A step adds its key first, if it has one, then one plain key for each character of its text.
  std::vector<Key> keys;
  for (const KeyStep& step : script) {
    if (step.key) keys.push_back(*step.key);
    for (char ch : step.text) keys.push_back(Key::Plain(ch));
  }
  return keys;
}

class KeyParserTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyParserTable, BytesBecomePcKeys) {
  KeyParser parser;
  parser.Feed(GetParam().bytes, milliseconds(0));
  // One second is well past the wait for the rest of a sequence, so a lone Esc is delivered and a
  // cut-off sequence is dropped before the keys are taken.
  parser.Settle(milliseconds(1000));
  std::vector<Key> keys;
  while (auto key = parser.Take()) keys.push_back(*key);
  EXPECT_EQ(keys, KeysOf(GetParam().keys));
}

// CR and LF each give Enter, and both 0x7F and \b give Backspace. A modifier in an arrow sequence
// is ignored. A broken UTF-8 lead byte is dropped without taking the letter after it, so "\xC3x"
// still gives x.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyParserTable,
    ::testing::Values(
        ParseCase{"ascii", "aZ 1", {"aZ 1"}},
        ParseCase{"enter_backspace_tab", "\r\n\x7F\b\t", {"\r\r\b\b\t"}},
        ParseCase{"ctrl_letters_kept_zero_dropped", std::string("\x01\x00\x1A", 3), {"\x01\x1A"}},
        ParseCase{"utf8", "é░☺", {"\x82\xB0\x01"}},
        ParseCase{"utf8_without_cp437_dropped", "€x😀y", {"xy"}},
        ParseCase{"broken_utf8_dropped", "\xC3x\x94y", {"xy"}},
        ParseCase{"arrows",
                  "\x1B[A\x1B[B\x1B[C\x1B[D",
                  {Ext(kScanUp), Ext(kScanDown), Ext(kScanRight), Ext(kScanLeft)}},
        ParseCase{"application_arrows", "\x1BOA\x1BOD", {Ext(kScanUp), Ext(kScanLeft)}},
        ParseCase{"modified_arrow", "\x1B[1;5C", {Ext(kScanRight)}},
        ParseCase{"home_end",
                  "\x1B[H\x1B[F\x1B[1~\x1B[4~\x1BOH",
                  {Ext(kScanHome), Ext(kScanEnd), Ext(kScanHome), Ext(kScanEnd), Ext(kScanHome)}},
        ParseCase{"editing_keys",
                  "\x1B[2~\x1B[3~\x1B[5~\x1B[6~",
                  {Ext(kScanIns), Ext(kScanDel), Ext(kScanPgUp), Ext(kScanPgDn)}},
        ParseCase{
            "function_keys",
            "\x1BOP\x1BOS\x1B[15~\x1B[21~\x1B[24~\x1B[[A",
            {Ext(kScanF1), Ext(kScanF4), Ext(kScanF5), Ext(kScanF10), Ext(kScanF12), Ext(kScanF1)}},
        ParseCase{"unknown_sequence_dropped", "\x1B[99~\x1B[?1;2cq", {"q"}},
        ParseCase{"lone_esc", "\x1B", {"\x1B"}}, ParseCase{"esc_then_letter", "\x1Bq", {"\x1Bq"}},
        ParseCase{"two_escs", "\x1B\x1B", {"\x1B\x1B"}},
        ParseCase{"cut_off_sequence_dropped", "\x1B[1;", {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(KeyParserTest, LoneEscWaitsBrieflyForTheRestOfASequence) {
  KeyParser parser;
  parser.Feed("\x1B", milliseconds(100));
  parser.Settle(milliseconds(120));
  EXPECT_EQ(parser.Take(), std::nullopt);
  // The Esc came at 100 and is held for 50 ms, so settling at 120 is too early. The second one,
  // fed at 200, is released by settling at exactly 250.
  EXPECT_EQ(parser.Deadline(), milliseconds(150));
  parser.Feed("[A", milliseconds(130));  // the sequence came in two reads
  EXPECT_EQ(parser.Take(), Ext(kScanUp));
  parser.Feed("\x1B", milliseconds(200));
  parser.Settle(milliseconds(250));
  EXPECT_EQ(parser.Take(), kEscKey);
  EXPECT_EQ(parser.Deadline(), std::nullopt);
}

TEST(KeyParserTest, Utf8SplitAcrossReads) {
  KeyParser parser;
  parser.Feed("\xE2\x96", milliseconds(0));
  // Two of the three bytes of █ make no key yet; the parser keeps them for the next Feed.
  EXPECT_EQ(parser.Peek(), nullptr);
  parser.Feed("\x88", milliseconds(1));
  EXPECT_EQ(parser.Take(), Key::Plain('\xDB'));
}

TEST(RenderTest, FirstFrameClearsAndDrawsEveryCell) {
  Screen screen;
  TerminalImage shown;
  const std::string out = RenderScreen(screen, shown);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix:
  // hide the cursor, reset, clear, go home, set white on black.
  EXPECT_EQ(out.rfind("\x1B[?25l\x1B[0m\x1B[2J\x1B[1;1H\x1B[97;40m", 0), 0u);
  EXPECT_TRUE(shown.known);
  EXPECT_EQ(RenderScreen(screen, shown), "");  // nothing changed, nothing sent
}

TEST(RenderTest, OnlyChangedCellsAreSentWithPcColoursAsAnsi) {
  Screen screen;
  TerminalImage shown;
  // The first full frame is thrown away; it only brings `shown` up to date, so that later calls
  // return just the differences.
  RenderScreen(screen, shown);
  screen.Locate(12, 40);
  screen.SetColour(kLightRed, kBlue);  // PC red is ANSI red only after swapping bits
  screen.Write("\xDA\x07");
  screen.SetColour(kBrown, kCyan);
  screen.Write("x");
  // Neighbouring cells need one move and a new colour sequence only where the colour changes. The
  // last move puts the terminal's cursor at the Screen's own, column 43 after three characters.
  EXPECT_EQ(RenderScreen(screen, shown), "\x1B[12;40H\x1B[91;44m┌•\x1B[33;46mx\x1B[12;43H");
  screen.Locate(1, 1);
  EXPECT_EQ(RenderScreen(screen, shown), "\x1B[1;1H");
  screen.ShowCursor(true);
  EXPECT_EQ(RenderScreen(screen, shown), "\x1B[?25h");
}

TEST(RenderTest, ColourSequencesForAllSixteen) {
  const char* expected[] = {"30", "34", "32", "36", "31", "35", "33", "37",
                            "90", "94", "92", "96", "91", "95", "93", "97"};
  for (int fg = 0; fg < 16; ++fg) {
    // The background reuses the second digit of the matching dark foreground: for 12 the
    // foreground is 91, and 12 & 7 is 4, whose "31" gives 41. The mask keeps backgrounds within 0
    // to 7.
    EXPECT_EQ(ColourSequence(fg, fg & 7),
              std::string("\x1B[") + expected[fg] + ";4" + expected[fg & 7][1] + "m");
  }
}

}  // namespace
}  // namespace quillet
