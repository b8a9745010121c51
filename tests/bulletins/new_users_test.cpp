// New-user detection and the control-record cycle over several nights.
#include "bulletins/new_users.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/formats/user_copy.h"
#include "tests/bulletins/bulletin_fixtures.h"

namespace quillet::testing {
namespace {

class NewUsersTest : public InTempDir {
 protected:
  // Record i has the handle USER i, so the same number gives the same bytes on each night. A
  // longer list then extends a shorter one, as when callers join at the end.
  static std::vector<BbsUserRecord> Users(int n) {
    std::vector<BbsUserRecord> users;
    for (int i = 1; i <= n; ++i) users.push_back(User("USER " + std::to_string(i)));
    return users;
  }
  // Sets the state a night starts from. The two 16-bit counts take bytes 0 to 3, so the reserved
  // text goes in from byte 4.
  static void Control(std::int16_t checked, std::int16_t fresh, std::string reserved = {}) {
    ControlRecord c;
    c.CheckedUserCount = checked;
    c.NewUserCount = fresh;
    Bytes b = c.Encode();
    std::string bytes(b.begin(), b.end());
    if (!reserved.empty()) bytes.replace(4, reserved.size(), reserved);
    WriteFileBytes("control.dat", bytes);
  }
  // One night on `users` records, copied from the BBS's user file; the
  // console text it printed. Each wait of the copy runs `duringWait` first.
  std::string Night(int users, std::function<void(int)> duringWait = {}) {
    // Both files get the same users: DetectNewUsers starts from the copy, qletdata.dat, and a
    // count below the last one makes it copy bbs/USERFILE.DAT again. Unless duringWait rewrites
    // that file, the further copies agree with the first.
    std::filesystem::create_directories("bbs");
    WriteUsers("bbs/USERFILE.DAT", Users(users));
    WriteUsers("qletdata.dat", Users(users));
    RunOnTape t;
    waits.clear();
    // The replaced sleep records the wait in milliseconds and returns at once, so the test does
    // not really wait. It runs ahead of a further copy, which makes it the place to change the
    // BBS's file; duringWait gets the wait's number, counted from 1.
    t.run.copyTiming.sleep = [&](std::chrono::milliseconds wait) {
      waits.push_back(wait.count());
      if (duringWait) duringWait(static_cast<int>(waits.size()));
    };
    t.Run(DetectNewUsers);
    // Taken from the run's memory, so a test can hold it against the record stored on disk.
    lastControl = t.run.control;
    return t.tape.str();
  }
  ControlRecord lastControl;
  std::vector<long> waits;
};

TEST_F(NewUsersTest, TheNightsOfTheControlRecordCycle) {
  // Each night starts from the files the one before left, so the rows work only in this order.
  // Going from 250 to 253 users makes 3 new; the fall to 240 adds none but moves the count, so
  // that 242 makes 2 more and newuser.dat holds 5.
  struct NightCase {
    int users;
    std::string console;
    std::int16_t checked, fresh;
    std::int64_t newUserRecords;
  } nights[] = {
      {250, "", 250, 0, 0},  // first run: only counted
      {253, " 3  New Users Since Quillet Last Checked!\n\nWriting to New-Users Batch-File...\n",
       253, 3, 3},
      {253, "No New Users Today, Pat\n", 253, 3, 3},  // last count left for QLET
      // The BBS removed users: confirmed by three more copies a second apart.
      {240,
       "The user file held 240 records, fewer than the 253 counted: copied 3 more times, the "
       "count follows it down.\n",
       240, 3, 3},
      {242, " 2  New Users Since Quillet Last Checked!\n\nWriting to New-Users Batch-File...\n",
       242, 2, 5},
      // An empty copy: the next night is a first run.
      {0,
       "The user file held 0 records, fewer than the 242 counted: copied 3 more times, the "
       "count follows it down.\n",
       0, 2, 5},
      {4, "", 4, 2, 5},
  };
  for (const NightCase& n : nights) {
    EXPECT_EQ(Night(n.users), n.console) << n.users;
    ControlRecord stored = ReadControlRecord(testing::ContextHere());
    EXPECT_EQ(stored.CheckedUserCount, n.checked) << n.users;
    EXPECT_EQ(stored.NewUserCount, n.fresh) << n.users;
    EXPECT_EQ(lastControl, stored) << "the statistics see what was written";
    EXPECT_EQ(BatchRecordCount(testing::ContextHere(), kNewUserFileLower), n.newUserRecords)
        << n.users;
  }
  // The new users are appended in user-file order, numbered as in the user file.
  std::vector<std::string> records =
      SplitRecords(ReadFileBytes(kNewUserFileLower.text()), BatchRecord::kSize);
  std::vector<BbsUserRecord> users = Users(253);
  // Record numbers count from 1 and the vector from 0, hence the minus 1 below. 241 and 242 follow
  // 253 because the count had fallen to 240 in between.
  const int numbers[] = {251, 252, 253, 241, 242};
  for (std::size_t i = 0; i < 5; ++i) {
    Bytes expected =
        MakeBatchRecord(users[static_cast<std::size_t>(numbers[i] - 1)], numbers[i]).Encode();
    EXPECT_EQ(records[i], std::string(expected.begin(), expected.end())) << i;
  }
  // The number field is five bytes from offset 202, a blank first; the mark is the single byte
  // before it.
  EXPECT_EQ(records[0].substr(202, 5), " 251 ");
  EXPECT_EQ(records[0].substr(201, 1), "P");
}

// Three further copies must all equal the first before the count falls: after 100, the copies 100,
// 100 and 99 differ by one record and the count stays 253. A copy that holds 253 again ends the
// copying early, here after the second.
TEST_F(NewUsersTest, AShortCopyLowersTheCountOnlyWhenEveryCopyAgrees) {
  // The BBS is rewriting its 253 users: what each confirming copy finds.
  struct Case {
    std::vector<int> confirming;
    std::string console;
    std::int16_t checked;
    std::int64_t newUserRecords;
  } cases[] = {
      {{120, 200, 240},
       "The user file held 100 records, fewer than the 253 counted: copied 3 more times, the "
       "copies disagree and the count stays.\n",
       253,
       0},
      {{100, 100, 99},
       "The user file held 100 records, fewer than the 253 counted: copied 3 more times, the "
       "copies disagree and the count stays.\n",
       253,
       0},
      // Whole again on the second try: a night like any other.
      {{180, 253},
       "The user file held 100 records, fewer than the 253 counted: copied 2 more times, it "
       "holds 253 records again.\nNo New Users Today, Pat\n",
       253,
       0},
  };
  for (const Case& c : cases) {
    // Each case starts again from 253 counted users and no newuser.dat, so its numbers do not rest
    // on the case before it.
    Control(253, 0);
    std::filesystem::remove("newuser.dat");
    const std::string console = Night(100, [&](int wait) {
      // The wait number counts from 1. at() throws when the night copies more often than the case
      // lists, so a copy too many fails the test.
      WriteUsers("bbs/USERFILE.DAT", Users(c.confirming.at(static_cast<std::size_t>(wait - 1))));
    });
    EXPECT_EQ(console, c.console) << c.confirming.size();
    EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, c.checked);
    EXPECT_EQ(BatchRecordCount(testing::ContextHere(), DosName("newuser.dat")), c.newUserRecords);
    // One wait of 1000 ms goes before each further copy, so the number of waits is the number of
    // copies made.
    EXPECT_EQ(waits, std::vector<long>(c.confirming.size(), 1000));
  }
  // The night after the rewrite ended: no old user counted as new.
  EXPECT_EQ(Night(253), "No New Users Today, Pat\n");
  // Had a short copy lowered the count to 100, this night would have taken 153 old users for new
  // ones.
  EXPECT_EQ(BatchRecordCount(testing::ContextHere(), DosName("newuser.dat")), 0);
}

TEST_F(NewUsersTest, NewUsersFollowTheRecordsAlreadyInTheFileAndReservedBytesStay) {
  WriteBatch(kNewUserFileLower.text(), {Batch("OLD ONE"), Batch("OLD TWO")});
  // One user counted and two in the file make USER 2 the only new one; it goes in as the third
  // record, after the two old ones.
  Control(1, 0, "reserved-bytes");  // 12 reserved bytes of content
  // Bytes past the end of the control record must survive as well: the night may change the two
  // counts, but what follows from byte 4 stays as it was.
  WriteFileBytes("control.dat", ReadFileBytes("control.dat") + "TAIL");
  Night(2);
  std::string control = ReadFileBytes("control.dat");
  EXPECT_EQ(control.substr(4), "reserved-bytesTAIL");
  std::vector<std::string> records =
      SplitRecords(ReadFileBytes(kNewUserFileLower.text()), BatchRecord::kSize);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(BatchRecord::Decode(ByteView(reinterpret_cast<const std::uint8_t*>(records[2].data()),
                                         records[2].size()))
                .Handle.Trimmed(),
            "USER 2");
}

// Hundreds of records on both sides, more than one run of them at a time: the
// file's whole records and then the new ones, its trailing part-record gone;
// a night that finds them already at the end (it died before control.dat was
// written) does not append them again.
TEST_F(NewUsersTest, ManyNewUsersFollowManyRecordsAndAreNeverAppendedTwice) {
  std::vector<BatchRecord> old;
  for (int i = 1; i <= 300; ++i) old.push_back(Batch("OLD " + std::to_string(i)));
  const std::string oldBytes = BatchBytes(old);
  // The 50 stray bytes are less than a record. Appending right after them would put the new
  // records out of step with the record length, so they must go.
  WriteFileBytes(kNewUserFileLower.text(), oldBytes + std::string(50, 'x'));
  std::vector<BbsUserRecord> users = Users(600);
  std::string expected = oldBytes;
  // 30 users are already counted, so records 31 to 600 are new, 570 in all.
  for (int r = 31; r <= 600; ++r) {
    Bytes b = MakeBatchRecord(users[static_cast<std::size_t>(r - 1)], r).Encode();
    expected.append(b.begin(), b.end());
  }
  for (int night = 1; night <= 2; ++night) {
    // Setting the count back to 30 makes the second night find the same 570 users again. The file
    // must stay as it is, yet the stored new-user count is still 570, not 0.
    Control(30, 0);
    Night(600);
    EXPECT_EQ(ReadFileBytes(kNewUserFileLower.text()), expected) << night;
    EXPECT_EQ(ReadControlRecord(testing::ContextHere()).NewUserCount, 570) << night;
  }
}

// Each count is judged by itself. With -5 and 7 the first check keeps the 7; with 3 and -2 the
// comparison with 3 users runs as usual and only the new-user count becomes 0.
TEST_F(NewUsersTest, ADamagedNegativeCountStartsAfreshAndIsReported) {
  struct Case {
    std::int16_t checked, fresh;
    std::string warning;  // the console's warning stream (here the tape)
    std::int16_t freshAfter;
  } cases[] = {
      {-5, 7, "qlbull: control.dat is damaged: checked user count -5; counted as a first check\n",
       7},
      {3, -2,
       "qlbull: control.dat is damaged: new user count -2; no new users kept\nNo New Users Today, "
       "Pat\n",
       0},
      {-1, -32768,
       "qlbull: control.dat is damaged: checked user count -1, new user count -32768; counted as a "
       "first check, no new users kept\n",
       0},
  };
  for (const Case& c : cases) {
    Control(c.checked, c.fresh);
    // A first check prints nothing after the warning, so "No New Users Today" follows only where
    // the checked count was usable.
    EXPECT_EQ(Night(3), c.warning);
    EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 3);
    EXPECT_EQ(ReadControlRecord(testing::ContextHere()).NewUserCount, c.freshAfter);
    EXPECT_EQ(BatchRecordCount(testing::ContextHere(), kNewUserFileLower), 0);
  }
}

