/*
 * Drives AddToBatch with scripted keys and checks both the screen and the bytes left on disk. A
 * run appends the manager's current user to the batch file its key picks, unless that file already
 * has a record with the same handle or the user quits. SetCurrent comes before such a key, since
 * the record to append is the one it prepares. The batch files are real files in the working
 * directory, so a file that a test has not written is expected to be missing.
 */
#include "manager/add_to_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

class AddToBatchTest : public ManagerTest {
 protected:
  // currentBatch is built from currentUser, so the user has to be assigned first; the three fields
  // then describe one and the same user.
  void SetCurrent(std::string_view name, std::string_view handle, std::int32_t number) {
    manager.currentUser = SampleUser(name, handle);
    manager.currentUserNumber = number;
    manager.currentBatch = MakeBatchRecord(manager.currentUser, number);
  }
  BatchRecord Record(std::string_view name, std::string_view handle, std::int32_t number,
                     std::string_view mark = "P") {
    BatchRecord record = MakeBatchRecord(SampleUser(name, handle), number);
    record.Mark.Assign(mark);
    return record;
  }
};

TEST_F(AddToBatchTest, ChoiceLine) {
  // No key is queued, so the call draws its line and then throws, which leaves the line on the
  // screen to be checked.
  EXPECT_THROW(AddToBatch(manager), OutOfKeys);  // waiting for the key
  EXPECT_EQ(ShownRow(screen(), 14),
            "  Add to: [A]Bulletin-A, [B]Bulletin-B, [P]rint-file, [L]Phone-List, [Q]uit [ ] ");
  EXPECT_EQ(ColourRuns(screen(), 14, 1, 79),
            "1-11:15/0 12:14/0 13-26:15/0 27:14/0 28-41:15/0 42:14/0 43-55:15/0 56:14/0 "
            "57-70:15/0 71:14/0 72-79:15/0");
}

struct KeyFile {
  char key;
  const char* file;
};

class EachFile : public AddToBatchTest, public ::testing::WithParamInterface<KeyFile> {};

TEST_P(EachFile, AppendsTheUserAfterEveryRecordAlreadyThere) {
  const KeyFile& c = GetParam();
  // One record is marked D, to show that marked records stay and the new one still goes after
  // them.
  const std::vector<BatchRecord> before = {Record("Old One", "old1", 2, "D"),
                                           Record("Old Two", "old2", 9)};
  WriteBatchFile(c.file, before);
  SetCurrent("Ann Lee", "annie", 17);
  console.Type(std::string(1, static_cast<char>(c.key + ('a' - 'A'))));  // lower case is taken too

  AddToBatch(manager);

  std::vector<BatchRecord> expected = before;
  expected.push_back(MakeBatchRecord(SampleUser("Ann Lee", "annie"), 17));
  EXPECT_EQ(ReadBatchRecords(c.file), expected);
  EXPECT_EQ(expected.back().Mark.Str(), "P");
  EXPECT_EQ(expected.back().UserNumber.Str(), " 17  ");
  EXPECT_EQ(manager.CurrentBatchFile, c.file);
  // Only the chosen file was written beforehand, so the other three must not exist at all.
  for (std::string_view other :
       {kBulletinListA.text(), kBulletinListB.text(), kPrintQueue.text(), kPhoneBook.text()}) {
    if (other == c.file) continue;
    EXPECT_FALSE(std::filesystem::exists(other)) << other;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EachFile,
    ::testing::Values(KeyFile{'A', "QLBULL-A.DAT"}, KeyFile{'B', "QLBULL-B.DAT"},
                      KeyFile{'P', "QLPRINT.DAT"}, KeyFile{'L', "QLPHONE.DAT"}),
    [](const ::testing::TestParamInfo<KeyFile>& p) { return std::string("key_") + p.param.key; });

TEST_F(AddToBatchTest, AMissingFileIsCreatedWithTheUserAsRecordOne) {
  SetCurrent("Ann Lee", "annie", 3);
  console.Type("L");
  AddToBatch(manager);
  Bytes encoded = MakeBatchRecord(SampleUser("Ann Lee", "annie"), 3).Encode();
  EXPECT_EQ(ReadFileBytes(kPhoneBook.text()), std::string(encoded.begin(), encoded.end()));
}

TEST_F(AddToBatchTest, TheSameUserTwiceIsRefused) {
  SetCurrent("Ann Lee", "annie", 3);
  console.Type("L");
  AddToBatch(manager);
  const std::string once = ReadFileBytes(kPhoneBook.text());

  console.Type("L");
  AddToBatch(manager);

  EXPECT_EQ(ReadFileBytes(kPhoneBook.text()), once);
  // One pause over both calls: the successful add makes none.
  ASSERT_EQ(console.pauses.size(), 1u);
  const Screen& shown = console.pauses[0];
  const std::string message = "Record already exists in QLPHONE.DAT No Update Performed...";
  EXPECT_EQ(ShownRowTrimmed(shown, 20), std::string(9, ' ') + message);
  // The message has 59 characters and starts in column 10, so it ends in column 9 + 59 = 68.
  EXPECT_EQ(ColourRuns(shown, 20, 10, 9 + static_cast<int>(message.size())), "10-68:12/0");
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(2));
  EXPECT_EQ(ShownRowTrimmed(screen(), 20), "");
}

