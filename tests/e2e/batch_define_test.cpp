// The real manager defines a phone book by flag from the BBS user file and
// packs the batch files; the phone book's bytes are checked afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "tests/e2e/fixture.h"
#include "tests/support/sample_user.h"

namespace quillet::e2e {
namespace {

BbsUserRecord Caller(const char* name, const char* handle, const char* flags) {
  BbsUserRecord u = testing::SampleUser(name, handle);
  u.Flags.Assign(flags);
  return u;
}

class BatchDefineE2eTest : public E2eBoardTest {
 protected:
  BatchDefineE2eTest() { WriteFileBytes(work_ / "qlset.cfg", kBoardSettings); }

  static void AtBatchMenu(PtySession& s) {
    ASSERT_TRUE(s.WaitForText(20, 33, "Select 1-5 [", kScreenWait)) << s.ScreenText();
    ASSERT_TRUE(s.WaitForText(5, 20, "│           Batch Utilities             │", kScreenWait));
  }
};

TEST_F(BatchDefineE2eTest, DefinesPhoneBookByFlagAndPacks) {
  const std::vector<BbsUserRecord> users = {
      Caller("Alice Walker", "Wanderer", "A"),  // 1: added
      Caller("Bob Hope", "Funny", "B"),         // 2: no A
      Caller("Cy Young", "Pitcher", "xaz"),     // 3: added, lower-case a
      Caller("Al Other", "Wanderer", "A"),      // 4: handle already added
      Caller("Dee Dee", "Friend", "ZA"),        // 5: handle already in the book
  };
  std::string userFile;
  for (const auto& u : users) userFile += Stored(u);
  WriteFileBytes(data_ / "USERFILE.DAT", userFile);

  BatchRecord gone = MakeBatchRecord(Caller("Gone Away", "Ghost", ""), 90);
  gone.Mark.Assign("D");
  const BatchRecord friendOf = MakeBatchRecord(Caller("Old Friend", "Friend", ""), 91);
  WriteFileBytes(work_ / kPhoneBookLower.text(), Stored(gone) + Stored(friendOf));

  PtySession qlet(Qlet());
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();

  // Batch Utilities, Define Batch: by flag "a" into the phone book.
  qlet.SendText("3");
  AtBatchMenu(qlet);
  qlet.SendText("3");
  ASSERT_TRUE(qlet.WaitForText(23, 23, "By [F]lags, [S]ecurity, or [Q]uit:", kScreenWait))
      << qlet.ScreenText();
  EXPECT_EQ(qlet.Cell(23, 27).fg, kYellow);
  qlet.SendText("f");
  ASSERT_TRUE(qlet.WaitForText(23, 22, "Enter User Flag to select...", kScreenWait));
  qlet.SendText("a");
  ASSERT_TRUE(qlet.WaitForText(23, 24, "[L]Phone or [P]rint-Queue, or [Q]uit:", kScreenWait));
  qlet.SendText("l");
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();
  EXPECT_EQ(ReadFileBytes(work_ / kPhoneBookLower.text()),
            Stored(gone) + Stored(friendOf) + Stored(MakeBatchRecord(users[0], 1)) +
                Stored(MakeBatchRecord(users[2], 3)));

  // Batch Utilities, Pack Files. A key pressed during the first pause ends
  // it and every later one, and the main menu then ignores it.
  qlet.SendText("3");
  AtBatchMenu(qlet);
  qlet.SendText("4");
  ASSERT_TRUE(qlet.WaitForText(1, 1, "Sorting QLPRINT.DAT", kScreenWait)) << qlet.ScreenText();
  EXPECT_EQ(qlet.Cell(1, 1).fg, kYellow);
  qlet.SendText("x");
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();

  EXPECT_EQ(ReadFileBytes(work_ / kPhoneBookLower.text()),
            Stored(friendOf) + Stored(MakeBatchRecord(users[0], 1)) +
                Stored(MakeBatchRecord(users[2], 3)));
  for (const char* name : {"QLPRINT.DAT", "QLBULL-A.DAT", "QLBULL-B.DAT", "NEWUSER.DAT"}) {
    ASSERT_TRUE(fs::exists(work_ / name)) << name;
    EXPECT_EQ(fs::file_size(work_ / name), 0u) << name;
  }
  EXPECT_FALSE(fs::exists(work_ / "tempfile.tmp"));

  qlet.SendText("5");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
  EXPECT_TRUE(qlet.ModesRestored());
}

}  // namespace
}  // namespace quillet::e2e
