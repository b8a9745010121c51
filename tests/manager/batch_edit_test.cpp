// View/Edit Batch: the file choice, the record lines, marking and quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/text/text.h"
#include "manager/screens.h"
#include "tests/manager/batch_steps.h"
#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

class BatchEditTest : public ManagerTest {
 protected:
  std::vector<BatchRecord> ThreeRecords() {
    return {MakeBatchRecord(SampleUser("Ann Able", "able"), 3),
            MakeBatchRecord(SampleUser("Bob Baker", "baker"), 17),
            MakeBatchRecord(SampleUser("Cy Cole", "cole"), 204)};
  }
};

TEST_F(BatchEditTest, DeletingSecondOfThreeMarksItAndKeepsAllThree) {
  const auto records = ThreeRecords();
  WriteBatchFile(kPrintQueueLower.text(), records);
  KeySteps steps(console, {"P", " ", "d", " ", "\r"});

  BatchViewEdit(manager);

  auto after = ReadBatchRecords(kPrintQueueLower.text());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], records[0]);
  BatchRecord marked = records[1];
  marked.Mark.Assign("D");
  EXPECT_EQ(after[1], marked);
  EXPECT_EQ(after[2], records[2]);
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kYes);
  EXPECT_EQ(manager.CurrentBatchFile, "QLPRINT.DAT");
  EXPECT_EQ(steps.StepsTaken(), 5u);

  // The second record as shown before "d".
  const Screen& second = steps.shown.at(2);
  EXPECT_EQ(ShownRowTrimmed(second, 20),
            std::string(14, ' ') + "Found # 17, who is: BOB BAKER, Alias: BAKER");
  EXPECT_EQ(ColourRuns(second, 20, 15, 60),
            "15-22:15/0 23-24:10/0 25-34:15/0 35-43:10/0 44-52:15/0 53-60:10/0");
  EXPECT_EQ(ShownRowTrimmed(second, 22),
            "              Action: [D]elete, [Q]uit,(Space-Bar = Next Record) [|]");
  EXPECT_EQ(ColourRuns(second, 22, 1, 66),
            "1-23:15/0 24:14/0 25-33:15/0 34:14/0 35-39:15/0 40-64:14/0 65-66:15/0");

  // The closing prompt.
  const Screen& end = steps.shown.at(4);
  EXPECT_EQ(ShownRowTrimmed(end, 24),
            "                 No More Data, Or File Empty, hit return to exit");
  EXPECT_EQ(ColourRuns(end, 24, 1, 64), "1-64:12/0");
  EXPECT_EQ(ShownRowTrimmed(end, 20), "");
}

TEST_F(BatchEditTest, ChoiceLineAndLeavingScreen) {
  console.WriteAt(20, 33, kWhite, kBlack, "Select 1-5 [1]:");
  KeySteps steps(console, {"x", "q"});

  BatchViewEdit(manager);

  const Screen& asked = steps.shown.at(0);
  EXPECT_EQ(ShownRowTrimmed(asked, 20), std::string(32, ' ') + "Edit Which File:");
  EXPECT_EQ(ShownRowTrimmed(asked, 22),
            "   [A]Bull-A,[B]Bull-B,[P]rint-Queue,[L]Phone-List,[N]ew-User, or [Q]uit [|]:");
  EXPECT_EQ(ColourRuns(asked, 22, 3, 74),
            "3-4:15/0 5:14/0 6-14:15/0 15:14/0 16-24:15/0 25:14/0 26-38:15/0 39:14/0 "
            "40-52:15/0 53:14/0 54-67:15/0 68:14/0 69-74:15/0");
  // "x" is ignored: the prompt still spins when "q" comes.
  EXPECT_EQ(steps.StepsTaken(), 2u);
  // Leaving draws the batch menu panel alone on a cleared screen.
  EXPECT_EQ(ShownRow(screen(), 5).substr(0, 17), std::string(17, ' '));
  EXPECT_NE(ShownRow(screen(), 5).find("│           Batch Utilities             │"),
            std::string::npos);
  EXPECT_EQ(ShownRowTrimmed(screen(), 20), "");
  EXPECT_EQ(ShownRowTrimmed(screen(), 22), "");
  EXPECT_EQ(manager.CurrentBatchFile, "");
}

TEST_F(BatchEditTest, QuitOnFirstRecordLeavesAtOnceWithoutClosingPrompt) {
  const auto records = ThreeRecords();
  WriteBatchFile(kNewUserFileLower.text(), records);
  // After "q" no further key is given: a closing prompt would run out of keys.
  KeySteps steps(console, {"n", "q"});

  BatchViewEdit(manager);

  EXPECT_EQ(ReadBatchRecords(kNewUserFileLower.text()), records);
  EXPECT_EQ(manager.CurrentBatchFile, "Newuser.Dat");
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
}

