// Pack Files from the batch menu: the five files packed in the manager's
// order with its messages and pauses, and PurgePending cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "manager/screens.h"
#include "manager/start_menus.h"
#include "tests/manager/batch_steps.h"
#include "tests/manager/manager_fixture.h"

namespace quillet::testing {
namespace {

BatchRecord Marked(std::string_view handle, std::string_view mark) {
  BatchRecord record = MakeBatchRecord(SampleUser("Some One", handle), 1);
  record.Mark.Assign(mark);
  return record;
}

std::string Encoded(const std::vector<BatchRecord>& records) {
  std::string bytes;
  for (const auto& record : records) {
    Bytes encoded = record.Encode();
    bytes.append(encoded.begin(), encoded.end());
  }
  return bytes;
}

class PackTest : public ManagerTest {};

TEST_F(PackTest, PacksAllFiveFilesInOrderWithMessagesAndPauses) {
  const BatchRecord p1 = Marked("one", "P"), d2 = Marked("two", "D"), p3 = Marked("three", "P");
  WriteBatchFile(kPrintQueueLower.text(), {p1, d2, p3});
  const BatchRecord lower = Marked("lower", "d"), blank = Marked("blank", " "),
                    x = Marked("x", "X");
  WriteBatchFile(kPhoneBookLower.text(), {lower, blank, x});
  WriteBatchFile(kBulletinListBLower.text(), {d2, d2});
  // Four whole records and a partial fifth.
  WriteFileBytes(kNewUserFileLower.text(), Encoded({p1, p3, d2, p1}) + std::string(100, 'Z'));
  // QLBULL-A.DAT does not exist.
  manager.PurgePending = PurgeFlag::kYes;

  PackBatchFiles(manager);

  EXPECT_EQ(ReadFileBytes(kPrintQueueLower.text()), Encoded({p1, p3}));
  EXPECT_EQ(ReadFileBytes(kPhoneBookLower.text()), Encoded({blank, x}));
  EXPECT_EQ(ReadFileBytes(kBulletinListBLower.text()), "");
  EXPECT_EQ(ReadFileBytes(kNewUserFileLower.text()), Encoded({p1, p3, p1}));
  ASSERT_TRUE(DosFileExists(testing::ContextHere(), kBulletinListA));
  EXPECT_EQ(std::filesystem::file_size(ResolveDosPath(testing::ContextHere(), kBulletinListA)), 0u);
  EXPECT_FALSE(DosFileExists(testing::ContextHere(), DosName("tempfile.tmp")));

  EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
  EXPECT_EQ(manager.CurrentBatchFile, "NEWUSER.DAT");
  // Ten one-second pauses, none cut short.
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(10));

  ASSERT_FALSE(console.pauses.empty());
  const Screen& last = console.pauses.back();
  const char* expected[] = {
      "Sorting QLPRINT.DAT",  "Packing...", "Sorting QLPHONE.DAT",  "Packing...",
      "Sorting QLBULL-A.DAT", "Packing...", "Sorting QLBULL-B.DAT", "Packing...",
      "Sorting NEWUSER.DAT",  "Packing...",
  };
  for (int row = 1; row <= 10; ++row) {
    EXPECT_EQ(ShownRowTrimmed(last, row), expected[row - 1]) << "row " << row;
    const int length = static_cast<int>(std::string_view(expected[row - 1]).size());
    EXPECT_EQ(ColourRuns(last, row, 1, length),
              "1-" + std::to_string(length) + (row % 2 == 1 ? ":14/0" : ":12/0"));
  }
  // The first pause comes after the first "Sorting" line, before "Packing...".
  EXPECT_EQ(ShownRowTrimmed(console.pauses.front(), 1), "Sorting QLPRINT.DAT");
  EXPECT_EQ(ShownRowTrimmed(console.pauses.front(), 2), "");

  // The screen is cleared at the end.
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(ShownRowTrimmed(screen(), row), "");
}

TEST_F(PackTest, SecondPackChangesNothing) {
  WriteBatchFile(kPrintQueue.text(), {Marked("a", "P"), Marked("b", "D"), Marked("c", "P")});
  PackBatchFiles(manager);
  const std::string once = ReadFileBytes(kPrintQueue.text());
  PackBatchFiles(manager);
  EXPECT_EQ(ReadFileBytes(kPrintQueue.text()), once);
  EXPECT_EQ(once.size(), 2 * BatchRecord::kSize);
}

TEST_F(PackTest, RunsFromBatchMenuKeyFour) {
  WriteBatchFile(kPhoneBook.text(), {Marked("a", "D"), Marked("b", "P")});
  manager.PurgePending = PurgeFlag::kYes;
  KeySteps steps(console, {"4"});

  BatchMenu(manager);

  EXPECT_EQ(ReadFileBytes(kPhoneBook.text()), Encoded({Marked("b", "P")}));
  EXPECT_EQ(manager.PurgePending, PurgeFlag::kEmpty);
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(10));
}

}  // namespace
}  // namespace quillet::testing
