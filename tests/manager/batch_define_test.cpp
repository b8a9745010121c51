// Define Batch: selection by flag and by level, duplicates by handle, the
// pending-jobs question, and the fast duplicate test against a literal scan.
#include "manager/batch_define.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/record_file.h"
#include "common/formats/batch.h"
#include "manager/screens.h"
#include "tests/manager/batch_steps.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

// Builds a user from the two fields a definition can select by, plus the handle that decides
// duplicates. The name follows from the handle, so records of different handles also differ in
// name.
BbsUserRecord User(std::string_view handle, std::string_view flags, std::int16_t security) {
  BbsUserRecord user = SampleUser("Name of " + std::string(handle), handle);
  user.Flags.Assign(flags);
  user.Security = security;
  return user;
}

class BatchDefineTest : public ManagerTest {};

TEST_F(BatchDefineTest, ByFlagAppendsSelectedUsersOnceEach) {
  const std::vector<BbsUserRecord> users = {
      User("able", "AB", 10),   // 1: selected
      User("baker", "b", 20),   // 2: no A
      User("cole", "xaz", 30),  // 3: lower-case a matches
      User("able", "A", 10),    // 4: same handle as user 1
      User("dee", "QA", 99),    // 5: already in the phone book
      User("Able", "A", 10),    // 6: another handle: case counts
  };
  WriteUserFile(users);
  // Number 40 is not dee's position in the user file, which is 5, so a record rewritten from the
  // user file would differ from the one that was there.
  const BatchRecord existing = MakeBatchRecord(User("dee", "", 1), 40);
  WriteBatchFile(kPhoneBookLower.text(), {existing});
  // Each string is one step, handed over when the program waits for input; shown.at(i) is the
  // screen as it stood just before step i.
  KeySteps steps(console, {"f", "a", "l"});

  BatchDefinition(manager);

  // The number in each new record is the user's one-based position in the user file, counting the
  // users passed over: 1, 3 and 6 here.
  const std::vector<BatchRecord> expected = {existing, MakeBatchRecord(users[0], 1),
                                             MakeBatchRecord(users[2], 3),
                                             MakeBatchRecord(users[5], 6)};
  EXPECT_EQ(ReadBatchRecords(kPhoneBookLower.text()), expected);
  EXPECT_EQ(manager.CurrentBatchFile, "qlphone.dat");
  EXPECT_EQ(steps.StepsTaken(), 3u);  // no pending-jobs question for the phone book

  const Screen& mode = steps.shown.at(0);
  EXPECT_EQ(ShownRowTrimmed(mode, 23), std::string(22, ' ') + "By [F]lags, [S]ecurity, or [Q]uit:");
  EXPECT_EQ(ColourRuns(mode, 23, 23, 57),
            "23-26:15/0 27:14/0 28-35:15/0 36:14/0 37-50:15/0 51:14/0 52-57:15/0");
  EXPECT_EQ(mode.CursorCol(), 19);
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(1), 23),
            std::string(21, ' ') + "Enter User Flag to select...");
  EXPECT_EQ(ColourRuns(steps.shown.at(1), 23, 22, 49), "22-49:10/0");
  const Screen& target = steps.shown.at(2);
  EXPECT_EQ(ShownRowTrimmed(target, 23),
            std::string(23, ' ') + "[L]Phone or [P]rint-Queue, or [Q]uit:");
  EXPECT_EQ(ColourRuns(target, 23, 24, 60),
            "24:15/0 25:14/0 26-36:15/0 37:14/0 38-54:15/0 55:14/0 56-60:15/0");
  EXPECT_EQ(ShownRowTrimmed(screen(), 23), "");

  // The same definition again finds every handle already there.
  const std::string once = ReadFileBytes(kPhoneBookLower.text());
  // The keys are in upper case this time, which must select the same users.
  KeySteps again(console, {"F", "A", "L"});
  BatchDefinition(manager);
  EXPECT_EQ(ReadFileBytes(kPhoneBookLower.text()), once);
}

