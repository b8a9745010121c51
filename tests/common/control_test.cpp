/*
 * Each test lays down control.dat byte by byte, or leaves it absent, then reads it into a
 * ControlRecord, writes the record back and compares the whole file. The write is given a
 * ChangingLock built in the same statement, so the lock lasts until the write has returned, while
 * the read needs only the run's context.
 */
#include "common/formats/control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/files/work_lock.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class ControlFile : public InTempDir {};

TEST_F(ControlFile, MissingReadsAsZerosAndWriteBackMakesSixteenZeroBytes) {
  ControlRecord r = ReadControlRecord(testing::ContextHere());
  EXPECT_EQ(r, ControlRecord{});
  EXPECT_EQ(ReadFileBytes("control.dat"), "");  // created empty by the open
  WriteControlRecord(ChangingLock(testing::ContextHere()), r);
  EXPECT_EQ(ReadFileBytes("control.dat"), std::string(16, '\0'));
  WriteControlRecord(ChangingLock(testing::ContextHere()),
                     ReadControlRecord(testing::ContextHere(), DosName("CONTROL.DAT")));
  EXPECT_EQ(ReadFileBytes("control.dat"), std::string(16, '\0'));
}

TEST_F(ControlFile, FieldsLittleEndianAndReservedAndTrailingBytesKept) {
  // The low byte comes first: 10 27 is 0x2710, or 10000, and FF FF is -1 as a signed 16-bit
  // number.
  std::string bytes = std::string("\x10\x27\xFF\xFF", 4) + "reserved-12!" + "TAIL";  // 20 bytes
  WriteFileBytes("control.dat", bytes);
  ControlRecord r = ReadControlRecord(testing::ContextHere());
  EXPECT_EQ(r.CheckedUserCount, 10000);
  EXPECT_EQ(r.NewUserCount, -1);
  r.NewUserCount = 0;
  WriteControlRecord(ChangingLock(testing::ContextHere()), r);
  EXPECT_EQ(ReadFileBytes("control.dat"), std::string("\x10\x27\0\0", 4) + "reserved-12!" + "TAIL");
}

TEST_F(ControlFile, ShortFileIsFilledWithZeros) {
  // The second field has only its low byte, 02, so it reads as 2 with a zero high byte.
  WriteFileBytes("control.dat", std::string("\x03\x00\x02", 3));
  ControlRecord r = ReadControlRecord(testing::ContextHere());
  EXPECT_EQ(r.CheckedUserCount, 3);
  EXPECT_EQ(r.NewUserCount, 2);
  WriteControlRecord(ChangingLock(testing::ContextHere()), r);
  EXPECT_EQ(ReadFileBytes("control.dat"), std::string("\x03\x00\x02", 3) + std::string(13, '\0'));
}

}  // namespace
}  // namespace quillet
