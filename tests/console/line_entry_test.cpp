/*
 * Runs the line and number prompts against a scripted keyboard and an in-memory screen. The tests
 * queue the keystrokes before calling LineEntry or NumberEntry, then compare the returned value
 * with what the call left on the screen. Two tables drive the parameterized tests, where refusals
 * are counted from the messages still on the screen. The remaining tests each fix one matter of
 * layout, cursor, editing or options. A script has to hold an Enter for each attempt, since a
 * refused line makes the prompt ask again.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/console/console.h"
#include "tests/support/scripted_console.h"

namespace quillet {
namespace {

struct EntryCase {
  const char* name;
  const char* typed;  // every attempt, each ended by "\r"
  const char* expected;
  // How many attempts are refused before one is taken, so typed holds redos + 1 lines.
  int redos;
};

class LineEntryItems : public ::testing::TestWithParam<EntryCase> {};

// Refusals are counted from the screen because the entry functions return only the accepted value.
// A message counts only if it starts at column 1 and has not scrolled away, so scripts must stay
// short enough to fit the screen.
int CountRedos(const Screen& screen) {
  int redos = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    // rfind with position 0 can match only at the start of the row, which makes it a prefix test.
    if (screen.RowText(row).rfind("Redo from start", 0) == 0) ++redos;
  }
  return redos;
}

TEST_P(LineEntryItems, ReducesTheLineToOneItem) {
  const EntryCase& c = GetParam();
  ScriptedConsole console;
  console.Type(c.typed);
  EXPECT_EQ(LineEntry(console, "Item"), c.expected);
  EXPECT_EQ(CountRedos(console.screen()), c.redos);
  // A line accepted too early would leave the later attempts in the queue.
  EXPECT_EQ(console.PendingKeys(), 0u);
}

// In the backspace case, abc loses c and b, then x makes ax. The control-key literal is split
// before its c because \x01c would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEntryItems,
    ::testing::Values(EntryCase{"blanks_dropped", "   word  \r", "word", 0},
                      EntryCase{"inner_blanks_kept", "two  words\r", "two  words", 0},
                      EntryCase{"empty", "\r", "", 0}, EntryCase{"only_blanks", "    \r", "", 0},
                      EntryCase{"comma_refused", "two,words\rthird\r", "third", 1},
                      EntryCase{"trailing_comma_refused", "word,\rword\r", "word", 1},
                      EntryCase{"quoted_keeps_blanks", "\"  a b  \"\r", "  a b  ", 0},
                      EntryCase{"quoted_may_hold_comma", "  \"Smith, J\"  \r", "Smith, J", 0},
                      EntryCase{"unclosed_quote_runs_to_end", "\"open text\r", "open text", 0},
                      EntryCase{"comma_after_quote_refused", "\"a\",b\r\"a\"\r", "a", 1},
                      EntryCase{"text_after_quote_refused", "\"a\"b\rok\r", "ok", 1},
                      EntryCase{"quote_inside_kept", "O\"Neil\r", "O\"Neil", 0},
                      EntryCase{"backspace", "abc\b\bx\r", "ax", 0},
                      EntryCase{"backspace_on_empty", "\b\bab\r", "ab", 0},
                      EntryCase{"control_keys_ignored",
                                "a\tb\x1B\x01"
                                "c\r",
                                "abc", 0},
                      EntryCase{"cp437_kept", "Jos\x82\r", "Jos\x82", 0},
                      EntryCase{"two_refusals", "a,b\rc,d\re\r", "e", 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LineEntryTest, ExtendedKeysAreIgnored) {
  ScriptedConsole console;
  // Neither Left nor Del edits the line, and the two empty polls do not end it: the letters on
  // both sides join into abc.
  console.Queue({"ab", Key::Extended(kScanLeft), Key::Extended(kScanDel), kNoKey, kNoKey, "c\r"});
  EXPECT_EQ(LineEntry(console, ""), "abc");
}

TEST(LineEntryTest, PromptEchoAndLineEndInTheCurrentColours) {
  ScriptedConsole console;
  console.SetColour(kYellow, kBlue);
  console.Locate(5, 3);
  console.Type(" Bob \r");
  EXPECT_EQ(LineEntry(console, "Name"), "Bob");
  const Screen& s = console.screen();
  // The echo keeps the typed blanks although the result drops them. The prompt with its question
  // mark and blank fills columns 3 to 8, the typed blank is at 9, and B lands at 10.
  EXPECT_EQ(s.TextAt(5, 1, 14), "  Name?  Bob  ");
  EXPECT_EQ(s.At(5, 3), (Cell{'N', kYellow, kBlue}));
  EXPECT_EQ(s.At(5, 10), (Cell{'B', kYellow, kBlue}));
  EXPECT_EQ(s.CursorRow(), 6);
  EXPECT_EQ(s.CursorCol(), 1);
}

TEST(LineEntryTest, RedoOnALineOfItsOwnAndTheAskAgainBelow) {
  ScriptedConsole console;
  console.Locate(10, 5);
  console.Type("a,b\rok\r");
  EXPECT_EQ(LineEntry(console, "Which"), "ok");
  const Screen& s = console.screen();
  EXPECT_EQ(s.TextAt(10, 5, 10), "Which? a,b");
  EXPECT_EQ(s.TextAt(11, 1, 16), "Redo from start ");
  // The second prompt starts at column 1, not at the column 5 where the first one began.
  EXPECT_EQ(s.TextAt(12, 1, 9), "Which? ok");
  EXPECT_EQ(s.CursorRow(), 13);
}

// The setup editors: no "? ", the cursor stays on the row after Enter.
TEST(LineEntryTest, SetupVariantStaysOnItsRow) {
  ScriptedConsole console;
  console.SetColour(kWhite, kBlue);
  console.Locate(5, 1);
  console.Type("x,y\r\"Dallas, TX\"\r");
  LineEntryOptions options;
  options.questionMark = false;
  // This holds only for the accepted line: after the refused one the message still goes to row 6
  // and the new prompt to row 7.
  options.stayOnRow = true;
  EXPECT_EQ(LineEntry(console, "BBS City: ", options), "Dallas, TX");
  const Screen& s = console.screen();
  EXPECT_EQ(s.TextAt(5, 1, 14), "BBS City: x,y ");
  EXPECT_EQ(s.TextAt(6, 1, 16), "Redo from start ");
  EXPECT_EQ(s.TextAt(7, 1, 22), "BBS City: \"Dallas, TX\"");
  EXPECT_EQ(s.At(6, 1).bg, kBlue);
  EXPECT_EQ(s.CursorRow(), 7);
  // Ten columns of prompt and twelve typed characters, quotes included, end at column 22.
  EXPECT_EQ(s.CursorCol(), 23);
}

TEST(LineEntryTest, EmptyPromptOnlyWaitsForEnter) {
  ScriptedConsole console;
  console.Locate(24, 20);
  console.Type("anything\r");
  LineEntryOptions options;
  options.questionMark = false;
  LineEntry(console, "Hit return when done...", options);
  EXPECT_EQ(console.screen().TextAt(24, 20, 23), "Hit return when done...");
  EXPECT_EQ(console.screen().CursorRow(), 25);
}

TEST(LineEntryTest, TypingStopsAtTheLongestLine) {
  ScriptedConsole console;
  console.Type("abcdefgh\bZ\r");
  LineEntryOptions options;
  // Keys past the limit are dropped, not remembered: f, g and h vanish, so the backspace removes e
  // and Z takes its place. Were they counted, the backspace would only undo h.
  options.maxLength = 5;
  options.stayOnRow = true;
  EXPECT_EQ(LineEntry(console, "", options), "abcdZ");
  EXPECT_EQ(console.screen().TextAt(1, 1, 7), "? abcdZ");
}

TEST(LineEntryTest, BackspaceAcrossTheRowEnd) {
  ScriptedConsole console;
  // Only three columns are left on the row, so a, b and c fill 78 to 80 and d wraps to row 4.
  // Three backspaces must then climb back to row 3, blanking each cell, before X goes in at column
  // 79.
  console.Locate(3, 78);
  console.Type("abcd\b\b\bX\r");
  LineEntryOptions options;
  options.questionMark = false;
  options.stayOnRow = true;
  EXPECT_EQ(LineEntry(console, "", options), "aX");
  const Screen& s = console.screen();
  EXPECT_EQ(s.TextAt(3, 78, 3), "aX ");
  EXPECT_EQ(s.TextAt(4, 1, 2), "  ");
  EXPECT_EQ(s.CursorRow(), 3);
  EXPECT_EQ(s.CursorCol(), 80);
}

TEST(LineEntryTest, CursorShownOnlyWhileTyping) {
  ScriptedConsole console;
  bool shownWhileTyping = false;
  // The hook looks at the cursor once the queue is empty, while LineEntry is still waiting, and
  // then types the Enter that lets it return. The flag stops it from typing again after a visible
  // cursor has been seen.
  console.onEmpty = [&](ScriptedConsole& c) {
    if (c.PendingKeys() == 0 && !shownWhileTyping) {
      shownWhileTyping = c.screen().CursorVisible();
      c.Type("\r");
    }
  };
  LineEntry(console, "Name");
  EXPECT_TRUE(shownWhileTyping);
  EXPECT_FALSE(console.screen().CursorVisible());
}

struct NumberCase {
  const char* name;
  const char* typed;
  double expected;
  int redos;
};

class NumberEntryItems : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberEntryItems, TakesOnlyANumber) {
  const NumberCase& c = GetParam();
  ScriptedConsole console;
  console.Type(c.typed);
  EXPECT_DOUBLE_EQ(NumberEntry(console, "Level"), c.expected);
  EXPECT_EQ(CountRedos(console.screen()), c.redos);
}

// An empty line gives 0 without a redo, unlike a bare sign or a bare point, which are refused one
// after the other in the same case. D works as an exponent letter like E, so 2d2 is 2 times 100.
// Quotes, which LineEntry would strip, make a number invalid here, and 1E999 is refused because it
// exceeds the range of a double.
INSTANTIATE_TEST_SUITE_P(Cases, NumberEntryItems,
                         ::testing::Values(NumberCase{"whole", "12\r", 12, 0},
                                           NumberCase{"blanks_and_sign", "  -3.5 \r", -3.5, 0},
                                           NumberCase{"plus_and_point", "+.5\r", 0.5, 0},
                                           NumberCase{"exponent", "1E3\r", 1000, 0},
                                           NumberCase{"basic_exponent", "2d2\r", 200, 0},
                                           NumberCase{"empty_is_zero", "\r", 0, 0},
                                           NumberCase{"letters_refused", "12abc\r7\r", 7, 1},
                                           NumberCase{"word_refused", "ten\r10\r", 10, 1},
                                           NumberCase{"two_numbers_refused", "1,2\r3\r", 3, 1},
                                           NumberCase{"quoted_refused", "\"5\"\r5\r", 5, 1},
                                           NumberCase{"bare_sign_refused", "-\r.\r1\r", 1, 2},
                                           NumberCase{"too_large_refused", "1E999\r9\r", 9, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillet
