/*
 * Checks how the current user is shown as a card on the screen and printed as a list, down to
 * columns, colours and bytes. Both views take their data from the manager, so a test first stages
 * a user there through SetCurrent and then types the keys the view will wait for. With no keys
 * typed the view ends in OutOfKeys at its prompt, which leaves the screen standing for inspection.
 * With Enter typed it runs to its end, and the tests look at the cleaned screen or the printer's
 * output.
 */
#include "manager/user_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

class UserRecord : public ManagerTest {
 protected:
  // Sets the user, the number and the batch record together, because the views draw on more than
  // one of them and a stale one would mix two users.
  void SetCurrent(const BbsUserRecord& user, std::int32_t number) {
    manager.currentUser = user;
    manager.currentUserNumber = number;
    manager.currentBatch = MakeBatchRecord(user, number);
  }
};

// A row inside the card's box with texts placed at their columns.
std::string CardRow(std::initializer_list<std::pair<int, std::string>> texts) {
  // The box sides stand in columns 4 and 76 and the shadow in 77 and 78.
  std::string row = "   \xB3" + std::string(71, ' ') + "\xB3\xDB\xDB";
  // Columns count from 1, so a text for column 20 goes to index 19. Replacing as many bytes as the
  // text has keeps the row's width, and a later text covers an earlier one.
  for (const auto& [col, text] : texts)
    row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  // Converted last, since a byte equals a column only while the row is in CP437.
  return Utf8(row);
}

TEST_F(UserRecord, ViewCard) {
  SetCurrent(SampleUser("Ann Lee", "annie"), 17);
  EXPECT_THROW(ViewUserRecord(manager), OutOfKeys);  // waiting for Enter

  // Counts on the card keep a place for the sign in front and a blank behind, so " 10 " starts at
  // column 19 while its digits start at 20.
  const std::vector<std::pair<int, std::string>> rows = {
      {4, "   ╒" + Repeat("═", 71) + "╕"},
      {5, CardRow({})},
      {6, CardRow({{6, "User Number :"}, {20, "17"}, {45, "Birthday:"}, {55, "5/12/70"}})},
      {7, CardRow({{6, "Name        :"}, {20, SampleUser("Ann Lee", "").Name.Str()}})},
      {8, CardRow({{6, "Handle      : "}, {20, "annie"}})},
      {9, CardRow({{6, "Security    :"}, {19, " 10 "}})},
      {10, CardRow({{6, "Home Phone  :"},
                    {20, "217-555-0101"},
                    {40, "Data Phone  :"},
                    {54, "217-555-0199"}})},
      {11, CardRow({{6, "Address     :"}, {20, "12 Elm Street"}})},
      {12, CardRow({{6, "City:"},
                    {12, "Springfield"},
                    {38, "State:"},
                    {45, "IL"},
                    {55, "Zip:"},
                    {60, "62701"}})},
      {13, CardRow({{6, "Number of Calls:"}, {22, " 42 "}})},
      {14, CardRow({{6, "Downloads:"},
                    {16, " 30 "},
                    {25, "Uploads:"},
                    {33, " 7 "},
                    {44, "Posts:"},
                    {50, " 3 "},
                    {58, "Credits:"},
                    {66, " 100 "}})},
      {15, CardRow({})},
      {16, CardRow({})},
      {17, "   ╘" + Repeat("═", 71) + "╛██"},
      {18, "    " + Repeat("█", 74)},
      {19, "    " + Repeat("█", 74)},
      {23, "                            Hit return when done...?"},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(ShownRowTrimmed(screen(), row), text) << row;
  for (int row : {1, 2, 3, 20, 21, 22}) EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;

  // Runs read first-last column:foreground/background. The top row has no shadow; from the next
  // row on it follows the box in columns 77 and 78.
  EXPECT_EQ(ColourRuns(screen(), 4), "1-3:15/0 4-76:15/1 77-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 5), "1-3:15/0 4-76:15/1 77:8/0 78:7/0 79-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 6),
            "1-3:15/0 4-19:15/1 20-21:14/1 22-54:15/1 55-61:14/1 62-76:15/1 "
            "77:8/0 78:7/0 79-80:15/0");
  // Values are coloured over their field's width, not their text's: the five digits of the zip
  // code colour columns 60 to 69. The city's colour ends at 37, where the State label begins.
  EXPECT_EQ(ColourRuns(screen(), 12),
            "1-3:15/0 4-11:15/1 12-37:14/1 38-44:15/1 45-47:14/1 48-59:15/1 "
            "60-69:14/1 70-76:15/1 77:8/0 78:7/0 79-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 17), "1-3:15/0 4-76:15/1 77:8/0 78:7/0 79-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 18), "1-4:15/0 5-77:8/0 78:7/0 79-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 19), "1-4:15/0 5-78:7/0 79-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 23, 1, 53), "1-53:14/0");
  EXPECT_EQ(screen().CursorRow(), 23);
}

