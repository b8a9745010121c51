// The one pass over the user-file copy: whole records in order across its
// blocks, none of a trailing part, nothing past the size at the open.
#include "common/formats/user_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "common/files/dos_error.h"
#include "common/files/syscalls.h"
#include "common/formats/records.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::ErrorOf;
using testing::WriteFileBytes;

class UserFileScanTest : public testing::InTempDir {};

// Records whose bytes are all their number, from 1, modulo 256.
std::string Records(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes.append(BbsUserRecord::kSize, static_cast<char>(n));
  return bytes;
}

// The numbers of the records the scan gives, each checked whole.
std::string Scanned(std::string_view dosName) {
  UserFileScan scan{testing::ContextHere(), DosName(dosName)};
  std::string numbers;
  for (ByteView record; scan.Next(record);) {
    EXPECT_EQ(record.size(), BbsUserRecord::kSize);
    EXPECT_EQ(std::string(record.begin(), record.end()),
              std::string(BbsUserRecord::kSize, static_cast<char>(record[0])));
    numbers += std::to_string(record[0]) + " ";
  }
  return numbers;
}

std::string Numbers(int count) {
  std::string numbers;
  for (int n = 1; n <= count; ++n) numbers += std::to_string(n) + " ";
  return numbers;
}

TEST_F(UserFileScanTest, EveryWholeRecordInOrderAcrossBlocksAndNoTrailingPart) {
  // Past two blocks of 64 records, with part of one more at the end.
  WriteFileBytes("QLETDATA.DAT", Records(130) + std::string(500, 'x'));
  EXPECT_EQ(Scanned("qletdata.dat"), Numbers(130));
  WriteFileBytes("QLETDATA.DAT", std::string(BbsUserRecord::kSize - 1, 'x'));
  EXPECT_EQ(Scanned("qletdata.dat"), "");
}

TEST_F(UserFileScanTest, AMissingCopyHoldsNoRecordsAndIsNotMade) {
  EXPECT_EQ(Scanned("qletdata.dat"), "");
  EXPECT_FALSE(std::filesystem::exists("qletdata.dat"));
  std::filesystem::create_directory("qletdata.dat");
  EXPECT_EQ(ErrorOf([] { UserFileScan scan(testing::ContextHere(), DosName("qletdata.dat")); }),
            kPathFileAccessError);
}

TEST_F(UserFileScanTest, RecordsAddedAfterTheOpenAreNotRead) {
  WriteFileBytes("qletdata.dat", Records(70));
  UserFileScan scan(testing::ContextHere(), DosName("qletdata.dat"));
  WriteFileBytes("qletdata.dat", Records(140));
  int count = 0;
  for (ByteView record; scan.Next(record);) ++count;
  EXPECT_EQ(count, 70);
}

TEST_F(UserFileScanTest, AReadThatFailsIsTheErrorOfTheCopy) {
  WriteFileBytes("qletdata.dat", Records(3));
  UserFileScan scan(testing::ContextHere(), DosName("qletdata.dat"));
  ReplacedSyscall<ssize_t (*)(int, void*, std::size_t, off_t)> failing(
      &Syscalls::pread, [](int, void*, std::size_t, off_t) -> ssize_t {
        errno = EIO;
        return -1;
      });
  const std::optional<DosError> error = testing::DosErrorOf([&] {
    ByteView record;
    scan.Next(record);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), kDeviceIoError);
  EXPECT_EQ(error->file(), "qletdata.dat");
}

}  // namespace
}  // namespace quillet
