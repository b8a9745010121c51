// The real manager on a sample BBS: search a user in the Vaded-Ede, add them
// to the phone book, quit; the phone book holds exactly that user's record
// and the terminal is left as it was found.
#include <gtest/gtest.h>

#include <string>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "common/formats/settings.h"
#include "tests/e2e/fixture.h"

namespace quillet::e2e {
namespace {

constexpr int kSampleUsers = 40;
constexpr int kWantedRecord = 23;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

class QletTest : public E2eBoardTest {
 protected:
  QletTest() {
    ManagerSettings settings;
    settings.SysopFirstName = "Pat";
    settings.SysopLastName = "Sysop";
    settings.BbsName = "Quill Board";
    settings.DataDirectory = "C:\\VBBS\\DATA";
    WriteFileBytes(work_ / "QLSET.CFG", EncodeManagerSettings(settings));
  }

  BbsUserRecord SampleUser(int recordNumber) const {
    const std::string users = ReadFileBytes(data_ / "USERFILE.DAT");
    const auto at = static_cast<std::size_t>(recordNumber - 1) * BbsUserRecord::kSize;
    Bytes bytes(users.begin() + static_cast<std::ptrdiff_t>(at),
                users.begin() + static_cast<std::ptrdiff_t>(at + BbsUserRecord::kSize));
    return BbsUserRecord::Decode(bytes);
  }

  // The first record the search stops at, by the Vaded-Ede's rule for names.
  int FirstStop(const std::string& search) const {
    for (int r = 1; r <= kSampleUsers; ++r) {
      BbsUserRecord user = SampleUser(r);
      if (Upper(user.Name.Trimmed()).find(search) != std::string::npos ||
          Upper(user.Handle.Trimmed()).find(search) != std::string::npos)
        return r;
    }
    return 0;
  }
};

TEST_F(QletTest, SearchAUserAddThemToThePhoneBookAndQuit) {
  ASSERT_EQ(SampleUsers(kSampleUsers), 0);
  const BbsUserRecord wanted = SampleUser(kWantedRecord);
  const std::string search = wanted.Name.Trimmed();
  const int stop = FirstStop(Upper(search));
  ASSERT_GT(stop, 0);
  const BbsUserRecord found = SampleUser(stop);

  PtySession qlet(Qlet());
  ASSERT_TRUE(
      qlet.WaitForText(19, 17, "No New Users Since Maintenence Was Last Run, Pat", kScreenWait))
      << qlet.ScreenText();
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();
  EXPECT_EQ(qlet.Cell(9, 27).ch, U'╒');
  EXPECT_EQ(qlet.Cell(9, 27).bg, kBlue);
  EXPECT_EQ(ReadFileBytes(work_ / "qletdata.dat"), ReadFileBytes(data_ / "USERFILE.DAT"));

  qlet.SendText("1");
  ASSERT_TRUE(qlet.WaitForText(4, 18, "Enter Full or Partial Text of Name or Handle", kScreenWait))
      << qlet.ScreenText();
  // Typed in lower case: the search folds it.
  std::string typed = search;
  for (char& c : typed)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  qlet.SendText(typed);
  qlet.SendKey(PtyKey::kEnter);
  // The record number as a NumberText: a blank sign position before the digits.
  const std::string foundLine = "Found #  " + std::to_string(stop) +
                                ", who is: " + found.Name.Trimmed() +
                                ", Alias: " + found.Handle.Trimmed();
  ASSERT_TRUE(qlet.WaitForText(12, 14, foundLine, kScreenWait)) << qlet.ScreenText();
  EXPECT_EQ(qlet.Cell(12, 23).fg, kLightGreen);

  qlet.SendText("b");
  ASSERT_TRUE(qlet.WaitForText(14, 1, "  Add to: [A]Bulletin-A", kScreenWait)) << qlet.ScreenText();
  qlet.SendText("l");
  // The scan goes on to the next match or to the end of the file; leave it either way.
  ASSERT_TRUE(qlet.WaitUntil(
      [&] {
        return qlet.RowText(14).starts_with("  Action:") ||
               qlet.RowText(23).find("End of File") != std::string::npos ||
               qlet.RowText(21).find("Select 1-5") != std::string::npos;
      },
      kScreenWait))
      << qlet.ScreenText();
  if (qlet.RowText(14).starts_with("  Action:")) qlet.SendText("q");
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();

  qlet.SendText("5");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
  EXPECT_TRUE(qlet.ModesRestored());

  Bytes expected = MakeBatchRecord(found, stop).Encode();
  EXPECT_EQ(ReadFileBytes(work_ / kPhoneBook.text()),
            std::string(expected.begin(), expected.end()));
}

TEST_F(QletTest, MissingSettingsFileEndsNonZeroWithTheTerminalRestored) {
  fs::remove(work_ / "QLSET.CFG");
  PtySession qlet(Qlet());
  ASSERT_TRUE(qlet.WaitForText(23, 1, "Hit a key to end...", kScreenWait)) << qlet.ScreenText();
  EXPECT_TRUE(qlet.WaitForText(6, 1, "        the filename is: QLSET.CFG, or : ", kScreenWait));
  qlet.SendText("x");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 2);
  EXPECT_TRUE(qlet.ModesRestored());
}

// Started where there is no working directory yet: the missing-file screen,
// then a line naming where it looked and what to run there; nothing made.
TEST_F(QletTest, InAnEmptyDirectoryTheMissingFileLineSaysToRunQletinitThere) {
  const fs::path empty = dir_.path() / "empty";
  fs::create_directories(empty);
  const fs::path err = dir_.path() / "err";
  PtySession qlet(StderrTo(ProgramIn("qlet", empty), err));
  ASSERT_TRUE(qlet.WaitForText(23, 1, "Hit a key to end...", kScreenWait)) << qlet.ScreenText();
  EXPECT_TRUE(qlet.WaitForText(6, 1, "        the filename is: QLSET.CFG, or : ", kScreenWait))
      << qlet.ScreenText();
  qlet.SendText("x");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 2);
  EXPECT_TRUE(qlet.ModesRestored());
  const std::string here = empty.string();
  EXPECT_EQ(ReadFileBytes(err), "qlet: error 53: File not found (QLSET.CFG) (" + here +
                                    "/QLSET.CFG); run qletinit in " + here +
                                    " to set up a working directory there\n");
  EXPECT_TRUE(fs::is_empty(empty)) << "a file was made in " << here;
}

}  // namespace
}  // namespace quillet::e2e