TEST_F(BatchDefineTest, BySecurityTakesExactlyThatLevelAndIgnoresFlags) {
  // Levels 9 and 11 lie on either side of 10, so a test for "at least" or "at most" would take one
  // user too many.
  const std::vector<BbsUserRecord> users = {User("nine", "S", 9), User("ten", "", 10),
                                            User("eleven", "S", 11), User("tenagain", "Q", 10)};
  WriteUserFile(users);
  // A non-number is refused by the input layer and read again.
  KeySteps steps(console, {"s", "ten\r", "10\r", "p"});

  BatchDefinition(manager);

  EXPECT_EQ(ReadBatchRecords(kPrintQueueLower.text()),
            (std::vector<BatchRecord>{MakeBatchRecord(users[1], 2), MakeBatchRecord(users[3], 4)}));
  EXPECT_EQ(manager.CurrentBatchFile, "qlprint.dat");
  // Three questions but four steps, because the refused "ten" takes a step of its own.
  EXPECT_EQ(steps.StepsTaken(), 4u);  // an empty print queue asks nothing
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(1), 23),
            std::string(24, ' ') + "Enter Security-Level to Include: ?");
  EXPECT_EQ(ColourRuns(steps.shown.at(1), 23, 25, 58), "25-58:10/0");
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(2), 24), "Redo from start");
}

TEST_F(BatchDefineTest, FlagModeIgnoresLevelsAndFractionalLevelSelectsNobody) {
  WriteUserFile({User("ten", "", 10), User("flagged", "S", 3)});
  // The flag is typed in lower case and stored in upper case. The user with level 10 has no flags
  // and must be passed over.
  KeySteps byFlag(console, {"F", "s", "L"});
  BatchDefinition(manager);
  EXPECT_EQ(ReadBatchRecords(kPhoneBookLower.text()),
            std::vector<BatchRecord>{MakeBatchRecord(User("flagged", "S", 3), 2)});

  // The level is compared with its fraction. Cutting 10.5 down to 10 would select the first user,
  // and nobody may be selected here.
  KeySteps fractional(console, {"S", "10.5\r", "P"});
  BatchDefinition(manager);
  // The target is created even when no user is selected.
  ASSERT_TRUE(DosFileExists(testing::ContextHere(), kPrintQueueLower));
  EXPECT_EQ(ReadFileBytes(kPrintQueueLower.text()), "");
}

TEST_F(BatchDefineTest, BlankFlagSelectsUsersWithABlankInTheirFlags) {
  // Unused places in the Flags field are blanks. The 26 letters fill the field and leave none,
  // while "AB" leaves blanks behind it, so only the second user matches.
  WriteUserFile({User("full", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1), User("some", "AB", 1)});
  KeySteps steps(console, {"f", " ", "l"});
  BatchDefinition(manager);
  EXPECT_EQ(ReadBatchRecords(kPhoneBookLower.text()),
            std::vector<BatchRecord>{MakeBatchRecord(User("some", "AB", 1), 2)});
}

TEST_F(BatchDefineTest, PendingJobsQuestionGuardsTheFilledPrintQueue) {
  WriteUserFile({User("able", "A", 10)});
  const BatchRecord pending = MakeBatchRecord(User("old", "", 1), 5);
  WriteBatchFile(kPrintQueue.text(), {pending});
  const std::string before = ReadFileBytes(kPrintQueue.text());

  // The x is no answer to the question and is passed over; the n then ends the definition before
  // anything is written.
  KeySteps no(console, {"f", "a", "p", "x", "n"});
  BatchDefinition(manager);
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), before);
  const Screen& asked = no.shown.at(3);
  EXPECT_EQ(ShownRowTrimmed(asked, 23),
            std::string(14, ' ') + "There are pending Jobs in the Print-Queue, Continue?(Y/N)");
  EXPECT_EQ(ColourRuns(asked, 23, 15, 71), "15-71:12/0");
  EXPECT_EQ(ShownRowTrimmed(screen(), 23), "");

  // The n left the queue as it was, so the same question comes up again, and the y adds the new
  // user after the pending record.
  KeySteps yes(console, {"f", "a", "p", "y"});
  BatchDefinition(manager);
  EXPECT_EQ(ReadBatchRecords(kPrintQueue.text()),
            (std::vector<BatchRecord>{pending, MakeBatchRecord(User("able", "A", 10), 1)}));
}

