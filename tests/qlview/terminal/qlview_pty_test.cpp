// qlview on a real terminal (a pseudo-terminal read by libvterm): the page
// stands on the screen in its golden cells and colours, drawn line by line
// from where the cursor was, and the terminal's modes are left alone.
#include <gtest/gtest.h>

#include "tests/e2e/fixture.h"
#include "tests/qlview/qlview_fixtures.h"

namespace quillet::testing {
namespace {

class QlviewPtyTest : public e2e::E2eTest {
 protected:
  QlviewPtyTest() { WriteTheNightsBulletins(); }

  // The screen's first rows in the golden form.
  static std::string ScreenGolden(e2e::PtySession& session, int rows) {
    std::string text;
    std::string colours;
    for (int row = 1; row <= rows; ++row) {
      std::string glyphs;
      std::string letters;
      for (int col = 1; col <= 80; ++col) {
        const e2e::ScreenCell c = session.Cell(row, col);
        AppendUtf8(glyphs, c.ch);
        letters += ColourLetter(
            Cell{' ', static_cast<std::uint8_t>(c.fg), static_cast<std::uint8_t>(c.bg)});
      }
      glyphs.erase(glyphs.find_last_not_of(' ') + 1);
      letters.erase(letters.find_last_not_of('.') + 1);
      text += glyphs + "\n";
      colours += letters + "\n";
    }
    return text + "--\n" + colours;
  }
};

TEST_F(QlviewPtyTest, TheBulletinStandsOnTheTerminalInItsGoldenCellsAndColours) {
  for (const std::string name : {"qlstats.ans", "qlbestul.ans"}) {
    SCOPED_TRACE(name);
    e2e::PtySession::Options options = ProgramIn("qlview");
    options.args = {"bull/" + name};
    e2e::PtySession session(options);
    ASSERT_EQ(session.WaitExit(e2e::kScreenWait), 0);
    session.Settle();
    const std::string golden = ReadFileBytes(GoldenPath(name));
    const int rows =
        static_cast<int>(std::count(golden.begin(), golden.begin() + golden.find("--\n"), '\n'));
    // Cells off the page were never written: they show as the terminal's blank.
    EXPECT_EQ(ScreenGolden(session, rows), golden);
    EXPECT_EQ(session.Cursor(), (std::pair<int, int>{rows + 1, 1}));
    EXPECT_EQ(session.Output().find("\x1B[2J"), std::string::npos);  // never clears the screen
    EXPECT_TRUE(session.ModesRestored());
  }
}

}  // namespace
}  // namespace quillet::testing
