#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/batch.h"
#include "tests/support/temp_dir.h"
#include "common/dos_error.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

BatchRecord Numbered(int n, std::string_view mark) {
  BatchRecord r;
  r.Name.Assign("User " + std::to_string(n));
  r.Handle.Assign("H" + std::to_string(n));
  r.Security = static_cast<std::int16_t>(n);
  r.Mark.Assign(mark);
  r.UserNumber.Assign(" " + std::to_string(n));
  return r;
}

std::string Bytes207(const BatchRecord& r) {
  Bytes b = r.Encode();
  return std::string(b.begin(), b.end());
}

// A batch file of the given marks, and the bytes a pack must leave of it.
struct Fixture {
  std::string original;
  std::string packed;
};

Fixture MakeBatchBytes(const std::vector<std::string>& marks) {
  Fixture f;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    std::string rec = Bytes207(Numbered(static_cast<int>(i + 1), marks[i]));
    f.original += rec;
    if (marks[i] != "D" && marks[i] != "d") f.packed += rec;
  }
  return f;
}

class BatchFiles : public InTempDir {};

TEST_F(BatchFiles, CountReadWriteAppendMark) {
  EXPECT_EQ(BatchRecordCount("QLPRINT.DAT"), 0);  // created empty
  EXPECT_TRUE(fs::exists("QLPRINT.DAT"));
  BatchFile f("qlprint.dat");
  f.Append(Numbered(1, "P"));
  f.Append(Numbered(2, "P"));
  EXPECT_EQ(f.Count(), 2);
  f.Mark(2, "D");
  EXPECT_EQ(f.Read(2).Mark.View(), "D");
  EXPECT_EQ(f.Read(2).Name, Numbered(2, "P").Name);
  EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), Bytes207(Numbered(1, "P")) + Bytes207(Numbered(2, "D")));
  EXPECT_EQ(f.Read(3), BatchRecord::Decode(Bytes(207, 0)));  // past the end: zero bytes
}

TEST_F(BatchFiles, PackKeepsEverythingButD) {
  struct Case {
    std::vector<std::string> marks;
  } cases[] = {
      {{"P", "D", "P"}},                 // records 1 and 3 become 1 and 2
      {{"d", "P", " ", "X", "p", "D"}},  // small d goes; blank and other letters stay
      {{"D", "D"}},                      // all gone: an empty file stays
      {{}},
  };
  for (const auto& c : cases) {
    Fixture f = MakeBatchBytes(c.marks);
    WriteFileBytes("QLPHONE.DAT", f.original);
    int calls = 0;
    PackBatchFile("qlphone.dat", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ReadFileBytes("QLPHONE.DAT"), f.packed);
    EXPECT_FALSE(fs::exists("tempfile.tmp"));
  }
}

TEST_F(BatchFiles, PartialTrailingRecordIsNotCarriedOver) {
  Fixture f = MakeBatchBytes({"P", "P", "P", "P"});
  WriteFileBytes("NEWUSER.DAT", f.original + std::string(100, 'x'));
  EXPECT_EQ(BatchRecordCount("Newuser.Dat"), 4);
  PackBatchFile("NEWUSER.DAT");
  EXPECT_EQ(ReadFileBytes("NEWUSER.DAT"), f.original);
}

TEST_F(BatchFiles, PackingFiveMissingFilesLeavesFiveEmptyFiles) {
  const char* names[] = {"QLPRINT.DAT", "QLPHONE.DAT", "QLBULL-A.DAT", "QLBULL-B.DAT", "NEWUSER.DAT"};
  for (const char* n : names) PackBatchFile(n);
  for (const char* n : names) EXPECT_EQ(ReadFileBytes(n), "") << n;
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 5);
}

TEST_F(BatchFiles, SecondPackChangesNothing) {
  Fixture f = MakeBatchBytes({"P", "D", "P", "P", "d"});
  WriteFileBytes("QLBULL-A.DAT", f.original);
  PackBatchFile("QLBULL-A.DAT");
  auto inode = fs::hard_link_count("QLBULL-A.DAT");
  struct stat before {};
  ::stat("QLBULL-A.DAT", &before);
  PackBatchFile("qlbull-a.dat");
  struct stat after {};
  ::stat("QLBULL-A.DAT", &after);
  EXPECT_EQ(ReadFileBytes("QLBULL-A.DAT"), f.packed);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten
  EXPECT_EQ(inode, 1u);
}

TEST_F(BatchFiles, ALeftoverScratchFileNeverCounts) {
  Fixture f = MakeBatchBytes({"P", "D", "P"});
  for (const char* scratchName : {"tempfile.tmp", "TEMPFILE.TMP"}) {
    WriteFileBytes("QLPRINT.DAT", f.original);
    WriteFileBytes(scratchName, Bytes207(Numbered(99, "P")) + Bytes207(Numbered(98, "P")) +
                                    Bytes207(Numbered(97, "P")) + "tail");
    PackBatchFile("QLPRINT.DAT");
    EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), f.packed);
    EXPECT_FALSE(fs::exists(scratchName));
  }
}