struct DuplicateCase {
  const char* title;
  BatchRecord stored;
  bool refused;
};

class Duplicates : public AddToBatchTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(Duplicates, TheHandleIsComparedWhole) {
  const DuplicateCase& c = GetParam();
  WriteBatchFile(kPrintQueue.text(), {c.stored});
  const std::string before = ReadFileBytes(kPrintQueue.text());
  SetCurrent("Ann Lee", "annie", 3);
  console.Type("P");
  AddToBatch(manager);
  EXPECT_EQ(ReadBatchRecords(kPrintQueue.text()).size(), c.refused ? 1u : 2u);
  if (c.refused) {
    EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), before);
  }
}

BatchRecord Stored(const char* name, const char* handle, const char* mark = "P") {
  // User number 8 differs from the current user's 3, so a refusal cannot come from the number.
  BatchRecord record = MakeBatchRecord(SampleUser(name, handle), 8);
  record.Mark.Assign(mark);
  return record;
}

// The handle alone decides, letter case and leading blanks included. "ann" is the start of
// "annie", so a comparison that stopped at the shorter handle would wrongly refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Duplicates,
    ::testing::Values(
        DuplicateCase{"MarkedDeletedButNotPacked", Stored("Ann Lee", "annie", "D"), true},
        DuplicateCase{"AnotherUserWithTheSameHandle", Stored("Zed Moe", "annie"), true},
        DuplicateCase{"HandleInAnotherLetterCase", Stored("Ann Lee", "Annie"), false},
        DuplicateCase{"HandleWithALeadingBlank", Stored("Ann Lee", " annie"), false},
        DuplicateCase{"SameNameOtherHandle", Stored("Ann Lee", "ann"), false}),
    [](const ::testing::TestParamInfo<DuplicateCase>& param) {
      return std::string(param.param.title);
    });

TEST_F(AddToBatchTest, OneUserCanBeInEveryFile) {
  SetCurrent("Ann Lee", "annie", 3);
  console.Type("ABPL");
  // Each call takes one of the four queued keys. The same handle is accepted four times because
  // duplicates are looked for only in the chosen file.
  for (int i = 0; i < 4; ++i) AddToBatch(manager);
  for (std::string_view file :
       {kBulletinListA.text(), kBulletinListB.text(), kPrintQueue.text(), kPhoneBook.text()})
    EXPECT_EQ(ReadBatchRecords(file).size(), 1u) << file;
  EXPECT_TRUE(console.pauses.empty());  // no refusal
}

TEST_F(AddToBatchTest, QuitChangesNothing) {
  manager.CurrentBatchFile = kNewUserFile.str();
  SetCurrent("Ann Lee", "annie", 3);
  // The x is not a choice and is passed over; the q then ends the call.
  console.Type("xq");
  AddToBatch(manager);
  EXPECT_EQ(manager.CurrentBatchFile, "NEWUSER.DAT");
  for (std::string_view file :
       {kBulletinListA.text(), kBulletinListB.text(), kPrintQueue.text(), kPhoneBook.text()})
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

TEST_F(AddToBatchTest, ATrailingPartOfARecordIsOverwrittenByTheNewRecord) {
  WriteBatchFile(kPhoneBook.text(), {Stored("Zed Moe", "zed")});
  WriteFileBytes(kPhoneBook.text(), ReadFileBytes(kPhoneBook.text()) + std::string(100, 'x'));
  SetCurrent("Ann Lee", "annie", 3);
  console.Type("L");
  AddToBatch(manager);
  // The new record starts right after the last whole record and covers the 100 stray bytes.
  // Appending at the end of the file would leave it 100 bytes longer than two records.
  EXPECT_EQ(std::filesystem::file_size(kPhoneBook.text()), 2 * BatchRecord::kSize);
  EXPECT_EQ(ReadBatchRecords(kPhoneBook.text())[1], manager.currentBatch);
}

}  // namespace
}  // namespace quillet::testing
