// The road of one new user through the real programs: set up an empty
// directory, two nights of the bulletin generator with users joining in
// between, then the manager prints their post-cards and purges them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "tests/e2e/fixture.h"
#include "tests/support/sample_user.h"

namespace quillet::e2e {
namespace {

// The joiners' places follow from this: with five users in the file they become records 6 and 7,
// and the count in control.dat goes from 5 to 7. Those numbers stand as literals in the test, so a
// change here has to be carried there.
constexpr int kRoadUsers = 5;

std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A batch record as the new-user file stores it, byte by byte.
std::string BatchBytes(const BbsUserRecord& u, int recordNumber, char mark) {
  std::string b;
  b += u.Name.Str();
  b += u.Handle.Str();
  auto security = static_cast<std::uint16_t>(u.Security);
  // The security level takes two bytes, low byte first: 300, or 0x012C, is stored as 2C 01.
  b += static_cast<char>(security & 0xFF);
  b += static_cast<char>(security >> 8);
  b += u.HomePhone.Str();
  b += u.DataPhone.Str();
  b += u.Address.Str();
  b += u.City.Str();
  b += u.State.Str();
  b += u.Zip.Str();
  b += " 5/ 12/ 70";  // the birthday numbers 5, 12, 70 as NumberTexts
  b += mark;
  // The number carries a leading blank and fills five columns, so record 6 gives a blank, the 6
  // and three more blanks; a number of five digits would lose its last one.
  b += Pad(" " + std::to_string(recordNumber), 5);
  return b;
}

// A caller who joins the BBS: the sample user at an address of their own.
BbsUserRecord Joiner(const char* name, const char* handle, const char* address, const char* city) {
  BbsUserRecord u = testing::SampleUser(name, handle);
  u.Address.Assign(address);
  u.City.Assign(city);
  return u;
}

// Builds the 24 lines of a card's front: the board's return address as typed in SetUp, blank
// lines, then the user's address indented by 14 columns.
std::vector<std::string> CardFront(const BbsUserRecord& u) {
  std::vector<std::string> card = {"Quill Board", "1 Main St", "Dayton,OH 45402"};
  // Three lines are in place; growing to nine adds six empty ones, so the user's name falls on the
  // tenth line.
  card.resize(9);
  const std::string indent(14, ' ');
  card.push_back(indent + u.Name.Str());
  card.push_back(indent + u.Address.Str());
  card.push_back(indent + u.City.Trimmed() + " , " + u.State.Str());
  card.push_back(indent + u.Zip.Str());
  card.resize(24);
  return card;
}

// The two text lines repeat what the test writes to QLCARD.DAT, each with five blanks in front, so
// the two places must be changed together. Empty lines fill the back to 24, the same length as a
// front.
std::vector<std::string> CardBack(const std::string& salutation) {
  std::vector<std::string> back = {std::string(10, ' ') + salutation + ",", "     ", "     ",
                                   "     Thanks for calling Quill Board!", "     See you online."};
  back.resize(24);
  return back;
}

class NewUserRoadTest : public E2eBoardTest {
 protected:
  // Runs before SetUp, so the directory named in the settings as C:\VBBS\BULL is there when the
  // programs start.
  NewUserRoadTest() { fs::create_directories(dir_.path() / "VBBS" / "BULL"); }

  PtySession::Options Program(const std::string& name, std::vector<std::string> args = {}) const {
    PtySession::Options options = OnDriveC(name, work_);
    options.args = std::move(args);
    return options;
  }