TEST_F(NewUsersTest, AUserFileBeyond32767RecordsIsCheckedUpTo32767AndNeverWraps) {
  // A sparse copy: the records past the ones written read as zero bytes.
  WriteUsers("qletdata.dat", {});
  ASSERT_EQ(::truncate("qletdata.dat", 32770LL * static_cast<off_t>(BbsUserRecord::kSize)), 0);
  // 32767 is the largest value a signed 16-bit count can hold. With 32765 already counted, records
  // 32766 and 32767 are new, and the 3 beyond them are not looked at.
  Control(32765, 0);
  // Night would write qletdata.dat afresh, so this test runs the step directly on the copy it has
  // prepared.
  RunOnTape t;
  t.Run(DetectNewUsers);
  EXPECT_EQ(t.tape.str(),
            "The user file holds 32770 records; only the first 32767 are checked for new users.\n"
            " 2  New Users Since Quillet Last Checked!\n\nWriting to New-Users Batch-File...\n");
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 32767);
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).NewUserCount, 2);
  std::vector<std::string> records =
      SplitRecords(ReadFileBytes(kNewUserFileLower.text()), BatchRecord::kSize);
  ASSERT_EQ(records.size(), 2u);
  // A five-digit number keeps a blank and its first four digits.
  EXPECT_EQ(records[1].substr(202, 5), " 3276");
}

