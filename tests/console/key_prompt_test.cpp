#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/files/work_lock.h"
#include "tests/support/run_context.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

// Notes the spinner cell each time the prompt looks at the keyboard: the
// cell then shows what the previous pass drew.
class WatchedConsole : public ScriptedConsole {
 public:
  WatchedConsole(int row, int col) : row_(row), col_(col) {}
  std::optional<Key> ReadKey(std::chrono::milliseconds wait) override {
    seen.push_back(screen().At(row_, col_));
    return ScriptedConsole::ReadKey(wait);
  }
  std::vector<Cell> seen;

 private:
  int row_;
  int col_;
};

TEST(KeyPromptTest, FramesAndColoursOfTheSpinner) {
  WatchedConsole console(12, 40);
  console.Idle(16);
  console.Type("3");
  EXPECT_EQ(KeyPrompt(console, 12, 40, "12345", KeyKind::kDigit), '3');
  ASSERT_EQ(console.seen.size(), 17u);
  const std::string frames = "||//--\\\\||//--\\\\";
  for (int pass = 1; pass <= 16; ++pass) {
    const Cell& cell = console.seen[pass];  // drawn by pass `pass`
    EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(frames[pass - 1])) << "pass " << pass;
    // Colours 2 to 15, then 1, 2...; never black.
    EXPECT_EQ(cell.fg, pass <= 14 ? pass + 1 : pass - 14) << "pass " << pass;
    EXPECT_EQ(cell.bg, kBlack);
  }
  // The accepting pass draws too, and its colours stay set.
  EXPECT_EQ(console.screen().At(12, 40), (Cell{'|', 3, kBlack}));
  EXPECT_EQ(console.screen().Foreground(), 3);
  EXPECT_EQ(console.screen().CursorCol(), 41);
}

TEST(KeyPromptTest, EveryPromptStartsAfresh) {
  WatchedConsole console(1, 1);
  console.Idle(3);
  console.Type("1");
  KeyPrompt(console, 1, 1, "1", KeyKind::kDigit);
  console.seen.clear();
  console.Idle(1);
  console.Type("1");
  KeyPrompt(console, 1, 1, "1", KeyKind::kDigit);
  EXPECT_EQ(console.seen[1], (Cell{'|', kGreen, kBlack}));
}

TEST(KeyPromptTest, PassesArePacedInsteadOfSpinning) {
  ScriptedConsole console;
  console.Idle(21);
  console.Type("2");
  KeyPrompt(console, 5, 5, "12", KeyKind::kDigit);
  // The first look does not wait; each later one waits out one pass.
  EXPECT_EQ(console.Elapsed(), 20 * kKeyPromptPass);
}

struct PromptCase {
  const char* name;
  KeyKind kind;
  const char* accepted;
  KeyScript keys;  // ignored keys, then the one taken
  char expected;
};

class KeyPromptJudging : public ::testing::TestWithParam<PromptCase> {};

TEST_P(KeyPromptJudging, TakesTheFirstAcceptedKeyAndDropsTheRest) {
  const PromptCase& c = GetParam();
  ScriptedConsole console;
  console.Queue(c.keys);
  console.Type("#");  // left over when the prompt stops at the right key
  EXPECT_EQ(KeyPrompt(console, 10, 20, c.accepted, c.kind), c.expected);
  EXPECT_EQ(console.PendingKeys(), 1u);
}