  // Makes both settings files by driving the real qletinit, so the later programs run on what it
  // wrote. A fatal failure here keeps the test body from running.
  void SetUp() override {
    PtySession setup(Program("qletinit"));
    ASSERT_TRUE(setup.WaitForText(2, 4, "Configure QLET", kScreenWait)) << setup.ScreenText();
    // The working files stand before the menu is drawn.
    EXPECT_EQ(ReadFileBytes(work_ / "control.dat"), std::string(16, '\0'));
    for (const char* name : {"qlprint.dat", "qlphone.dat", "newuser.dat", "qlbull-a.dat",
                             "qlbull-b.dat", "qlset.cfg"}) {
      EXPECT_TRUE(fs::exists(work_ / name)) << name;
      EXPECT_EQ(fs::file_size(work_ / name), 0u) << name;
    }

    setup.SendKey(PtyKey::kEnter);
    AnswerPrompts(setup, {{"First Name: ", "Pat"},
                          {"Last Name: ", "Sysop"},
                          {"BBS Name: ", "Quill Board"},
                          {"Path to VBBS Data Directory: ", "C:\\VBBS\\DATA"},
                          {"Path to VBBS DB Directory: ", "C:\\VBBS\\DB"},
                          {"Path to VBBS Text Directory: ", "C:\\VBBS\\TEXT"},
                          {"BBS Mailing Address: ", "1 Main St"},
                          {"BBS City: ", "Dayton"},
                          {"BBS State: ", "OH"},
                          {"BBS Zip-Code: ", "45402"}});
    // Saved; then the menu's second entry, a new night's settings file.
    ASSERT_TRUE(Type(setup, {{0, 0, "[S] to Save", "S"},
                             {2, 4, "Configure QLET", "\t\r"},
                             {0, 0, "Filename For This Configuration File:", "nightly.cfg\r"}}));
    // Only the new-user bulletin is switched on, so a night's result can be read from control.dat,
    // the new-user file and that one bulletin.
    AnswerPrompts(setup, {{"Bulletin Path: ", "C:\\VBBS\\BULL"},
                          {"Pack Files (Y/N): ", "n"},
                          {"Create New-User Bulletin (Y/N): ", "y"},
                          {"New User-Bulletin Header: ", "New Callers"},
                          {"Create File-Leech Bulletin (Y/N): ", "n"},
                          {"Create Best-Uploader Bulletin (Y/N): ", "n"},
                          {"Create System Statistics Bulletin (Y/N): ", "n"},
                          {"Create User-Defined Bulletin-A (Y/N): ", "n"},
                          {"Create User-Defined Bulletin-B (Y/N): ", "n"},
                          {"Trim Newuser.Dat (Y/N): ", "n"}});
    ASSERT_TRUE(Type(setup, {{0, 0, "[S] to Save", "S"}, {2, 4, "Configure QLET", "\x1B"}}));
    ASSERT_EQ(setup.WaitExit(kScreenWait), 0);

    EXPECT_EQ(ReadFileBytes(work_ / "qlset.cfg"), kBoardSettings);
  }