TEST_F(NewUsersTest, ADamagedFingerprintFileIsSaidAndTakenAsNone) {
  // The file is a two-byte count, low byte first, then records of a two-byte number and an 80-byte
  // fingerprint. 82 bytes fail because 80 are left after the count. The last two cases have a
  // fitting length but bad numbers: 0 is refused, and a number may not repeat the one before it.
  const std::string print = std::string(80, 'p');
  struct Case {
    std::string bytes;
    std::string damage;
  } cases[] = {
      {std::string(81, 'x'), "81 bytes are not a count and whole 82-byte records"},
      {std::string{'\x64', '\0'} + print, "82 bytes are not a count and whole 82-byte records"},
      {std::string{'\x64', '\0', '\0', '\0'} + print, "record number 0"},
      {std::string{'\x64', '\0', '\x65', '\0'} + print + std::string{'\x65', '\0'} + print,
       "record number 101 after 101"},
  };
  for (const Case& c : cases) {
    Control(100, 0);
    std::filesystem::remove("newuser.dat");
    WriteFileBytes("qlfinger.dat", c.bytes);
    EXPECT_EQ(Night(102), "qlbull: qlfinger.dat is damaged: " + c.damage +
                              "; its fingerprints are not used\n 2  New Users Since Quillet Last "
                              "Checked!\n\nWriting to New-Users Batch-File...\n");
    EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 102);
    EXPECT_EQ(BatchRecordCount(testing::ContextHere(), kNewUserFileLower), 2);
    // The damaged bytes are not left for the next night: the file reads as empty afterwards. With
    // no fingerprints to go by, both records past 100 counted as new.
    EXPECT_EQ(ReadFileBytes("qlfinger.dat"), "");
  }
}