constexpr Key kUp = Key::Extended(kScanUp);
constexpr Key kF1 = Key::Extended(kScanF1);

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPromptJudging,
    ::testing::Values(
        PromptCase{"menu_digits", KeyKind::kDigit, "12345", {"06A\r", kUp, kF1, "4"}, '4'},
        PromptCase{"menu_nothing_before", KeyKind::kDigit, "12345", {kNoKey, kNoKey, "1"}, '1'},
        PromptCase{"lower_case_folded", KeyKind::kLetter, "BPVQ -", {"x", "b"}, 'B'},
        PromptCase{"space_bar", KeyKind::kLetter, "BPVQ -", {"\r", " "}, ' '},
        PromptCase{"minus", KeyKind::kLetter, "BPVQ -", {"+", "-"}, '-'},
        // Up is a zero byte and 72 ("H"): an extended key never matches.
        PromptCase{"extended_never_matches", KeyKind::kLetter, "HNQ", {kUp, "h"}, 'H'},
        // Only a-z fold: CP437 accented letters stay as they are.
        PromptCase{"no_folding_beyond_a_to_z", KeyKind::kLetter, "Q", {"\x87", "q"}, 'Q'},
        // A non-digit counts as 0, so it is taken where 0 is; no key is not.
        PromptCase{"zero_value_of_a_letter", KeyKind::kDigit, "0", {kNoKey, kNoKey, "A"}, '0'}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(KeyPromptTest, WithoutSpinnerNothingIsDrawn) {
  ScriptedConsole console;
  console.Locate(23, 19);
  console.SetColour(kLightGreen, kBlack);
  console.Type("xan");
  EXPECT_EQ(WaitForKey(console, "YN"), 'N');
  EXPECT_EQ(console.screen().RowText(23), std::string(80, ' '));
  EXPECT_EQ(console.screen().CursorCol(), 19);
  EXPECT_EQ(console.screen().Foreground(), kLightGreen);
}

TEST(KeyPromptTest, EachPassHookRunsBeforeTheSpinner) {
  ScriptedConsole console;
  console.Idle(2);
  console.Type("q");
  int passes = 0;
  KeyPromptOptions options;
  options.spinnerBackground = kBlue;
  options.eachPass = [&](Console& c) {
    ++passes;
    c.WriteAt(22, 67, kWhite, kBlack, "x");  // the spinner cell itself
  };
  EXPECT_EQ(KeyPrompt(console, 22, 67, "DQ ", KeyKind::kLetter, options), 'Q');
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(console.screen().At(22, 67), (Cell{'/', 4, kBlue}));
}

TEST(KeyPromptTest, RunsOutOfKeysInsteadOfHanging) {
  ScriptedConsole console;
  console.Type("9");
  EXPECT_THROW(KeyPrompt(console, 1, 1, "12", KeyKind::kDigit), OutOfKeys);
}

// Every screen test checks that no key is waited for while the working
// directory is held: the scripted console refuses the wait, naming it.
TEST(KeyPromptTest, AKeyWaitUnderTheWorkingDirectorysLockFailsNamingTheWait) {
  testing::TempDir dir;
  ScriptedConsole console;
  console.Type("1");
  console.WriteAt(7, 3, kWhite, kBlack, "Pick one:");
  struct Case {
    std::function<void()> wait;
    const char* what;
  } cases[] = {
      {[&] { KeyPrompt(console, 7, 13, "12", KeyKind::kDigit); },
       "ReadKey (0 ms) with quillet.lck held, cursor at row 7 column 12: \"  Pick one:\""},
      {[&] { TimedPause(console, 2); },
       "KeyWaiting (250 ms) with quillet.lck held, cursor at row 7 column 12: \"  Pick one:\""},
  };
  for (const Case& c : cases) {
    ChangingLock lock(testing::ContextHere());
    console.Locate(7, 12);
    try {
      c.wait();
      ADD_FAILURE() << "no refusal: " << c.what;
    } catch (const KeyWaitUnderLock& refused) {
      EXPECT_STREQ(refused.what(), c.what);
    }
  }
  // Without the lock the key is there, untouched.
  EXPECT_EQ(KeyPrompt(console, 7, 13, "12", KeyKind::kDigit), '1');
}

TEST(TimedPauseTest, AKeyEndsThePauseAndIsLeftForTheNextRead) {
  ScriptedConsole console;
  console.Idle(3);
  console.Type("2");
  TimedPause(console, 100);
  EXPECT_EQ(console.Elapsed(), std::chrono::milliseconds(750));
  EXPECT_EQ(console.PendingKeys(), 1u);
  EXPECT_EQ(KeyPrompt(console, 1, 1, "12", KeyKind::kDigit), '2');
}

TEST(TimedPauseTest, WithoutAKeyThePauseRunsItsFullLength) {
  ScriptedConsole console;
  TimedPause(console, 3);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(3));
  TimedPause(console, 0);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(3));
}

TEST(HotKeyLabelTest, KeysInYellowTheRestInWhite) {
  ScriptedConsole console;
  console.SetColour(kRed, kBlue);
  console.Locate(14, 1);
  HotKeyLabel(console, {"  Action: [", "B", "]atch, [", "P", "]rint"});
  const Screen& s = console.screen();
  EXPECT_EQ(s.TextAt(14, 1, 25), "  Action: [B]atch, [P]rin");
  EXPECT_EQ(s.At(14, 11), (Cell{'[', kWhite, kBlack}));
  EXPECT_EQ(s.At(14, 12), (Cell{'B', kYellow, kBlack}));
  EXPECT_EQ(s.At(14, 13), (Cell{']', kWhite, kBlack}));
  EXPECT_EQ(s.At(14, 21).fg, kYellow);
}

}  // namespace
}  // namespace quillet
