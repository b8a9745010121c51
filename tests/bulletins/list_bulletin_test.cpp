// The framed bulletins that list a batch file, and the frame's own rules.
#include "bulletins/list_bulletin.h"

#include <gtest/gtest.h>

#include "bulletins/frame.h"
#include "common/files/dos_error.h"
#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/support/error_of.h"

namespace quillet::testing {
namespace {

// A limit of 54 gives 53 columns. Thirteen characters leave 40 blanks, split 20 and 20; twelve
// leave 41, and the odd one goes left, 21 and 20.
TEST(CenterTextTest, CentresInOneLessThanTheLimitWithTheOddBlankOnTheLeft) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"Thirteen char", 54, Blanks(20) + "Thirteen char" + Blanks(20)},
      {"Twelve chars", 54, Blanks(21) + "Twelve chars" + Blanks(20)},
      {"", 54, Blanks(53)},
      {std::string(53, 'x'), 54, std::string(53, 'x')},
      {std::string(40, 'h'), 54, Blanks(7) + std::string(40, 'h') + Blanks(6)},
      // Too long for the row: cut on the right to its 53 columns.
      {std::string(53, 'x') + "YZ", 54, std::string(53, 'x')},
      {std::string(54, 'x'), 54, std::string(53, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(CenterText(c.text, c.limit), c.expected) << c.text;
}

// Visible columns of one bulletin line: escape sequences take none, except
// the cursor move right.
std::pair<int, int> StartAndWidth(const std::string& line) {
  // Columns count from 1, so a start of 0 means that no visible byte has come yet; a line of
  // escapes alone returns 0 and 0.
  int column = 1, start = 0, width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      std::size_t end = line.find_first_of("mCDJ", i);
      // Only C moves the column here, and its digits begin two bytes in, after the escape and the
      // bracket: a move of 8 from column 1 makes 9 the start.
      if (line[end] == 'C') column += std::stoi(line.substr(i + 2, end - i - 2));
      i = end;
      continue;
    }
    if (start == 0) start = column;
    ++column;
    ++width;
  }
  return {start, width};
}

class ListBulletinTest : public InTempDir {
 protected:
  // The run's BulletinPath is bull, and a bulletin can only be written into a directory that
  // exists, as the last test shows.
  ListBulletinTest() { std::filesystem::create_directory("bull"); }
  RunOnTape t;
};

// The three records come out as CARL, BOB, ANN; the mark D on BOB does not keep it off the list.
TEST_F(ListBulletinTest, ListsTheRecordsLastFirstEvenThoseMarkedDeleted) {
  WriteBatch(kNewUserFileLower.text(), {Batch("ANN"), Batch("  BOB  ", "D"), Batch("CARL")});
  t.run.settings.NewUserHeader = "Our Newest Callers";
  t.Run(NewUserBulletin);
  EXPECT_EQ(ReadFileBytes("bull/qlnewusr.ans"), Golden("qlnewusr-three-users.ans"));
  EXPECT_EQ(t.tape.str(), "Creating Our Newest Callers...\n");
}

// The records run from AAA to LLL. The cut comes before the reversal, so JJJ leads, AAA ends the
// list, and KKK and LLL are left out.
TEST_F(ListBulletinTest, OfTwelveRecordsTheFirstTenAreListedTenthFirst) {
  std::vector<BatchRecord> records;
  for (char c = 'A'; c <= 'L'; ++c) records.push_back(Batch(std::string(3, c)));
  WriteBatch(kBulletinListALower.text(), records);
  t.run.settings.BulletinAHeader = "";
  t.Run(UserBulletinA);
  EXPECT_EQ(ReadFileBytes("bull/qlbull-a.ans"), Golden("qlbull-a-ten-of-twelve.ans"));
}

TEST_F(ListBulletinTest, EveryFramedLineIs61ColumnsFromColumn9) {
  WriteBatch(kBulletinListBLower.text(), {Batch(std::string(40, 'W'))});
  t.run.settings.BulletinBHeader = std::string(60, 'T');  // cut to its 53 columns
  t.Run(UserBulletinB);
  std::string bytes = ReadFileBytes("bull/qlbull-b.ans");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  ASSERT_EQ(lines.size(), 15u);
  // The first and last lines show no visible columns, so the frame check covers the 13 between
  // them; i + 1 turns the index into a line number counted from 1.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_EQ(StartAndWidth(lines[i]), std::make_pair(9, 61)) << "line " << i + 1;
  EXPECT_EQ(StartAndWidth(lines.front()).second, 0);
  EXPECT_EQ(StartAndWidth(lines.back()).second, 0);
}

TEST_F(ListBulletinTest, AnEmptyOrMissingSourceLeavesLastNightsBulletin) {
  WriteFileBytes("bull/qlbull-b.ans", "last night's");
  t.run.settings.BulletinBHeader = "Friends";
  t.Run(UserBulletinB);
  EXPECT_EQ(ReadFileBytes("bull/qlbull-b.ans"), "last night's");
  // The list file was not there before the run, so the step itself creates it, with no bytes.
  EXPECT_TRUE(std::filesystem::exists(kBulletinListBLower.text()));
  EXPECT_EQ(std::filesystem::file_size(kBulletinListBLower.text()), 0u);
  EXPECT_EQ(t.tape.str(),
            "Creating Friends\nThe User-Defined Bulletin(QLBULL-B.DAT) is empty... Skipping...\n");

  // 100 bytes hold no whole record, so the file counts as empty, and no bulletin appears where
  // there was none before.
  RunOnTape again;
  WriteFileBytes(kNewUserFileLower.text(), std::string(100, 'x'));  // less than one record
  again.Run(NewUserBulletin);
  EXPECT_FALSE(std::filesystem::exists("bull/qlnewusr.ans"));
}

TEST_F(ListBulletinTest, AMissingBulletinDirectoryIsPathNotFound) {
  WriteBatch(kNewUserFileLower.text(), {Batch("ANN")});
  t.run.settings.BulletinPath = "nowhere";
  EXPECT_EQ(ErrorOf([&] { t.Run(NewUserBulletin); }), kPathNotFound);
}

}  // namespace
}  // namespace quillet::testing
