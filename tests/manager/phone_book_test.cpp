// View Phone Book: the criteria question, the page header, the record lines
// and the paging with and without a security level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "manager/screens.h"
#include "tests/manager/batch_steps.h"
#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

BatchRecord Entry(int number, std::int16_t security = 10) {
  BbsUserRecord user = SampleUser("Person " + std::to_string(number), "h" + std::to_string(number));
  user.Security = security;
  return MakeBatchRecord(user, number);
}

std::vector<BatchRecord> Entries(int count) {
  std::vector<BatchRecord> out;
  for (int n = 1; n <= count; ++n) out.push_back(Entry(n));
  return out;
}

// The user number shown on a row ("" when the row holds no record line).
std::string NumberOnRow(const Screen& shown, int row) {
  std::string text = shown.TextAt(row, 1, 5);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The numbers on rows 6 to 23, blank rows left out only at the end.
std::vector<std::string> NumbersOnPage(const Screen& shown) {
  std::vector<std::string> out;
  for (int row = 6; row <= 23; ++row) out.push_back(NumberOnRow(shown, row));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::vector<std::string> Numbers(int from, int to, int step = 1) {
  std::vector<std::string> out;
  for (int n = from; n <= to; n += step) out.push_back(std::to_string(n));
  return out;
}

const std::string kEndLine = std::string(21, ' ') + "End of Data - Hit return to exit";
const std::string kPageLine =
    std::string(13, ' ') + "Hit Space-Bar to coninue, or [Q] to quit [|]:";

class PhoneBookTest : public ManagerTest {
 protected:
  void SetUp() override { manager.settings.BbsName = "The Quill BBS"; }
};

TEST_F(PhoneBookTest, SixteenRecordsFitOnOnePage) {
  WriteBatchFile(kPhoneBookLower.text(), Entries(16));
  KeySteps steps(console, {"a\r", "\r"});

  PhoneBookViewer(manager);

  const Screen& asked = steps.shown.at(0);
  EXPECT_EQ(ShownRowTrimmed(asked, 21),
            std::string(18, ' ') + "  Enter Search Criteria: [A]ll, [S]ecurity ?");
  EXPECT_EQ(ColourRuns(asked, 21, 19, 61), "19-44:15/0 45:14/0 46-51:15/0 52:14/0 53-61:15/0");

  const Screen& end = steps.shown.at(1);
  EXPECT_EQ(ShownRowTrimmed(end, 1),
            "         Selected Phone-List for: The Quill BBS Printed: 03-15-1994");
  EXPECT_EQ(ColourRuns(end, 1, 1, 61), "1-61:11/0");
  EXPECT_EQ(ShownRowTrimmed(end, 2), std::string(77, '_'));
  EXPECT_EQ(ColourRuns(end, 2, 1, 77), "1-77:14/0");
  EXPECT_EQ(ShownRowTrimmed(end, 3),
            " #     Name:                 Handle:             H-Phone:       D-Phone:");
  EXPECT_EQ(ColourRuns(end, 3, 1, 71), "1-71:15/0");
  EXPECT_EQ(ShownRowTrimmed(end, 4), std::string(77, '_'));
  EXPECT_EQ(ShownRowTrimmed(end, 5), "");
  EXPECT_EQ(NumbersOnPage(end), Numbers(1, 16));
  EXPECT_EQ(ShownRowTrimmed(end, 24), kEndLine);
  EXPECT_EQ(ColourRuns(end, 24, 18, 53), "18-53:12/0");
}

TEST_F(PhoneBookTest, PagePromptComesBeforeRecordSeventeenThenEveryEighteen) {
  WriteBatchFile(kPhoneBookLower.text(), Entries(35));
  // An empty answer lists all records.
  KeySteps steps(console, {"\r", " ", " ", "\r"});

  PhoneBookViewer(manager);

  const Screen& first = steps.shown.at(1);
  EXPECT_EQ(NumbersOnPage(first), Numbers(1, 16));
  EXPECT_EQ(ShownRowTrimmed(first, 24), kPageLine);
  EXPECT_EQ(ColourRuns(first, 24, 14, 58), "14-43:10/0 44:14/0 45-55:10/0 56:2/0 57-58:10/0");

  const Screen& second = steps.shown.at(2);
  EXPECT_EQ(ShownRowTrimmed(second, 1).substr(0, 33), "         Selected Phone-List for:");
  EXPECT_EQ(NumbersOnPage(second), Numbers(17, 34));
  EXPECT_EQ(ShownRowTrimmed(second, 24), kPageLine);

  EXPECT_EQ(NumbersOnPage(steps.shown.at(3)), Numbers(35, 35));
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(3), 24), kEndLine);
}