// A file the pack would not change is left exactly as it is: not rewritten,
// no scratch file made (a leftover one is not touched either).
TEST_F(BatchFiles, AFileWithNothingToDropIsLeftAsItIs) {
  Fixture f = MakeBatchBytes({"P", " ", "X", "P"});
  for (std::string bytes : {f.original, std::string()}) {
    WriteFileBytes("QLPRINT.DAT", bytes);
    WriteFileBytes("tempfile.tmp", "junk");
    struct stat before {};
    ASSERT_EQ(::stat("QLPRINT.DAT", &before), 0);
    bool scratchSeen = true;
    PackBatchFile("QLPRINT.DAT", [&] { scratchSeen = ReadFileBytes("tempfile.tmp") != "junk"; });
    struct stat after {};
    ASSERT_EQ(::stat("QLPRINT.DAT", &after), 0);
    EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), bytes);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(scratchSeen);
    EXPECT_EQ(ReadFileBytes("tempfile.tmp"), "junk");
  }
}

TEST_F(BatchFiles, ScratchFileLiesBesideTheBatchFile) {
  fs::create_directory("Sub");
  Fixture f = MakeBatchBytes({"D", "P"});
  WriteFileBytes("Sub/qlprint.dat", f.original);
  PackBatchFile("SUB\\QLPRINT.DAT", [] { EXPECT_TRUE(fs::exists("Sub/tempfile.tmp")); });
  EXPECT_EQ(ReadFileBytes("Sub/qlprint.dat"), f.packed);
  EXPECT_FALSE(fs::exists("tempfile.tmp"));
  EXPECT_FALSE(fs::exists("Sub/tempfile.tmp"));
}

TEST_F(BatchFiles, DiskFullDuringThePackKeepsTheBatchFile) {
  std::vector<std::string> marks(600, "P");
  marks[0] = "D";
  Fixture f = MakeBatchBytes(marks);
  WriteFileBytes("QLPRINT.DAT", f.original);
  // A file-size limit makes the scratch writes fail as a full disk would.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 50000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  int number = 0;
  try {
    PackBatchFile("QLPRINT.DAT");
  } catch (const DosError& e) {
    number = e.number();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(number, kDiskFull);
  EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), f.original);
  EXPECT_FALSE(fs::exists("tempfile.tmp"));
}

// ---- A pack killed at many points never loses a record. ----

// When the test program is started with this variable set, it packs
// QLPRINT.DAT in that directory and ends, before any test runs: this is the
// process that the interruption test kills.
constexpr const char* kChildDirVariable = "QUILLET_PACK_CHILD_DIR";

[[maybe_unused]] const bool kPackChild = [] {
  const char* dir = std::getenv(kChildDirVariable);
  if (dir == nullptr) return false;
  try {
    // By its full name, so strace can follow every call on the two files.
    PackBatchFile(std::string(dir) + "/QLPRINT.DAT");
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(0);
}();

bool StraceWorks() { return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

TEST_F(BatchFiles, PackKilledAtEachStepLosesNoRecord) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  std::vector<std::string> marks;
  for (int i = 0; i < 3000; ++i) marks.push_back(i % 3 == 1 ? "D" : "P");
  Fixture f = MakeBatchBytes(marks);
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  const std::string here = fs::current_path().string();

  // The calls on the batch file, the scratch file and their directory, in
  // the order the pack makes them; the kill lands on entry to the call.
  enum Left { kOriginal, kPacked, kEither };
  struct Point {
    const char* syscall;
    int when;
    Left left;
  } points[] = {{"openat", 1, kOriginal},   {"openat", 2, kOriginal},  {"ftruncate", 1, kOriginal},
                {"pread64", 1, kOriginal},  {"pwrite64", 1, kOriginal}, {"pread64", 6, kOriginal},
                {"pwrite64", 2, kOriginal}, {"close", 1, kOriginal},   {"fchmod", 1, kOriginal},
                {"fsync", 1, kOriginal},    {"rename", 1, kEither},    {"fsync", 2, kPacked},
                {"close", 4, kPacked}};
  int leftScratch = 0;
  for (const auto& p : points) {
    WriteFileBytes("QLPRINT.DAT", f.original);
    // A stale scratch file from an earlier crash must not get in.
    WriteFileBytes("tempfile.tmp", Bytes207(Numbered(9999, "P")));
    std::string command = std::string(kChildDirVariable) + "='" + here + "' strace -f -qq -o /dev/null" +
                          " -P '" + here + "/QLPRINT.DAT' -P '" + here + "/tempfile.tmp' -P '" + here +
                          "' -e trace=" + p.syscall + " -e inject=" + p.syscall +
                          ":signal=SIGKILL:when=" + std::to_string(p.when) + " '" + self +
                          "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_NE(status, 0) << p.syscall << " #" << p.when << ": the pack was not killed";
    std::string after = ReadFileBytes("QLPRINT.DAT");
    const bool whole = p.left == kOriginal ? after == f.original
                       : p.left == kPacked ? after == f.packed
                                           : after == f.original || after == f.packed;
    EXPECT_TRUE(whole) << p.syscall << " #" << p.when << ": " << after.size() << " bytes";
    leftScratch += fs::exists("tempfile.tmp");
    // The next pack completes and leaves no scratch file.
    PackBatchFile("QLPRINT.DAT");
    EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), f.packed) << p.syscall << " #" << p.when;
    EXPECT_FALSE(fs::exists("tempfile.tmp"));
  }
  EXPECT_GT(leftScratch, 5);  // the next pack really had a leftover to deal with
}

}  // namespace
}  // namespace quillet