TEST_F(BatchEditTest, SpaceThroughAllChangesNothingAndNamesShowTrimmedInCapitals) {
  BatchRecord padded = MakeBatchRecord(SampleUser("  de la Cruz  ", "  zip  "), 9);
  WriteBatchFile(kBulletinListB.text(), {padded, padded});
  const std::string before = ReadFileBytes(kBulletinListB.text());
  KeySteps steps(console, {"b", " ", " ", "\r"});

  BatchViewEdit(manager);

  EXPECT_EQ(ReadFileBytes(kBulletinListB.text()), before);
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(1), 20),
            std::string(14, ' ') + "Found # 9, who is: DE LA CRUZ, Alias: ZIP");
}

TEST_F(BatchEditTest, AlreadyDeletedRecordIsShownAndMarkedAgain) {
  BatchRecord deleted = MakeBatchRecord(SampleUser("Dee", "dee"), 1);
  deleted.Mark.Assign("D");
  WriteBatchFile(kPhoneBook.text(), {deleted});
  KeySteps steps(console, {"L", "D", "\r"});

  BatchViewEdit(manager);

  EXPECT_EQ(ReadBatchRecords(kPhoneBook.text()), std::vector<BatchRecord>{deleted});
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kYes);
  EXPECT_EQ(manager.CurrentBatchFile, "QLPHONE.DAT");
}

TEST_F(BatchEditTest, MissingFileGoesStraightToClosingPromptAndIsLeftEmpty) {
  KeySteps steps(console, {"a", "whatever\r"});

  BatchViewEdit(manager);

  EXPECT_EQ(ShownRowTrimmed(steps.shown.at(1), 24),
            "                 No More Data, Or File Empty, hit return to exit");
  ASSERT_TRUE(DosFileExists(testing::ContextHere(), kBulletinListA));
  EXPECT_EQ(std::filesystem::file_size(ResolveDosPath(testing::ContextHere(), kBulletinListA)), 0u);
  EXPECT_EQ(manager.CurrentBatchFile, "QLBULL-A.DAT");
}

// While a record waits for its key, another program changes the file: a
// night's pack replaces it by rename, or a second QLET marks the record in
// place. The "D" then writes nothing; the notice shows and the view starts
// again from the first record of the file as it now is.
TEST_F(BatchEditTest, FileChangedWhileShownIsNeverWrittenAndTheViewStartsAgain) {
  const auto records = ThreeRecords();
  // Another QLET marked it meanwhile.
  BatchRecord other = records[1];
  other.Mark.Assign("D");
  const std::vector<BatchRecord> packed{records[0], records[2]};
  const std::vector<BatchRecord> markedElsewhere{records[0], other, records[2]};
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<BatchRecord> after;
  } cases[] = {
      {"replaced by rename",
       [&] {
         WriteBatchFile("other.dat", packed);
         std::filesystem::rename("other.dat", kPrintQueueLower.text());
       },
       packed},
      {"record changed in place", [&] { WriteBatchFile(kPrintQueueLower.text(), markedElsewhere); },
       markedElsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBatchFile(kPrintQueueLower.text(), records);
    manager.PurgePending = PurgeFlag::kEmpty;
    console.pauses.clear();
    // "d" on the second record after the change; then the view from the
    // first record again: next, and quit on the second.
    KeySteps steps(console, {"P", " ", "d", " ", "q"});
    steps.beforeStep = [&](std::size_t step) {
      if (step == 2) c.change();
    };

    BatchViewEdit(manager);

    EXPECT_EQ(ReadBatchRecords(kPrintQueueLower.text()), c.after);
    EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
    EXPECT_EQ(steps.StepsTaken(), 5u);
    // The notice stood on row 24 through a pause of its own.
    int noticePauses = 0;
    for (const Screen& paused : console.pauses) {
      if (ShownRowTrimmed(paused, 24) !=
          " The file was changed by another program - starting again from its first record")
        continue;
      ++noticePauses;
      EXPECT_EQ(ColourRuns(paused, 24, 1, 79), "1-79:12/0");
    }
    EXPECT_EQ(noticePauses, 1);
    // Then the file's first record, and its second as it now is.
    EXPECT_EQ(ShownRowTrimmed(steps.shown.at(4), 20),
              std::string(14, ' ') + "Found # " + c.after[1].UserNumber.Trimmed() +
                  ", who is: " + UpperCase(c.after[1].Name.Trimmed()) +
                  ", Alias: " + UpperCase(c.after[1].Handle.Trimmed()));
    EXPECT_EQ(ShownRowTrimmed(screen(), 24), "");
  }
}

}  // namespace
}  // namespace quillet::testing