// While the pending-jobs question waits, a night packs the print queue
// (replacing it by rename) and another QLET appends to it: the Y answer
// adds the users to the queue as it is then, after every record in it, and
// the duplicate test reads it as it is then.
TEST_F(BatchDefineTest, AnswerAfterTheQueueChangedAppendsToTheLiveQueue) {
  WriteUserFile({User("able", "A", 10), User("baker", "A", 10), User("cole", "A", 10)});
  BatchRecord printed = MakeBatchRecord(User("old", "", 1), 5);
  printed.Mark.Assign("D");
  const BatchRecord kept = MakeBatchRecord(User("kept", "", 1), 6);
  // The same record that the definition would make for user 2, so that user has become a duplicate
  // by the time the answer is given.
  const BatchRecord baker = MakeBatchRecord(User("baker", "A", 10), 2);
  WriteBatchFile(kPrintQueue.text(), {printed, kept});

  KeySteps steps(console, {"f", "a", "p", "y"});
  steps.beforeStep = [&](std::size_t step) {
    // Step 3 is the y, so the changes below happen while the question is on the screen.
    if (step != 3) return;
    // Written under another name and renamed over the queue, so the queue's name then leads to a
    // different file. Records added through a file opened before the rename would not reach it.
    WriteBatchFile("packed.dat", {kept});
    std::filesystem::rename("packed.dat", kPrintQueue.text());
    BatchFile(testing::ContextHere(), kPrintQueue).Append(LockHere(), baker);
  };
  BatchDefinition(manager);

  // The printed record is gone, baker stands once, and able and cole follow with their user file
  // positions 1 and 3.
  EXPECT_EQ(ReadBatchRecords(kPrintQueue.text()),
            (std::vector<BatchRecord>{kept, baker, MakeBatchRecord(User("able", "A", 10), 1),
                                      MakeBatchRecord(User("cole", "A", 10), 3)}));
}

TEST_F(BatchDefineTest, QuitAtEitherQuestionTouchesNoFile) {
  WriteUserFile({User("able", "A", 10)});
  KeySteps atMode(console, {"q"});
  BatchDefinition(manager);
  // The flag has been chosen by now, but a quit at the target question must still come before
  // either batch file is created.
  KeySteps atTarget(console, {"f", "a", "Q"});
  BatchDefinition(manager);
  EXPECT_FALSE(DosFileExists(testing::ContextHere(), kPhoneBookLower));
  EXPECT_FALSE(DosFileExists(testing::ContextHere(), kPrintQueueLower));
  EXPECT_EQ(manager.CurrentBatchFile, "");
}

TEST_F(BatchDefineTest, MissingUserCopySelectsNobodyAndIsNotCreated) {
  KeySteps steps(console, {"f", "a", "l"});
  BatchDefinition(manager);
  // Looking for users must not create the user file as a side effect.
  EXPECT_FALSE(std::filesystem::exists("qletdata.dat"));
  EXPECT_EQ(ReadFileBytes(kPhoneBookLower.text()), "");
}

// The definition as first written: for every selected user, every record now
// in the target is read back from the file and its handle compared.
void LiteralDefinition(const std::string& usersFile, const std::string& targetFile,
                       const UserSelection& selection) {
  // The division drops a partial record at the end of the user file.
  const std::string users = ReadFileBytes(usersFile);
  const std::size_t userCount = users.size() / BbsUserRecord::kSize;
  for (std::size_t k = 1; k <= userCount; ++k) {
    Bytes raw(users.begin() + static_cast<std::ptrdiff_t>((k - 1) * BbsUserRecord::kSize),
              users.begin() + static_cast<std::ptrdiff_t>(k * BbsUserRecord::kSize));
    BbsUserRecord user = BbsUserRecord::Decode(raw);
    if (!UserSelected(user, selection)) continue;
    // k counts from 1 because it is also the user number stored in the record, while the slice
    // above starts at (k - 1) records.
    BatchRecord record = MakeBatchRecord(user, static_cast<std::int32_t>(k));
    // The Handle is bytes 40 to 79 of every whole record.
    std::string bytes = ReadFileBytes(targetFile);
    // Dividing and multiplying back cuts the copy to whole records: two records and 50 bytes
    // become two records. The file itself changes only if a record is added.
    bytes.resize(bytes.size() / BatchRecord::kSize * BatchRecord::kSize);
    bool found = false;
    // All 40 bytes are compared, padding included, so handles that differ only in trailing blanks
    // are equal and those that differ in case or leading blanks are not.
    for (std::size_t at = 0; at < bytes.size() && !found; at += BatchRecord::kSize)
      found = bytes.compare(at + 40, 40, record.Handle.View()) == 0;
    if (found) continue;
    // Written as record count + 1, over any partial record at the end.
    Bytes encoded = record.Encode();
    bytes.append(encoded.begin(), encoded.end());
    // Written out for each user, so the next user's scan also finds the records added in this run.
    // This is how a handle repeated in the user file is caught.
    WriteFileBytes(targetFile, bytes);
  }
}