// Nights on copies made as the night makes them, from a BBS user file that
// is rewritten, shrinks for real and grows again. Each night names the user
// file at its first copy and at each confirming copy after it.
class NewUsersAfterShortCopiesTest : public NewUsersTest {
 protected:
  // USER gives as many numbered users as its count says; another prefix gives one record with that
  // handle, whatever its count. A caller takes the record number after those before it: 198 users
  // and then BOB put BOB at 199.
  static std::vector<BbsUserRecord> Named(std::initializer_list<std::pair<const char*, int>> runs) {
    std::vector<BbsUserRecord> users;
    for (const auto& [prefix, count] : runs) {
      if (std::string_view(prefix) == "USER") {
        for (int i = 1; i <= count; ++i) users.push_back(User("USER " + std::to_string(i)));
      } else {
        users.push_back(User(prefix));
      }
    }
    return users;
  }
  std::string CopiedNight(const std::vector<std::vector<BbsUserRecord>>& files) {
    WriteUsers("bbs/USERFILE.DAT", files.at(0));
    RunOnTape t;
    std::size_t next = 1;
    t.run.copyTiming.sleep = [&](std::chrono::milliseconds) {
      // The index stops at the last entry, so a list with one entry is a user file that holds
      // still through all the copies.
      WriteUsers("bbs/USERFILE.DAT", files.at(std::min(next++, files.size() - 1)));
    };
    {
      // This lock ends with its block, before Run takes its own lock on the same directory.
      ChangingLock lock(testing::ContextHere());
      EXPECT_TRUE(CopyUserFile(lock, DosName("bbs"), kUserCopyFile, t.run.copyTiming).copied);
    }
    t.Run(DetectNewUsers);
    return t.tape.str();
  }
  // The record numbers qlfinger.dat keeps, after the count they go with.
  static std::vector<int> KeptNumbers() {
    std::vector<int> numbers;
    const std::string bytes = ReadFileBytes("qlfinger.dat");
    // The count takes bytes 0 and 1, so the first step is 2 and the later ones 82: the reads are
    // at 0, 2, 84 and so on. An empty file gives an empty list.
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += at == 0 ? 2 : 82)
      numbers.push_back(static_cast<unsigned char>(bytes[at]) |
                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    return numbers;
  }
  static std::vector<std::string> NewUserHandlesAndNumbers() {
    std::vector<std::string> out;
    // The handle is 40 bytes from offset 40 and the number 5 bytes from offset 202, with their
    // blanks trimmed: ANN in record 201 reads "ANN #201".
    for (const std::string& r : SplitRecords(ReadFileBytes("newuser.dat"), BatchRecord::kSize))
      out.push_back(std::string(TrimBlanks(r.substr(40, 40))) + " #" +
                    std::string(TrimBlanks(r.substr(202, 5))));
    return out;
  }
};

