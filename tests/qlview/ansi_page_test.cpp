// The ANSI page: escape sequences and line ends as the art scene's viewer
// draws them, the SAUCE record, and hostile files.
#include "tools/qlview/ansi_page.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/qlview/page_forms.h"

namespace quillet::testing {
namespace {

// The characters of a row, blanks on the right dropped.
std::string RowText(const AnsiPage& page, int row) {
  std::string text;
  for (int col = 1; col <= AnsiPage::kCols; ++col) text += static_cast<char>(page.At(row, col).ch);
  // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
  // empty string. Blanks on the left stay, which lets the tests see the column a cursor move ended
  // in.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Rows and columns count from 1. An empty row inside the page stays in the list as "", so
// comparing the list checks the page's height as well as its text.
std::vector<std::string> Rows(const AnsiPage& page) {
  std::vector<std::string> rows;
  for (int row = 1; row <= page.RowCount(); ++row) rows.push_back(RowText(page, row));
  return rows;
}

const std::string k80(80, 'X');

// The name becomes the last part of the test's name, so it must be unique in the list and hold
// only letters, digits and underscores, as GoogleTest demands.
struct GridCase {
  const char* name;
  std::string input;
  std::vector<std::string> rows;
};

// GoogleTest finds this overload by the argument's type. Without it a failure would print the
// struct as raw bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class AnsiGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(AnsiGridTest, DrawsTheRowsAViewerShows) {
  EXPECT_EQ(Rows(DrawAnsiFile(GetParam().input)), GetParam().rows);
}

// A literal is split where a letter after a hex escape would be read as one more hex digit, as in
// "\x1B" "cF". In the case that wraps before a sequence, the 80 X leave the wrap pending; ESC [A
// first moves to row 2, then up to row 1, column 1, where Y replaces an X. The string without an
// end loses 256 of its 300 bytes, so 44 are drawn. Tab goes from column 2 to column 10, leaving
// eight blanks between the letters.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiGridTest,
    ::testing::Values(
        GridCase{"CrLfEndsALine", "AB\r\nC\r\n", {"AB", "C"}},
        GridCase{"LineFeedAloneStartsAtColumnOne", "AB\nC", {"AB", "C"}},
        GridCase{"CarriageReturnAloneDoesNothing", "AB\rC", {"ABC"}},
        GridCase{"EmptyLinesBelowTheLastTextAreNotRows", "A\r\n\r\n\r\n", {"A"}},
        GridCase{"EmptyLinesAboveTextAreRows", "\r\n\r\nA", {"", "", "A"}},
        GridCase{"AFullRowWrapsOnTheNextByte", k80 + "Y", {k80, "Y"}},
        GridCase{"AFullRowThenCrLfLeavesAnEmptyRow", k80 + "\r\nY", {k80, "", "Y"}},
        GridCase{"AFullRowWrapsBeforeASequenceToo", k80 + "\x1B[AY", {"Y" + k80.substr(1)}},
        GridCase{"AFullRowAtTheEndMakesNoNewRow", k80, {k80}},
        GridCase{"TabMovesEightColumns", "A\tB", {"A        B"}},
        GridCase{"CtrlZEndsTheText", "AB\x1A\r\nCD", {"AB"}},
        GridCase{"OtherControlBytesAreGlyphs", "A\x07\x08\x1B", {"A\x07\x08"}},
        GridCase{"CursorRight", "\x1B[8CA\x1B[CB\x1B[0CC", {"        A B C"}},
        GridCase{"CursorRightStopsAtTheRowEndAndWraps", "\x1B[255CA", {"", "A"}},
        GridCase{"CursorLeftStopsAtColumnOne", "ABC\x1B[255DX", {"XBC"}},
        GridCase{"CursorLeftByOneByDefault", "ABC\x1B[DX", {"ABX"}},
        GridCase{"CursorUpStopsAtTheTop", "A\r\nB\x1B[9AC", {"AC", "B"}},
        GridCase{"CursorDownGrowsThePage", "A\x1B[2BB", {"A", "", " B"}},
        GridCase{"CursorPosition", "\x1B[3;5HA\x1B[HB\x1B[;3HC\x1B[2fD", {"B C", "D", "    A"}},
        GridCase{"CursorPositionZeroIsOne", "AB\x1B[0;0HC", {"CB"}},
        GridCase{"CursorPositionPastColumn80Wraps", "\x1B[1;200HA", {"", "A"}},
        GridCase{"SaveAndRestore", "AB\x1B[sCD\r\nE\x1B[uF", {"ABFD", "E"}},
        GridCase{"EraseDisplayEmptiesThePage", "AAAA\r\nBBBB\r\n\x1B[2JC", {"C"}},
        GridCase{"EraseLineToTheEnd", "ABCDEF\x1B[3D\x1B[K", {"ABC"}},
        GridCase{"ColoursLeaveTheTextAlone", "\x1B[0;1;33;44mA\x1B[0m\x1B[mB", {"AB"}},
        GridCase{"UnknownSequencesAreDropped",
                 "A\x1B[?7hB\x1B[6nC\x1B[1;2 qD\x1B(BE\x1B"
                 "cF\x1B[=3hG",
                 {"ABCDEFG"}},
        GridCase{"StringsForOtherTerminalsAreDropped",
                 "A\x1B]0;title\x07"
                 "B\x1B]2;t\x1B\\C\x1BPq#0\x1B\\D",
                 {"ABCD"}},
        GridCase{"AStringWithoutItsEndStopsAfter256Bytes",
                 "A\x1B]" + std::string(300, 'x'),
                 {"A" + std::string(44, 'x')}},
        GridCase{"AControlByteEndsASequenceAndActs", "A\x1B[1\nB", {"A", "B"}},
        GridCase{
            "ManyParametersAreRead", "\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18mA", {"A"}}),
    [](const ::testing::TestParamInfo<GridCase>& p) { return std::string(p.param.name); });

// Colours are PC numbers, so ANSI red 31 is 4 and ANSI blue 44 is 1. For F the pair yellow on blue
// is swapped: the background becomes 6, the yellow without its bold, and the foreground 1 + 8 = 9,
// as bold stays with the foreground. Reverse is still on for H, which gives 0 + 8 on 2. Both ESC
// [0m and ESC [m go back to 7 on 0.
TEST(AnsiColourTest, BoldIsBrightBlinkIsIgnoredAndReverseSwapsTheColours) {
  const AnsiPage page = DrawAnsiFile(
      "A\x1B[1;30mB\x1B[0;31;47mC\x1B[5mD\x1B[0;1;33;44mE\x1B[7mF\x1B[0;7mG\x1B[1;32mH\x1B[0mI\x1B["
      "mJ");
  const std::vector<std::pair<int, int>> expected = {{7, 0}, {8, 0}, {4, 7}, {4, 7}, {14, 1},
                                                     {9, 6}, {0, 7}, {8, 2}, {7, 0}, {7, 0}};
  for (int col = 1; col <= 10; ++col) {
    const Cell& c = page.At(1, col);
    // The pair turns the colours into int, so that a failure prints numbers and not characters.
    EXPECT_EQ((std::pair<int, int>{c.fg, c.bg}), expected[static_cast<std::size_t>(col - 1)])
        << "column " << col;
  }
}

TEST(AnsiColourTest, EraseLineFillsWithTheBackground) {
  // After AB the cursor is in column 3 and ESC [D takes it back to 2, so the erase removes the B
  // and fills columns 2 to 80.
  const AnsiPage page = DrawAnsiFile("AB\x1B[D\x1B[44m\x1B[K");
  EXPECT_EQ(page.At(1, 1).bg, kBlack);
  EXPECT_EQ(page.At(1, 2), (Cell{' ', kLightGrey, kBlue}));
  EXPECT_EQ(page.At(1, 80), (Cell{' ', kLightGrey, kBlue}));
}

// A SAUCE record of 128 bytes: data type 1 (character), file type 1 (ANSi).
std::string Sauce(std::uint8_t flags, std::uint8_t comments = 0) {
  // The fields must add up to 128 bytes: 7 + 83 for the texts and the date, 4 + 2 + 4 + 4, then
  // the comment count at offset 104, the flags at 105 and 22 bytes of zero.
  std::string r = "SAUCE00";
  r += std::string(35, 'T') + std::string(20, 'A') + std::string(20, 'G') + "20260101";
  r += std::string(4, '\0');            // file size
  r += "\x01\x01";                      // data type, file type
  // The length is given because the literal holds zero bytes, where a plain conversion would stop.
  // Each number has its low byte first.
  r += std::string("\x50\0\x19\0", 4);  // 80 columns, 25 rows
  r += std::string(4, '\0');
  r += static_cast<char>(comments);
  r += static_cast<char>(flags);
  r += std::string(22, '\0');
  return r;
}

TEST(SauceTest, TheRecordIsNotDrawnWithOrWithoutACtrlZ) {
  const std::string text = "\x1B[5;44mAB\r\n";
  for (const std::string& file : {text + "\x1A" + Sauce(0), text + Sauce(0)}) {
    const AnsiPage page = DrawAnsiFile(file);
    EXPECT_EQ(Rows(page), std::vector<std::string>{"AB"});
    EXPECT_EQ(page.At(1, 1).bg, kBlue);  // blink without iCE colours: no bright background
  }
}

TEST(SauceTest, ICEColoursTurnBlinkIntoABrightBackground) {
  // Flag bit 0 switches iCE colours on, so blink adds 8 to the background and blue 1 becomes 9.
  // The 0 before B clears the blink, and its background is plain blue again.
  const AnsiPage page = DrawAnsiFile("\x1B[5;44mA\x1B[0;44mB\x1A" + Sauce(1));
  EXPECT_EQ(page.At(1, 1).bg, kLightBlue);
  EXPECT_EQ(page.At(1, 2).bg, kBlue);
}

TEST(SauceTest, CommentLinesBeforeTheRecordAreCutToo) {
  // A comment block is "COMNT" and 64 bytes a line, here 5 + 2 * 64 = 133. Of the file's 263
  // bytes, 133 and the record's 128 are cut, leaving 2.
  const std::string file = "AB" + std::string("COMNT") + std::string(128, 'c') + Sauce(0, 2);
  const SauceInfo info = ReadSauce(file);
  EXPECT_TRUE(info.found);
  EXPECT_EQ(info.textLength, 2u);
  EXPECT_EQ(Rows(DrawAnsiFile(file)), std::vector<std::string>{"AB"});
  // A comment count without its block leaves the text whole.
  EXPECT_EQ(ReadSauce("AB" + Sauce(0, 3)).textLength, 2u);
  EXPECT_FALSE(ReadSauce("AB").found);
}

TEST(AnsiPageTest, FeedingInPiecesDrawsTheSame) {
  const std::string file = "\x1B[0;1;33;44mHello\x1B[3;10HWorld\r\n" + k80 + "Z";
  AnsiDrawer drawer;
  // One byte at a time splits every sequence and the wrap after column 80 between calls, so the
  // drawer must carry its state over. The view points at the loop variable and is good only during
  // the call.
  for (char c : file) drawer.Feed(std::string_view(&c, 1));
  const AnsiPage whole = DrawAnsiFile(file);
  // This stops the test on a difference, since the loops below read both pages up to the same row.
  ASSERT_EQ(drawer.Page().RowCount(), whole.RowCount());
  for (int row = 1; row <= whole.RowCount(); ++row)
    for (int col = 1; col <= AnsiPage::kCols; ++col)
      EXPECT_EQ(drawer.Page().At(row, col), whole.At(row, col));
}

// The picture's library is given the page as ANSI text; read back with iCE
// colours, that text is the same page, cell for cell.
TEST(AnsiPageTest, ThePageAsAnsiTextReadsBackAsTheSamePage) {
  // The nine zero bytes reach up to and include the comment count, so the "\x01" after them lands
  // on the flags at offset 105 and turns iCE colours on.
  const std::string sauce = "\x1A" + std::string("SAUCE00") + std::string(87, ' ') + "\x01\x01" +
                            std::string(9, '\0') + "\x01" + std::string(22, '\0');
  // Only the second file carries the record itself, so its blink gives bright backgrounds on the
  // first drawing too. The explicit length of 4 keeps the zero byte that starts its literal.
  const std::vector<std::string> files = {
      "\x1B[0;1;33;44mHello\x1B[3;10H\x1B[7mWorld\r\n" + k80 + std::string("\x00\xFF\x07Z", 4),
      "\x1B[5;1;31;46mblink\x1B[0;5mgrey\x1B[K" + sauce, "\x1B[999BX", k80};
  for (const std::string& file : files) {
    const AnsiPage page = DrawAnsiFile(file);
    const AnsiPage again = DrawAnsiFile(PageAnsi(page) + sauce);
    ASSERT_EQ(again.RowCount(), page.RowCount());
    for (int row = 1; row <= page.RowCount(); ++row)
      for (int col = 1; col <= AnsiPage::kCols; ++col)
        ASSERT_EQ(again.At(row, col), page.At(row, col)) << row << "," << col;
  }
}

// Hostile files end with a page of at most 1000 rows, in one pass.
TEST(AnsiHostileTest, HugeFilesAndMovesStayWithinThePage) {
  // The numbers of eleven nines do not fit in 32 bits, so reading them must not overflow.
  const std::vector<std::string> files = {
      std::string(4 << 20, 'A'),                                // one endless line
      std::string(1 << 20, '\n') + "A",                         // endless line feeds
      "\x1B[99999999999B\x1B[99999999999CA\x1B[99999;99999HB",  // huge moves
      "\x1B[" + std::string(1 << 20, '9') + "BX",               // an endless number
      "\x1B[" + std::string(1 << 20, ';') + "mX",               // endless parameters
  };
  for (const std::string& file : files) {
    const AnsiPage page = DrawAnsiFile(file);
    EXPECT_LE(page.RowCount(), AnsiPage::kMaxRows);
  }
  // The text would need over 52,000 rows, so the page must be filled exactly to its limit, not
  // merely stay below it.
  EXPECT_EQ(DrawAnsiFile(std::string(4 << 20, 'A')).RowCount(), AnsiPage::kMaxRows);
  EXPECT_EQ(DrawAnsiFile("\x1B[99999;1HB").RowCount(), AnsiPage::kMaxRows);
}

TEST(AnsiHostileTest, JumpsToTheBottomAndClearsOverAndOverStayCheap) {
  std::string file;
  // Each round draws an X in row 1000 and clears the page. A clear that wrote all 1000 rows of 80
  // cells would write 8 billion cells over the loop. The lone Y shows that a clear also brings the
  // cursor home and the row count down.
  for (int i = 0; i < 100000; ++i) file += "\x1B[999BX\x1B[2J";
  file += "Y";
  EXPECT_EQ(Rows(DrawAnsiFile(file)), std::vector<std::string>{"Y"});
}

TEST(AnsiHostileTest, BinaryGarbageGivesValidCells) {
  // The seed is fixed and the standard defines this generator's output, so each run draws the same
  // bytes and a failure can be repeated.
  std::mt19937 random(18);
  std::string file(2 << 20, '\0');
  for (char& c : file) c = static_cast<char>(random() & 0xFF);
  const AnsiPage page = DrawAnsiFile(file);
  EXPECT_LE(page.RowCount(), AnsiPage::kMaxRows);
  for (int row = 1; row <= page.RowCount(); ++row)
    for (int col = 1; col <= AnsiPage::kCols; ++col) {
      EXPECT_LT(page.At(row, col).fg, 16);
      EXPECT_LT(page.At(row, col).bg, 16);
    }
}

}  // namespace
}  // namespace quillet::testing