TEST_F(BatchDefineTest, FastDuplicateTestMatchesLiteralScan) {
  // "Bob" and "Bob " fill the field alike, while "bob" and " Bob" do not. So short a list makes
  // repeats frequent.
  const std::vector<std::string> handles = {"Bob", "bob", " Bob", "Bob ", "Ann", "Cyd",
                                            "Dee", "Eve", "Fay",  "Gus",  "",    "x"};
  const std::string flagChars = "ABCabc Z";
  // A fixed seed gives the same rounds on every run, so a failing round number can be reproduced.
  std::mt19937 random(20240607);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The last rounds add enough records to fill several write runs.
    const bool large = round >= 38;
    std::vector<BbsUserRecord> users;
    // A small round has 0 to 59 users, so an empty user file can come up too.
    const std::size_t userCount = large ? 1500 + pick(100) : pick(60);
    for (std::size_t i = 0; i < userCount; ++i) {
      std::string flags;
      for (std::size_t f = pick(5); f > 0; --f) flags += flagChars[pick(flagChars.size())];
      // Large rounds draw from 4000 possible handles, which gives many new records and still some
      // repeats.
      const std::string handle =
          large ? "u" + std::to_string(pick(4000)) : handles[pick(handles.size())];
      users.push_back(User(handle, flags, static_cast<std::int16_t>(9 + pick(3))));
    }
    WriteUserFile(users, "users.dat");

    std::string target;
    // Up to three records to start with, and the same handle may occur twice among them.
    for (std::size_t i = pick(4); i > 0; --i) {
      Bytes encoded = MakeBatchRecord(User(handles[pick(handles.size())], "", 1), 1).Encode();
      target.append(encoded.begin(), encoded.end());
    }
    // One round in three gets a tail of 0 to kSize - 1 bytes, so it is never a whole record.
    if (pick(3) == 0) target += std::string(pick(BatchRecord::kSize), 'Q');  // a partial record
    // Both methods start from identical bytes, so any later difference comes from the way they add
    // users.
    WriteFileBytes("fast.dat", target);
    WriteFileBytes("literal.dat", target);

    UserSelection selection;
    if (pick(2) == 0) {
      selection.mode = UserSelection::Mode::kSecurity;
      // Users have levels 9 to 11 and the level is drawn from the same three, so it can match.
      selection.level = static_cast<float>(9 + pick(3));
    } else {
      selection.flag = std::string(1, "ABZ "[pick(4)]);
    }

    std::int64_t added = 0;
    {
      // The inner block ends the life of both file objects before fast.dat is read back for the
      // comparison.
      RecordFile userFile(testing::ContextHere(), DosName("users.dat"), BbsUserRecord::kSize,
                          RecordFile::Access::kReadOnly);
      BatchFile fast(testing::ContextHere(), DosName("fast.dat"));
      added = AppendSelectedUsers(LockHere(), userFile, fast, selection);
    }
    LiteralDefinition("users.dat", "literal.dat", selection);
    const std::string literal = ReadFileBytes("literal.dat");
    // Whole files are compared, so the order of the records and what became of a partial tail must
    // agree as well.
    ASSERT_EQ(ReadFileBytes("fast.dat"), literal);
    // Dividing leaves the tail out of both counts: from two records and 50 bytes to five records
    // is 3 added. With nothing added the tail stays and the result is 0.
    EXPECT_EQ(added, static_cast<std::int64_t>(literal.size() / BatchRecord::kSize) -
                         static_cast<std::int64_t>(target.size() / BatchRecord::kSize));
  }
}

}  // namespace
}  // namespace quillet::testing