  void RunNight() {
    PtySession night(Program("qlbull", {"nightly.cfg"}));
    ASSERT_EQ(night.WaitExit(30s), 0) << night.ScreenText();
  }
};

TEST_F(NewUserRoadTest, JoinersAreAnnouncedPrintedAndPurged) {
  ASSERT_EQ(SampleUsers(kRoadUsers), 0);
  // An exact size means that the joiners' bytes, added at the end below, start on a record
  // boundary.
  ASSERT_EQ(fs::file_size(data_ / "USERFILE.DAT"), kRoadUsers * BbsUserRecord::kSize);

  // The first night only counts the users.
  RunNight();
  // The explicit length of 4 keeps the zero bytes, at the first of which a plain string literal
  // would end. The first two bytes hold the user count, low byte first, and the next two the new
  // users: 5 and 0 here, 7 and 2 after the second night, 7 and 0 after the purge.
  EXPECT_EQ(ReadFileBytes(work_ / "control.dat"),
            std::string("\x05\0\0\0", 4) + std::string(12, '\0'));
  EXPECT_EQ(fs::file_size(work_ / kNewUserFileLower.text()), 0u);
  EXPECT_FALSE(fs::exists(dir_.path() / "VBBS" / "BULL" / "qlnewusr.ans"));

  // Two callers join the BBS.
  const BbsUserRecord alice = Joiner("Alice Walker", "Wanderer", "12 Elm Street", "  Xenia ");
  const BbsUserRecord bob = Joiner("Bob", "Marley", "7 Oak Road", "Kettering");
  std::string users = ReadFileBytes(data_ / "USERFILE.DAT");
  for (const auto& u : {alice, bob}) {
    Bytes encoded = u.Encode();
    users.append(encoded.begin(), encoded.end());
  }
  WriteFileBytes(data_ / "USERFILE.DAT", users);

  // The second night appends them to the new-user file and lists them.
  RunNight();
  EXPECT_EQ(ReadFileBytes(work_ / "control.dat"),
            std::string("\x07\0\x02\0", 4) + std::string(12, '\0'));
  EXPECT_EQ(ReadFileBytes(work_ / kNewUserFileLower.text()),
            BatchBytes(alice, 6, 'P') + BatchBytes(bob, 7, 'P'));
  const std::string bulletin = ReadFileBytes(dir_.path() / "VBBS" / "BULL" / "qlnewusr.ans");
  EXPECT_NE(bulletin.find("Wanderer"), std::string::npos);
  EXPECT_NE(bulletin.find("Marley"), std::string::npos);

  // The sysop's post-card text.
  WriteFileBytes(work_ / "QLCARD.DAT", "Thanks for calling Quill Board!\r\nSee you online.\r\n");

  PtySession qlet(Program("qlet"));
  ASSERT_TRUE(
      qlet.WaitForText(19, 17, " 2  New Users Since Maintenence Was Last Run...", kScreenWait))
      << qlet.ScreenText();
  // The awaited text starts with a blank in column 17, so column 18 holds the 2 and column 21 the
  // N of New.
  EXPECT_EQ(qlet.Cell(19, 18).fg, kLightGreen);
  EXPECT_EQ(qlet.Cell(19, 21).fg, kYellow);
  // Printer Functions, All Pending, the new-user file as cards.
  ASSERT_TRUE(Type(qlet, {{21, 32, "Select 1-5", "2"},
                          {20, 32, "Select 1-3", "2"},
                          {10, 11, "Select: [N]ew User-File", "n"},
                          {12, 10, "[C]ards", "c"}}));
  ASSERT_TRUE(Type(qlet, kCardsWithDefaultBacks));
  ASSERT_TRUE(Type(qlet, {{12, 22, "Ready forms and printer, then hit <CR>:", "\r"}}));
  // Stops at the purge question; the y follows separately, so the file can be read after printing
  // and before the purge.
  ASSERT_TRUE(Type(qlet, {PurgeAnswer("")}));

  // Before the purge both records are marked printed, and nothing else changed.
  EXPECT_EQ(ReadFileBytes(work_ / kNewUserFileLower.text()),
            BatchBytes(alice, 6, 'D') + BatchBytes(bob, 7, 'D'));
  qlet.SendText("y");
  // A key cuts the pack's pauses short; the main menu then drops it.
  ASSERT_TRUE(Type(qlet, {{0, 0, "Sorting QLPRINT.DAT", "x"}}));
  ASSERT_TRUE(Type(qlet, {{21, 32, "Select 1-5", "5"}}, 20s));
  ASSERT_EQ(qlet.WaitExit(kScreenWait), 0);

  EXPECT_EQ(ReadFileBytes(work_ / "control.dat"),
            std::string("\x07\0\0\0", 4) + std::string(12, '\0'));
  EXPECT_EQ(fs::file_size(work_ / kNewUserFileLower.text()), 0u);
  EXPECT_FALSE(fs::exists(work_ / "tempfile.tmp"));

  // All fronts come first, then all backs in the same order: two users give four blocks of 24, or
  // 96 lines.
  std::vector<std::string> expected = CardFront(alice);
  for (const auto& line : CardFront(bob)) expected.push_back(line);
  for (const auto& line : CardBack("Alice")) expected.push_back(line);
  for (const auto& line : CardBack("")) expected.push_back(line);
  std::string printed;
  for (const auto& line : expected) printed += line + "\r\n";
  // Comparing the whole output also catches a missing or repeated card and stray bytes sent to the
  // printer.
  EXPECT_EQ(ReadFileBytes(PrinterFile()), printed);
}

}  // namespace
}  // namespace quillet::e2e
