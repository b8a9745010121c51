// The best-uploader and file-leech rankings and bulletins.
#include "bulletins/top_ten.h"

#include <gtest/gtest.h>

#include <random>

#include "common/files/record_file.h"
#include "tests/bulletins/bulletin_fixtures.h"

namespace quillet::testing {
namespace {

// The selection as the old generator made it: ten passes over the file,
// each keeping the strictly largest count not yet placed.
RankTable LiteralTenPasses(const std::string& userFile, const RankRule& rule) {
  RankTable slots;
  RecordFile users(testing::ContextHere(), DosName(userFile), BbsUserRecord::kSize);
  const std::int64_t n = users.Count();
  for (std::size_t place = 0; place < 10; ++place) {
    for (std::int64_t r = 1; r <= n; ++r) {
      BbsUserRecord u = BbsUserRecord::Decode(users.Read(r));
      std::string handle = u.Handle.Trimmed();
      std::int32_t count = rule.kind == RankKind::kFileLeeches ? u.Downloads : u.Uploads;
      bool placed = false;
      for (const RankSlot& s : slots) placed = placed || (s.Handle == handle && s.Count == count);
      if (placed) continue;
      std::string upper = handle;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "SYSOP") continue;
      if (rule.kind == RankKind::kFileLeeches &&
          !(static_cast<float>(u.Security) < rule.excludeLevel && u.Uploads == 0))
        continue;
      if (count > slots[place].Count) slots[place] = RankSlot{handle, count};
    }
  }
  return slots;
}

class TopTenTest : public InTempDir {};

TEST_F(TopTenTest, OnePassPlacesExactlyAsTenPassesOnGeneratedUserFiles) {
  std::mt19937 random(20240611);
  // Few handles and small counts, so ties, repeated handle-and-count pairs,
  // sysops and negative counts all turn up often.
  const std::vector<std::string> handles = {"ANN", "BOB", " CARL", "ann", "SYSOP", " sysop ",
                                            "DEE", "ED",  "",      "FAY", "GUS",   "HAL"};
  for (int file = 0; file < 400; ++file) {
    std::uniform_int_distribution<int> size(0, 60), pick(0, static_cast<int>(handles.size()) - 1),
        count(-2, file % 3 == 0 ? 4 : 40), security(0, 20), upload(0, 3);
    std::vector<BbsUserRecord> users;
    int n = size(random);
    for (int i = 0; i < n; ++i) {
      int up = upload(random) == 0 ? 0 : count(random);
      users.push_back(User(handles[pick(random)], up, count(random),
                           static_cast<std::int16_t>(security(random))));
    }
    WriteUsers("users.dat", users);
    const RankRule rules[] = {{RankKind::kBestUploaders, 0},
                              {RankKind::kFileLeeches, 10.0f},
                              {RankKind::kFileLeeches, 10.5f}};
    for (const RankRule& rule : rules)
      ASSERT_EQ(RankTopTen(testing::ContextHere(), DosName("users.dat"), rule),
                LiteralTenPasses("users.dat", rule))
          << "file " << file;
    // All three from the same one pass, as a night with both bulletins ranks them.
    std::vector<RankTable> together =
        RankTopTen(testing::ContextHere(), DosName("users.dat"), rules);
    for (std::size_t i = 0; i < 3; ++i)
      ASSERT_EQ(together[i], LiteralTenPasses("users.dat", rules[i])) << "file " << file;
  }
}

TEST_F(TopTenTest, TiesRepeatsAndTheSysopAreRankedAsBefore) {
  WriteUsers("users.dat", {User("ANN", 5), User("BOB", 9), User("CARL", 5), User("  sysop ", 99),
                           User("BOB", 9), User(" ANN ", 5), User("DEE", 0, 7)});
  RankTable t =
      RankTopTen(testing::ContextHere(), DosName("users.dat"), {RankKind::kBestUploaders, 0});
  // BOB twice with 9 is one user; ANN before CARL by record number; DEE
  // only downloads; the rest of the places stay empty.
  EXPECT_EQ(t[0], (RankSlot{"BOB", 9}));
  EXPECT_EQ(t[1], (RankSlot{"ANN", 5}));
  EXPECT_EQ(t[2], (RankSlot{"CARL", 5}));
  for (std::size_t i = 3; i < 10; ++i) EXPECT_EQ(t[i], RankSlot{}) << i;
}

TEST_F(TopTenTest, LeechesAreBelowTheLevelAndNeverUpload) {
  WriteUsers("users.dat",
             {User("EQUAL", 0, 50, 100), User("BELOW", 0, 40, 99), User("UPLOADER", 1, 900, 10),
              User("NOTHING", 0, 0, 10), User("SYSOP", 0, 999, 10)});
  RankTable t =
      RankTopTen(testing::ContextHere(), DosName("users.dat"), {RankKind::kFileLeeches, 100});
  EXPECT_EQ(t[0], (RankSlot{"BELOW", 40}));
  EXPECT_EQ(t[1], RankSlot{});
}

TEST(TopTenEntryTest, EntriesFillTheRowAndALongHandleGivesWayToTheCount) {
  struct Case {
    RankSlot slot;
    std::string expected;
  } cases[] = {
      // 28 bytes: 18 blanks before, 17 after.
      {{"JOHN DOE", 15}, TopTenRow(18, "JOHN DOE", " 15", 17)},
      {{"", 0}, TopTenRow(22, "", " 0", 22)},
      // 40 + 10 + 11 + 7 = 68 bytes: the handle keeps 35, no blanks are left.
      {{std::string(40, 'H'), 2147483647}, TopTenRow(0, std::string(35, 'H'), " 2147483647", 0)},
      {{std::string(40, 'H'), -2147483647 - 1},
       TopTenRow(0, std::string(35, 'H'), "-2147483648", 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TopTenEntry(c.slot), c.expected) << c.slot.Handle;
    EXPECT_EQ(TopTenEntry(c.slot).size(), 63u);
  }
}

TEST_F(TopTenTest, LeechBulletinIsTheWholeFrameWithTenRows) {
  std::filesystem::create_directory("bull");
  WriteUsers("qletdata.dat", {User("JOHN DOE", 0, 15), User("SYSOP", 0, 80), User("AL", 0, 7)});
  // A trailing part of a record, long enough to hold a count, is no user.
  WriteFileBytes("qletdata.dat", ReadFileBytes("qletdata.dat") +
                                     UserBytes({User("PARTIAL", 0, 999)}).substr(0, 900));
  RunOnTape t;
  t.run.settings.LeechHeader = "Top Leeches";
  t.run.settings.LeechExcludeLevel = 50;
  t.Run(LeechBulletin);
  // JOHN DOE with 15 and AL with 7, then eight empty places with 0.
  EXPECT_EQ(ReadFileBytes("bull/qlleech.ans"), Golden("qlleech-top-leeches.ans"));
  EXPECT_EQ(t.tape.str(), "Creating Top Leeches..........\n");
}

TEST_F(TopTenTest, BestUploaderBulletinOfAnEmptyUserCopyShowsTenZeroRows) {
  std::filesystem::create_directory("bull");
  RunOnTape t;
  t.run.settings.BestUploaderHeader = "Best Uploaders";
  t.Run(BestUploaderBulletin);
  EXPECT_EQ(ReadFileBytes("bull/qlbestul.ans"), Golden("qlbestul-no-users.ans"));
  EXPECT_FALSE(std::filesystem::exists("qletdata.dat"));  // read as empty, not created
}

TEST_F(TopTenTest, LeechLevelThatIsNoNumberSkipsTheBulletinAndKeepsTheOldOne) {
  std::filesystem::create_directory("bull");
  WriteFileBytes("bull/qlleech.ans", "last night's");
  WriteUsers("qletdata.dat", {User("AL", 0, 7)});
  RunOnTape t;
  t.run.settings.LeechExcludeLevel = std::nullopt;
  t.Run(LeechBulletin);
  EXPECT_EQ(ReadFileBytes("bull/qlleech.ans"), "last night's");
  EXPECT_EQ(t.tape.str(),
            "Line 7 of BULL.CFG holds no security level... Skipping the File-Leech Bulletin...\n");
}

}  // namespace
}  // namespace quillet::testing