TEST_F(PhoneBookTest, QuitAtPagePromptReturnsWithoutEndOfData) {
  WriteBatchFile(kPhoneBookLower.text(), Entries(17));
  KeySteps steps(console, {"A\r", "x", "q"});
  PhoneBookViewer(manager);
  EXPECT_EQ(steps.StepsTaken(), 3u);
  // Only the page prompt's keys were wanted: an "End of Data" entry would
  // have asked for one more.
  EXPECT_EQ(ShownRow(screen(), 24).substr(0, 55), kPageLine.substr(0, 55));
}

TEST_F(PhoneBookTest, LevelKeepsPagesOfShownRecordsAndSkipsOthers) {
  std::vector<BatchRecord> book;
  for (int n = 1; n <= 40; ++n) book.push_back(Entry(n, n % 2 == 1 ? 20 : 10));
  WriteBatchFile(kPhoneBookLower.text(), book);
  KeySteps steps(console, {"s\r", "20\r", " ", "\r"});

  PhoneBookViewer(manager);

  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(1), 21),
            std::string(23, ' ') + "Security level to search for: ?");
  // Sixteen shown records, the odd ones up to 31; the prompt comes before 33.
  EXPECT_EQ(NumbersOnPage(steps.shown.at(2)), Numbers(1, 31, 2));
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(2), 24), kPageLine);
  EXPECT_EQ(NumbersOnPage(steps.shown.at(3)), Numbers(33, 39, 2));
}

TEST_F(PhoneBookTest, LevelWithNoRecordsShowsEmptyPageThenEndOfData) {
  WriteBatchFile(kPhoneBookLower.text(), Entries(20));
  KeySteps steps(console, {"S\r", "20\r", "\r"});
  PhoneBookViewer(manager);
  const Screen& end = steps.shown.at(2);
  EXPECT_EQ(ShownRowTrimmed(end, 3).substr(0, 8), " #     N");
  EXPECT_TRUE(NumbersOnPage(end).empty());
  EXPECT_EQ(ShownRowTrimmed(end, 24), kEndLine);
}

TEST_F(PhoneBookTest, RecordLineFieldsOverlapAndEqualPhonesShowOnce) {
  BbsUserRecord longName = SampleUser("Bartholomew Fitzgerald-Smythe", "Quill Master");
  BbsUserRecord samePhones = SampleUser("Ann Able", "able");
  samePhones.DataPhone = samePhones.HomePhone;
  WriteBatchFile(kPhoneBookLower.text(),
                 {MakeBatchRecord(longName, 7), MakeBatchRecord(samePhones, 1234)});
  KeySteps steps(console, {"\r", "\r"});

  PhoneBookViewer(manager);

  const Screen& end = steps.shown.at(1);
  EXPECT_EQ(ShownRow(end, 6),
            " 7     Bartholomew FitzgeraldQuill Master        217-555-0101   217-555-0199    ");
  EXPECT_EQ(ShownRow(end, 7),
            " 1234  Ann Able              able                217-555-0101                   ");
  EXPECT_EQ(ColourRuns(end, 6), "1-80:15/0");
}

struct BadLevel {
  std::string typed;
  std::string shown;  // the number as the message prints it
};

TEST_F(PhoneBookTest, LevelOutsideOneTo999IsRefusedAndTheQuestionAskedAgain) {
  WriteBatchFile(kPhoneBookLower.text(), Entries(1));
  const BadLevel cases[] = {{"0", " 0 "}, {"-5", "-5 "}, {"10.5", " 10.5 "}, {"1000", " 1000 "}};
  for (const BadLevel& c : cases) {
    SCOPED_TRACE(c.typed);
    console.pauses.clear();
    console.Clear();
    KeySteps steps(console, {"s\r", c.typed + "\r", "a\r", "\r"});

    PhoneBookViewer(manager);

    ASSERT_EQ(console.pauses.size(), 1u);
    const std::string message = c.shown + " Is not a valid number, please retry";
    EXPECT_EQ(console.pauses[0].TextAt(21, 19, static_cast<int>(message.size())), message);
    // Asked again, then all records listed.
    EXPECT_EQ(ShownRowTrimmed(steps.shown.at(2), 21).substr(18, 25), "  Enter Search Criteria: ");
    EXPECT_EQ(NumbersOnPage(steps.shown.at(3)), Numbers(1, 1));
  }
}