// Labels are expected on top of values that are too long, so a long value loses its tail and the
// label stays readable.
TEST_F(UserRecord, LabelsCoverTheLongValuesOnTheCard) {
  BbsUserRecord user = SampleUser("Alexandra Catherine Montgomery-Whitfield", "annie");
  user.City.Assign("Rancho Santa Margarita Heights");
  user.Downloads = 1234567890;
  user.Credits = -5;
  user.Birthday = {-1, 2, 1970};
  SetCurrent(user, 12345);
  EXPECT_THROW(ViewUserRecord(manager), OutOfKeys);

  EXPECT_EQ(screen().TextAt(7, 20, 41), "Alexandra Catherine Montgomery-Whitfield ");
  // The city starts in column 12 and the label in 38, which leaves 26 of its 30 letters.
  EXPECT_EQ(screen().TextAt(12, 12, 34), "Rancho Santa Margarita HeiState: I");
  // The sign's place and eight digits fill columns 16 to 24, and the label at 25 covers the rest
  // of 1234567890.
  EXPECT_EQ(screen().TextAt(14, 16, 17), " 12345678Uploads:");
  // A minus takes the place that is blank for a positive number, so the digits do not move.
  EXPECT_EQ(screen().TextAt(14, 66, 4), "-5  ");
  EXPECT_EQ(screen().TextAt(6, 20, 5), "1234 ");  // the user number as the batch record holds it
  // Month and year appear as stored, with no range check and no shortening of 1970.
  EXPECT_EQ(screen().TextAt(6, 55, 10), "-1/2/1970 ");
}

TEST_F(UserRecord, EnterClearsTheScreen) {
  SetCurrent(SampleUser("Ann Lee", "annie"), 17);
  // Text before the Enter is accepted and dropped; the view waits for the end of the line, not for
  // a certain key.
  console.Type("anything\r");
  ViewUserRecord(manager);
  for (int row = 1; row <= Screen::kRows; ++row)
    EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
  EXPECT_EQ(printer.Output(), "");
}

TEST_F(UserRecord, PrintedLines) {
  BbsUserRecord user = SampleUser("Ann Lee", "annie");
  user.City.Assign("Rancho Santa Margarita Heights");
  SetCurrent(user, 17);
  console.Type("\r");
  PrintUserRecord(manager);

  // Text fields are padded to fixed widths: 40 for name, handle and address, 32 for the city, 10
  // for the zip code. Counts have a blank behind them but, unlike on the card, none in front.
  const std::string pad40 = std::string(33, ' ');  // "Ann Lee" in 40 columns
  const std::string expected =
      "User Number    : 17\r\n"
      "Birthday:      : 5/12/70\r\n"
      "Name           : Ann Lee" +
      pad40 +
      "\r\n"
      "Handle         : annie" +
      std::string(35, ' ') +
      "\r\n"
      "Security       : 10 \r\n"
      "Home Phone     : 217-555-0101\r\n"
      "Data Phone     : 217-555-0199\r\n"
      "Address        : 12 Elm Street" +
      std::string(27, ' ') +
      "\r\n"
      "City:          : Rancho Santa Margarita Heights  \r\n"
      "State:         : IL \r\n"
      "Zip:           : 62701     \r\n"
      "Number of Calls: 42 \r\n"
      "Downloads      : 30 \r\n"
      "Uploads        : 7 \r\n"
      "Posts          : 3 \r\n"
      "Credits        : 100 \r\n"
      "\f\r\n";
  // The raw output is compared, so the CR LF ends and the closing form feed count as well.
  EXPECT_EQ(printer.Output(), expected);
}

TEST_F(UserRecord, PrintPromptIsShownThenRemoved) {
  SetCurrent(SampleUser("Ann Lee", "annie"), 17);
  // Running out of keys at the prompt shows that nothing is sent to the printer before the Enter.
  EXPECT_THROW(PrintUserRecord(manager), OutOfKeys);
  EXPECT_EQ(ShownRowTrimmed(screen(), 20),
            std::string(18, ' ') + "Make sure Printer is Ready, then Hit ENTER?");
  EXPECT_EQ(ColourRuns(screen(), 20, 19, 62), "19-62:14/0");
  EXPECT_EQ(printer.Output(), "");

  // A long answer stays on the prompt's row, so removing the prompt leaves nothing.
  console.Type(std::string(100, 'x') + "\r");
  PrintUserRecord(manager);
  for (int row = 20; row <= Screen::kRows; ++row)
    EXPECT_EQ(ShownRowTrimmed(screen(), row), "") << row;
}

TEST_F(UserRecord, ControlBytesOfTheUsersDataArePrintedAsBlanks) {
  // The literal is split because \x1B followed directly by E would be read as one longer hex
  // escape.
  BbsUserRecord user = SampleUser(
      "Eve\x1B"
      "E Evil",
      "h\x0C");
  user.HomePhone.Assign("555\r\n0101");
  user.City.Assign("Day\x7Fton");
  SetCurrent(user, 3);
  console.Type("\r");
  PrintUserRecord(manager);
  const std::vector<std::string> lines = printer.Lines();
  // Sixteen fields and the form feed make 17 lines. A CR LF let through from the phone number
  // would add to them, and the indexes below rely on the count.
  ASSERT_EQ(lines.size(), 17u);
  // A control byte becomes one blank and is not dropped, so the widths hold: "Eve E Evil" is 10
  // characters and 30 blanks fill the 40.
  EXPECT_EQ(lines[2], "Name           : Eve E Evil" + std::string(30, ' '));
  EXPECT_EQ(lines[3], "Handle         : h " + std::string(38, ' '));
  EXPECT_EQ(lines[5], "Home Phone     : 555  0101   ");
  EXPECT_EQ(lines[8], "City:          : Day ton" + std::string(25, ' '));
  EXPECT_EQ(lines[16], "\f");  // the form feed is the program's own
}

}  // namespace
}  // namespace quillet::testing