std::vector<int> WithCount(int count, std::vector<int> numbers) {
  numbers.insert(numbers.begin(), count);
  return numbers;
}

std::vector<int> Numbers(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// The first night falls to 100 and keeps fingerprints of 101 to 200; the second finds those users
// back, so only ANN at 201 is new. Then 199 to 201 are removed and kept. BOB and CY take 199 and
// 200 with other data, so they are new, and only 201, above the count of 200, stays kept.
TEST_F(NewUsersAfterShortCopiesTest, UsersWhoComeBackAreNotNewAndUsersWhoJoinAreNewOnce) {
  // The last night's file is back at 200 records, yet 199 and 200 are now DEE and EVE, not BOB and
  // CY. An equal count does not prove the same users, so both must still be found as new.
  const std::string kWholeAgain =
      "The user file held 198 records, fewer than the 200 counted: copied 1 more times, it holds "
      "200 records again.\n";
  struct NightCase {
    const char* what;
    std::vector<std::vector<BbsUserRecord>> files;
    std::string console;
    std::int16_t checked;
    std::vector<std::string> newUsers;  // all of newuser.dat after the night
    std::vector<int> kept;              // qlfinger.dat's count, then its record numbers
  } nights[] = {
      {"caught halfway through a rewrite that holds still for the copies",
       {Named({{"USER", 100}})},
       "The user file held 100 records, fewer than the 200 counted: copied 3 more times, the "
       "count follows it down.\n",
       100,
       {},
       WithCount(100, Numbers(101, 200))},
      {"rewritten whole, with one caller more",
       {Named({{"USER", 200}, {"ANN", 1}})},
       "100 users came back as they were before the user file was seen shorter: not counted as "
       "new.\n 1  New Users Since Quillet Last Checked!\n\nWriting to New-Users Batch-File...\n",
       201,
       {"ANN #201"},
       {}},
      {"the last three users removed",
       {Named({{"USER", 198}})},
       "The user file held 198 records, fewer than the 201 counted: copied 3 more times, the "
       "count follows it down.\n",
       198,
       {"ANN #201"},
       {198, 199, 200, 201}},
      {"two callers join in their places",
       {Named({{"USER", 198}, {"BOB", 1}, {"CY", 1}})},
       " 2  New Users Since Quillet Last Checked!\n\nWriting to New-Users Batch-File...\n",
       200,
       {"ANN #201", "BOB #199", "CY #200"},
       {200, 201}},
      {"two users removed while a caller joins during the copies",
       {Named({{"USER", 198}}), Named({{"USER", 198}, {"DEE", 1}, {"EVE", 1}})},
       kWholeAgain + " 2  New Users Since Quillet Last Checked!\n\nWriting to New-Users "
                     "Batch-File...\n",
       200,
       {"ANN #201", "BOB #199", "CY #200", "DEE #199", "EVE #200"},
       {200, 201}},
  };
  Control(200, 0);
  std::filesystem::create_directories("bbs");
  // The first night's BBS file holds only users 1 to 100, so the fingerprints of 101 to 200 can
  // come only from this earlier copy.
  WriteUsers("qletdata.dat", Users(200));
  // The nights share one directory: newuser.dat grows from row to row, and the count and the
  // fingerprints pass on to the next night.
  for (const NightCase& n : nights) {
    EXPECT_EQ(CopiedNight(n.files), n.console) << n.what;
    EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, n.checked) << n.what;
    EXPECT_EQ(NewUserHandlesAndNumbers(), n.newUsers) << n.what;
    EXPECT_EQ(KeptNumbers(), n.kept) << n.what;
  }
}

}  // namespace
}  // namespace quillet::testing