TEST_F(PhoneBookTest, LevelThatIsNotANumberIsAskedAgainByTheEntry) {
  WriteBatchFile("qlphone.dat", Entries(2));
  const std::string notNumbers[] = {"abc",   "12abc", "1,2",  "\"10\"",
                                    ".",     "+",     "-",    "1e",
                                    "1e999", "0x10",  "&H10", "x" + std::string(300, '9')};
  for (const std::string& typed : notNumbers) {
    SCOPED_TRACE(typed);
    console.pauses.clear();
    console.Clear();
    KeySteps steps(console, {"s\r", typed + "\r", "10\r", "\r"});

    PhoneBookViewer(manager);

    ASSERT_EQ(steps.StepsTaken(), 4u);
    EXPECT_EQ(RedosShown(steps.shown.at(2)), 1);
    EXPECT_TRUE(console.pauses.empty()) << "no level message";
    EXPECT_EQ(NumbersOnPage(steps.shown.at(3)), Numbers(1, 2));
    EXPECT_EQ(ShownRowTrimmed(steps.shown.at(3), 24), kEndLine);
  }
}

// Numbers the entry takes that are no level: the level's message, then the
// criteria question again.
TEST_F(PhoneBookTest, NumberThatIsNoLevelGivesTheMessageAndTheCriteriaAgain) {
  WriteBatchFile("qlphone.dat", Entries(2));
  const std::string message = " Is not a valid number, please retry";
  for (const std::string typed : {"", "2.5", "1e99", "99999999999999999999", "-0"}) {
    SCOPED_TRACE(typed);
    console.pauses.clear();
    console.Clear();
    KeySteps steps(console, {"s\r", typed + "\r", "\r", "\r"});

    PhoneBookViewer(manager);

    ASSERT_EQ(steps.StepsTaken(), 4u);
    ASSERT_EQ(console.pauses.size(), 1u);
    EXPECT_NE(ShownRow(console.pauses[0], 21).find(message), std::string::npos)
        << ShownRow(console.pauses[0], 21);
    EXPECT_EQ(ShownRowTrimmed(steps.shown.at(2), 21).substr(18, 25), "  Enter Search Criteria: ");
    EXPECT_EQ(NumbersOnPage(steps.shown.at(3)), Numbers(1, 2));
  }
}

// True when this process has a descriptor open on `path`.
bool OpenHere(const std::filesystem::path& path) {
  const auto target = std::filesystem::canonical(path);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == target) return true;
  }
  return false;
}

// The pages show the book as it was read before the first one, whatever
// another program does to it while the sysop reads a page; no descriptor on
// it stays open across the page prompt.
TEST_F(PhoneBookTest, PagesShowTheBookAsReadWithNoFileOpenAcrossThePrompt) {
  WriteBatchFile(kPhoneBookLower.text(), Entries(20));
  bool openAtPrompt = true;
  KeySteps steps(console, {"a\r", " ", "\r"});
  steps.beforeStep = [&](std::size_t step) {
    if (step != 1) return;
    openAtPrompt = OpenHere(kPhoneBookLower.text());
    WriteBatchFile(kPhoneBookLower.text(), Entries(3));  // a pack by another program
  };

  PhoneBookViewer(manager);

  EXPECT_FALSE(openAtPrompt);
  EXPECT_EQ(NumbersOnPage(steps.shown.at(1)), Numbers(1, 16));
  EXPECT_EQ(NumbersOnPage(steps.shown.at(2)), Numbers(17, 20));
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(2), 24), kEndLine);
}

TEST_F(PhoneBookTest, EmptyOrMissingBookSaysSo) {
  KeySteps steps(console, {"a\r"});
  PhoneBookViewer(manager);
  ASSERT_EQ(console.pauses.size(), 1u);
  EXPECT_EQ(ShownRowTrimmed(console.pauses[0], 23),
            std::string(27, ' ') + "The Phone-Book is Empty...");
  EXPECT_EQ(ColourRuns(console.pauses[0], 23, 28, 53), "28-53:14/0");
  ASSERT_TRUE(DosFileExists(testing::ContextHere(), kPhoneBook));
  EXPECT_EQ(std::filesystem::file_size(ResolveDosPath(testing::ContextHere(), kPhoneBook)), 0u);
}

}  // namespace
}  // namespace quillet::testing
