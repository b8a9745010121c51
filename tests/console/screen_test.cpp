/*
 * Drives a Screen through Locate, SetColour, Write, Clear and EndLine, then reads back text, cells
 * and cursor. Positions count from 1, up to row 25 and column 80. Each test makes its own Screen,
 * so nothing carries over between them.
 */
#include "common/console/screen.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ScreenTest, ClearFillsWithCurrentBackgroundAndHomesCursor) {
  Screen screen;
  screen.Locate(10, 10);
  screen.Write("xyz");
  screen.SetColour(kWhite, kBlue);
  screen.Clear();
  EXPECT_EQ(screen.RowText(10), std::string(80, ' '));
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', kWhite, kBlue}));
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(ScreenTest, WriteRunsRightWithoutClearingTheRestOfTheRow) {
  Screen screen;
  screen.Locate(3, 1);
  screen.Write("ABCDEFGH");
  screen.Locate(3, 3);
  screen.SetColour(kYellow, kBlack);
  screen.Write("xy");
  EXPECT_EQ(screen.TextAt(3, 1, 8), "ABxyEFGH");
  EXPECT_EQ(screen.At(3, 3).fg, kYellow);
  EXPECT_EQ(screen.At(3, 5).fg, kWhite);
  EXPECT_EQ(screen.CursorCol(), 5);
}

TEST(ScreenTest, WriteKeepsEveryByteAsAGlyph) {
  Screen screen;
  // The explicit length is needed because a C string would end at the leading zero byte.
  screen.Write(std::string("\x00\x07\x0D\xDB\xFF", 5));
  EXPECT_EQ(screen.TextAt(1, 1, 5), std::string("\x00\x07\x0D\xDB\xFF", 5));
  EXPECT_EQ(screen.CursorCol(), 6);
}

TEST(ScreenTest, WrapsAfterColumn80) {
  Screen screen;
  screen.Locate(4, 79);
  screen.Write("abcd");
  EXPECT_EQ(screen.TextAt(4, 79, 2), "ab");
  EXPECT_EQ(screen.TextAt(5, 1, 2), "cd");
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorCol(), 3);
}

TEST(ScreenTest, A_FullRowThenLineEndAdvancesOneRowOnly) {
  Screen screen;
  screen.Write(std::string(80, 'x'));
  // The cursor rests on column 80 until something more is written. Had it wrapped at once, EndLine
  // would move on from row 2 and leave a blank row.
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 80);
  screen.EndLine();
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(ScreenTest, LastCellOfTheScreenCanBeWrittenWithoutScrolling) {
  Screen screen;
  screen.Locate(1, 1);
  screen.Write("top");
  screen.Locate(25, 80);
  screen.Write("\xDB");
  // A scroll would have pushed "top" off row 1.
  EXPECT_EQ(screen.TextAt(1, 1, 3), "top");
  EXPECT_EQ(screen.At(25, 80).ch, 0xDB);
}

TEST(ScreenTest, ScrollsAtTheBottomInTheCurrentColours) {
  Screen screen;
  screen.Locate(1, 1);
  screen.Write("first");
  screen.Locate(2, 1);
  screen.Write("second");
  screen.Locate(25, 78);
  screen.SetColour(kYellow, kBlue);
  screen.Write("abcd");  // "d" goes onto a fresh bottom row
  EXPECT_EQ(screen.TextAt(1, 1, 6), "second");
  // "abc" filled columns 78 to 80 of row 25, and the scroll for "d" lifted it to row 24. EndLine
  // on the bottom row scrolls again, so it then stands in row 23.
  EXPECT_EQ(screen.TextAt(24, 78, 3), "abc");
  EXPECT_EQ(screen.RowText(25), "d" + std::string(79, ' '));
  EXPECT_EQ(screen.At(25, 40), (Cell{' ', kYellow, kBlue}));
  screen.EndLine();
  EXPECT_EQ(screen.TextAt(23, 78, 3), "abc");
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenTest, LocateBringsOutOfRangeToTheNearestCell) {
  Screen screen;
  // Row and column are limited separately: 0 becomes 1, 99 becomes 80.
  screen.Locate(0, 99);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 80);
  screen.Locate(40, -3);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorCol(), 1);
}

}  // namespace
}  // namespace quillet
