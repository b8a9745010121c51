/*
 * Drives the file layer against real files in a temporary directory, and checks the DOS error
 * number an operation gave, the bytes on disk and the names left behind. Names written the DOS way
 * are resolved to the spelling on disk, and reads, saves and record files work on what that finds.
 * Code that changes a file is handed a lock, and a SaveGroup stays tied to the lock it was built
 * with until its commit. Environment variables and resource limits belong to the whole process, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_changes.h"
#include "common/files/file_io.h"
#include "common/files/privilege.h"
#include "common/files/record_file.h"
#include "common/files/scratch_file.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::DosErrorOf;
using testing::ErrorOf;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST(DosError, MessagesFromOneTable) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {{53, "File not found"},         {76, "Path not found"},
               {62, "Input past end of file"}, {52, "Bad file name or number"},
               {64, "Bad file name"},          {61, "Disk full"},
               {70, "Permission denied"},      {75, "Path/File access error"},
               {55, "File already open"},      {24, "Device timeout"},
               {25, "Device fault"},           {27, "Out of paper"},
               {57, "Device I/O error"},       {68, "Device unavailable"},
               {999, "Unprintable error"}};
  // The last case, 999, is in no other row and shows the fallback text for a number the table does
  // not know.
  for (const auto& c : cases) EXPECT_EQ(DosErrorMessage(c.number), c.text);
  // The file name follows " - " when there is one, and no separator is left hanging when there is
  // none. what() returns a char pointer, so EXPECT_STREQ is needed to compare the text; EXPECT_EQ
  // would compare addresses.
  EXPECT_STREQ(DosError(53, "QLSET.CFG").what(), "File not found - QLSET.CFG");
  EXPECT_STREQ(DosError(27).what(), "Out of paper");
}

TEST(DosError, OneWordingForEachPlaceItIsShown) {
  struct Case {
    ErrorStyle style;
    const char* withFile;
    const char* withoutFile;
  } cases[] = {
      {ErrorStyle::kCommandLine, "File not found - QLSET.CFG", "Input past end of file"},
      {ErrorStyle::kNightLog, "File not found: QLSET.CFG", "Input past end of file"},
      {ErrorStyle::kAfterScreen, "File not found (QLSET.CFG)", "Input past end of file"},
      {ErrorStyle::kNumbered, "error 53: File not found (QLSET.CFG)",
       "error 62: Input past end of file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDosError(DosError(kFileNotFound, "QLSET.CFG"), c.style), c.withFile);
    EXPECT_EQ(FormatDosError(DosError(kInputPastEndOfFile), c.style), c.withoutFile);
  }
  // A device not given counts as a file, so an error from the printer has to name its device, here
  // with an empty file name.
  EXPECT_EQ(DosError(kDeviceIoError, "QLPHONE.DAT").device(), ErrorDevice::kFile);
  EXPECT_EQ(DosError(kDeviceIoError, {}, ErrorDevice::kPrinter).device(), ErrorDevice::kPrinter);
}

// The system's reason and the Linux path after the documented part, each
// only where it says more, and the hint last.
TEST(DosError, StandardErrorAddsWhatTheSystemSaid) {
  ::unsetenv("QUILLET_DRIVE_C");
  // The rows differ in what is worth adding. EROFS says more than "Permission denied", so path and
  // reason both appear, while EACCES says the same and only the path is added. In the EIO row the
  // path equals the name already shown, so neither appears. EISDIR with an equal path adds the
  // reason alone. The command-line row drops the path even though it differs from the name.
  struct Case {
    DosError error;
    ErrorStyle style;
    const char* line;
  } cases[] = {
      {DosError(kPermissionDenied, "quillet.lck").Because(EROFS, "/srv/q/quillet.lck"),
       ErrorStyle::kNightLog,
       "Permission denied: quillet.lck (/srv/q/quillet.lck: Read-only file system)"},
      {DosError(kPermissionDenied, "quillet.lck").Because(EACCES, "/srv/q/quillet.lck"),
       ErrorStyle::kNightLog, "Permission denied: quillet.lck (/srv/q/quillet.lck)"},
      {DosError(kDeviceIoError, "/abs/QLPHONE.DAT").Because(EIO, "/abs/QLPHONE.DAT"),
       ErrorStyle::kNumbered, "error 57: Device I/O error (/abs/QLPHONE.DAT)"},
      {DosError(kPathFileAccessError, "/abs/X").Because(EISDIR, "/abs/X"), ErrorStyle::kAfterScreen,
       "Path/File access error (/abs/X) (Is a directory)"},
      {DosError(kPathNotFound, "C:\\DATA\\STATVBBS.DAT"), ErrorStyle::kNightLog,
       "Path not found: C:\\DATA\\STATVBBS.DAT (set QUILLET_DRIVE_C to the directory that stands "
       "for drive C:)"},
      {DosError(kFileNotFound, "qlset.cfg")
           .Because(ENOENT, "/w/qlset.cfg")
           .WithHint("run qletinit"),
       ErrorStyle::kNumbered, "error 53: File not found (qlset.cfg) (/w/qlset.cfg); run qletinit"},
      {DosError(kFileNotFound, "qlset.cfg").Because(ENOENT, "/w/qlset.cfg"),
       ErrorStyle::kCommandLine, "File not found - qlset.cfg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportDosError(c.error, c.style), c.line);
  // The screen's wording stays without it.
  EXPECT_EQ(FormatDosError(cases[0].error, ErrorStyle::kNightLog),
            "Permission denied: quillet.lck");
  ::setenv("QUILLET_DRIVE_C", "/nonexistent-drive", 1);
  // With the variable set, telling the user to set it would mislead, so the hint quotes its value
  // and says that the directory does not exist.
  EXPECT_EQ(ReportDosError(DosError(kPathNotFound, "C:\\DATA"), ErrorStyle::kNightLog),
            "Path not found: C:\\DATA (QUILLET_DRIVE_C=/nonexistent-drive does not exist)");
  ::unsetenv("QUILLET_DRIVE_C");
}

class DosNames : public InTempDir {
 protected:
  // The environment outlives a test, so a drive left mapped here would change how later tests
  // resolve Q:. googletest runs TearDown even when an assertion has ended the test early.
  void TearDown() override { ::unsetenv("QUILLET_DRIVE_Q"); }
};

TEST_F(DosNames, ComponentsMatchWithoutRegardToCase) {
  fs::create_directories("Vbbs/Data");
  WriteFileBytes("Vbbs/Data/UserFile.Dat", "u");
  // The result is a relative path spelled as on disk, not as asked, and either slash separates
  // components.
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("VBBS\\DATA\\USERFILE.DAT")),
            fs::path("Vbbs/Data/UserFile.Dat"));
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("vbbs/data/userfile.dat")),
            fs::path("Vbbs/Data/UserFile.Dat"));
  EXPECT_EQ(ReadWholeFile(testing::ContextHere(), DosName("vbbs\\data\\userfile.dat")), "u");
  // A new file keeps the spelling it was given, in the matched directory.
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("vbbs\\DATA\\New.Txt")),
            fs::path("Vbbs/Data/New.Txt"));
  EXPECT_TRUE(DosFileExists(testing::ContextHere(), DosName("VBBS/data/USERFILE.dat")));
  EXPECT_FALSE(
      DosFileExists(testing::ContextHere(), DosName("VBBS/data")));  // a directory is not a file
}

// QLPRINT.DAT brought from the DOS machine beside the qlprint.dat made here:
// every spelling, every use (read, append, save) is refused, naming both, and
// neither file is touched.
TEST_F(DosNames, TwoFilesForOneNameAreRefusedNamingBoth) {
  // Two separate files need a file system that tells letter case apart; elsewhere the second write
  // would replace the first.
  WriteFileBytes("QLPRINT.DAT", "dos");
  WriteFileBytes("qlprint.dat", "here");
  for (const char* spelling : {"QLPRINT.DAT", "qlprint.dat", "QlPrint.Dat"}) {
    SCOPED_TRACE(spelling);
    const auto e = DosErrorOf([&] { ResolveDosPath(testing::ContextHere(), DosName(spelling)); });
    // An ASSERT and not an EXPECT, because the next lines dereference the optional, which is empty
    // when nothing was thrown.
    ASSERT_TRUE(e) << "resolved";
    EXPECT_EQ(e->number(), kPathFileAccessError);
    // The file part of the error carries a whole phrase in place of a name, in the same order
    // whichever spelling was asked for.
    EXPECT_EQ(e->file(), "QLPRINT.DAT and qlprint.dat differ only in letter case");
    EXPECT_THROW(RecordFile(testing::ContextHere(), DosName(spelling), 207), DosError);
    EXPECT_THROW(
        ReplaceFileAtomically(ChangingLock(testing::ContextHere()), DosName(spelling), "new"),
        DosError);
  }
  EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), "dos");
  EXPECT_EQ(ReadFileBytes("qlprint.dat"), "here");
  // Twins among the directories on the way are no concern of the file's.
  fs::create_directories("Sub");
  // Sub is left empty and SUB holds the file, so a lookup that picked the wrong twin would give
  // back SUB/X.DAT under the wrong directory or spelling.
  fs::create_directories("SUB");
  WriteFileBytes("SUB/x.dat", "x");
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("SUB\\X.DAT")), fs::path("SUB/x.dat"));
}

// Held for a night, each directory is listed once; a name missing from the
// listing is looked for on disk again, and the run's own renames and
// deletions keep the listing true.
TEST_F(DosNames, ANightListsEachDirectoryOnceAndStillSeesNewNames) {
  // The replacement must convert to a plain function pointer, which a capturing lambda cannot do,
  // so the count is static. It is set to zero on the next line because a static keeps its value if
  // the test is run again in one process.
  static int listings = 0;
  listings = 0;
  ReplacedSyscall<DIR* (*)(const char*)> counted(&Syscalls::opendir, [](const char* dir) {
    ++listings;
    return ::opendir(dir);
  });
  WriteFileBytes("A.DAT", "a");
  fs::create_directories("Sub");
  WriteFileBytes("Sub/X.DAT", "x");
  DosListingCache night;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("a.dat")), fs::path("A.DAT"));
    EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("SUB\\x.dat")), fs::path("Sub/X.DAT"));
  }
  // Six lookups, two listings: one for the working directory and one for Sub. Without the cache
  // being alive for the whole loop, later rounds would list them again.
  EXPECT_EQ(listings, 2);
  WriteFileBytes("B.DAT", "made by another program");
  // B.DAT appeared behind the cache's back, so the miss forces a third listing, which finds it.
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("b.dat")), fs::path("B.DAT"));
  EXPECT_EQ(listings, 3);
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("new.dat")),
            fs::path("new.dat"));  // not there: looked for again
  EXPECT_EQ(listings, 4);
  ChangingLock lock(testing::ContextHere());
  ReplaceFileAtomically(lock, DosName("NEW.DAT"), "saved");
  DeleteDosFile(testing::LockHere(), DosName("a.dat"));
  // Taken after the save and the deletion, so listings that those calls may make themselves are
  // not counted against the lookup that follows.
  const int before = listings;
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("new.dat")), fs::path("NEW.DAT"));
  EXPECT_EQ(listings, before);  // the save's rename is in the listing
  // Had the deletion not reached the listing, this would still give A.DAT. The count is not
  // checked here, because a missing name may be looked for on disk again.
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("a.dat")),
            fs::path("a.dat"));  // gone: spelled as asked
  EXPECT_EQ(ResolveDosPath(testing::ContextHere(), DosName("Sub\\X.DAT")), fs::path("Sub/X.DAT"));
}

TEST_F(DosNames, DriveLettersMapToTheEnvironment) {
  fs::create_directories("drive/BBS");
  WriteFileBytes("drive/BBS/statvbbs.dat", "s");
  // An unmapped drive is a path error and not a missing file, even though the file exists under
  // drive/BBS.
  EXPECT_EQ(
      ErrorOf([] { ResolveDosPath(testing::ContextHere(), DosName("Q:\\BBS\\STATVBBS.DAT")); }),
      kPathNotFound);
  ::setenv("QUILLET_DRIVE_Q", (fs::current_path() / "drive").c_str(), 1);
  EXPECT_EQ(ReadWholeFile(testing::ContextHere(), DosName("q:\\bbs\\STATVBBS.DAT")), "s");
  // With no slash after the colon the rest is still taken from the mapped directory, so Q:BBS and
  // Q:\BBS reach the same place.
  EXPECT_EQ(ReadWholeFile(testing::ContextHere(), DosName("Q:BBS/statvbbs.dat")), "s");
}

TEST_F(DosNames, FailuresCarryTheirNumbers) {
  // The number tells which part is missing: a missing last component is kFileNotFound, and a
  // missing directory on the way is kPathNotFound.
  EXPECT_EQ(ErrorOf([] { ReadWholeFile(testing::ContextHere(), DosName("missing.txt")); }),
            kFileNotFound);
  EXPECT_EQ(ErrorOf([] { ReadWholeFile(testing::ContextHere(), DosName("nodir\\missing.txt")); }),
            kPathNotFound);
  EXPECT_EQ(ErrorOf([] { ReadWholeFile(testing::ContextHere(), DosName("")); }), kBadFileName);
  // The length of 3 keeps the zero byte in the name. A C string would end there, so accepting such
  // a name could open "a" instead.
  EXPECT_EQ(ErrorOf([] { ReadWholeFile(testing::ContextHere(), DosName(std::string("a\0b", 3))); }),
            kBadFileName);
  EXPECT_EQ(ErrorOf([] { DeleteDosFile(testing::LockHere(), DosName("missing.txt")); }),
            kFileNotFound);
  EXPECT_EQ(ErrorOf([] {
              ReplaceFileAtomically(ChangingLock(testing::ContextHere()), DosName("nodir\\x.cfg"),
                                    "x");
            }),
            kPathNotFound);
  EXPECT_EQ(ErrorOf([] { RecordFile f(testing::ContextHere(), DosName("nodir/x.dat"), 16); }),
            kPathNotFound);
  // Read-only access does not create a missing file, unlike the default access, so the absence is
  // reported.
  EXPECT_EQ(ErrorOf([] {
              RecordFile f(testing::ContextHere(), DosName("ro.dat"), 16,
                           RecordFile::Access::kReadOnly);
            }),
            kFileNotFound);
  fs::create_directory("adir");
  EXPECT_EQ(ErrorOf([] { RecordFile f(testing::ContextHere(), DosName("ADIR"), 16); }),
            kPathFileAccessError);
}

// The outside door opens only for a name whose directory, as the name
// resolves now, is not the working one, however the name reaches it; a tool
// with no working directory has every file outside.
TEST_F(DosNames, OnlyANameOutsideTheWorkingDirectoryIsAnOutsideFile) {
  fs::create_directory("sub");
  // The link's target is relative to sub, so sub/up is the working directory itself and
  // sub/up/new.csv counts as inside.
  fs::create_directory_symlink("..", "sub/up");
  WriteFileBytes("here.csv", "");
  WriteFileBytes("sub/kept.csv", "");
  fs::create_symlink("sub/kept.csv", "link.csv");
  const RunContext& here = testing::ContextHere();
  // The directory of the resolved file decides, not the text of the name. link.csv sits here but
  // leads to sub/kept.csv, so it is outside, while sub\..\new.csv passes through sub and comes
  // back, so it is inside.
  struct Case {
    const char* name;
    bool outside;
  } cases[] = {
      {"here.csv", false},
      {"sub\\..\\new.csv", false},
      {"sub/up/new.csv", false},
      {"sub\\new.csv", true},
      {"link.csv", true},
      {"/tmp/new.csv", true},
      // A bare name of no file yet is in the current directory.
      {"new.csv", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutsideFile::Classify(here, DosName(std::string_view(c.name))).has_value(), c.outside)
        << c.name;
  // Named by its Linux path, the same.
  EXPECT_FALSE(OutsideFile::Classify(here, fs::path("sub/../new.csv")).has_value());
  EXPECT_TRUE(OutsideFile::Classify(here, fs::path("sub/new.csv")).has_value());
  const RunContext none = RunWithoutWorkingDirectory("qlsample");
  EXPECT_TRUE(OutsideFile::Classify(none, DosName("here.csv")).has_value());
  // Asking for a lock in a run that has no working directory is a mistake in the program, so it
  // throws logic_error and not a DosError that a user would be shown.
  EXPECT_THROW(ChangingLock lock(none), std::logic_error);
}

TEST_F(DosNames, TouchCreatesButNeverChanges) {
  TouchDosFile(testing::LockHere(), DosName("QLSET.CFG"));
  EXPECT_EQ(ReadFileBytes("QLSET.CFG"), "");
  WriteFileBytes("QLSET.CFG", "kept");
  TouchDosFile(testing::LockHere(), DosName("qlset.cfg"));
  EXPECT_EQ(ReadFileBytes("QLSET.CFG"), "kept");
  // A second file under the lower-case spelling would be a failure. The equivalent() test lets the
  // check pass on a file system that ignores case, where both spellings name one file.
  EXPECT_FALSE(fs::exists("qlset.cfg") && !fs::equivalent("qlset.cfg", "QLSET.CFG"));
}

TEST_F(DosNames, ReplaceKeepsTheOriginalOnFailureAndItsPermissions) {
  WriteFileBytes("Keep.Cfg", "old");
  ::chmod("Keep.Cfg", 0640);
  ReplaceFileAtomically(ChangingLock(testing::ContextHere()), DosName("KEEP.CFG"), "new");
  EXPECT_EQ(ReadFileBytes("Keep.Cfg"), "new");
  struct stat st {};
  ::stat("Keep.Cfg", &st);
  // The mask drops the file-type bits from st_mode. Since the save puts a new file in place of the
  // old one, 0640 survives only if it is carried over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(fs::exists("KEEP.CFG") && !fs::equivalent("KEEP.CFG", "Keep.Cfg"));

  if (::geteuid() != 0) {  // root writes anywhere
    // Mode 0555 allows no new entry in the directory and no rename into it, so the save fails
    // before a.cfg is touched. The mode is put back afterwards because the directory's contents
    // could not be removed without write permission.
    fs::create_directory("locked");
    WriteFileBytes("locked/a.cfg", "old");
    ::chmod("locked", 0555);
    EXPECT_EQ(ErrorOf([] {
                ReplaceFileAtomically(ChangingLock(testing::ContextHere()),
                                      DosName("locked\\a.cfg"), "new");
              }),
              kPermissionDenied);
    ::chmod("locked", 0755);
    EXPECT_EQ(ReadFileBytes("locked/a.cfg"), "old");
  }
}

// Saves made together: nothing replaced before the commit, and a failure
// keeps the saves before it and the old files from it on, leaving no scratch.
TEST_F(DosNames, AGroupSavesInOrderAndAFailureKeepsTheSavesBeforeIt) {
  // A set, because a directory is listed in no fixed order.
  auto names = [] {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(".")) n.insert(e.path().filename().string());
    return n;
  };
  WriteFileBytes("a.cfg", "old a");
  WriteFileBytes("c.cfg", "old c");
  fs::create_directories("b.cfg/in");  // the rename over it fails
  ChangingLock lock(testing::ContextHere());
  {
    // A group that goes out of scope without a commit drops its saves, so "never" must not reach
    // a.cfg.
    SaveGroup dropped(lock);
    dropped.Replace(DosName("A.CFG"), "never");
  }
  SaveGroup group(lock);
  for (const char* name : {"A.CFG", "B.CFG", "C.CFG"}) group.Replace(DosName(name), "new");
  EXPECT_EQ(ReadFileBytes("a.cfg"), "old a");
  // Only the failure is checked, not its number. The order gives the outcome: a.cfg is already
  // new, b.cfg fails, and c.cfg is never reached.
  EXPECT_NE(ErrorOf([&] { group.Commit(); }), 0);
  EXPECT_EQ(ReadFileBytes("a.cfg"), "new");
  EXPECT_TRUE(fs::is_directory("b.cfg/in"));
  EXPECT_EQ(ReadFileBytes("c.cfg"), "old c");
  EXPECT_EQ(names(), (std::set<std::string>{"a.cfg", "b.cfg", "c.cfg", "quillet.lck"}));
  // The save of c.cfg that was not reached is dropped too, so nothing stays pending after a failed
  // commit.
  EXPECT_TRUE(group.Empty());
}

// A step goes on from what an earlier one left pending: the group gives those
// bytes, and a second save of the file takes the place of the first, in its
// place in the order, so the file is saved once.
TEST_F(DosNames, ASecondSaveOfAFileInTheGroupTakesThePlaceOfTheFirst) {
  WriteFileBytes("a.cfg", "old a");
  ChangingLock lock(testing::ContextHere());
  SaveGroup group(lock);
  // Nothing pending gives nullopt and not the bytes on disk, so a caller can tell "not saved yet"
  // from "pending".
  EXPECT_EQ(group.PendingBytes(DosName("A.CFG")), std::nullopt);
  group.Replace(DosName("A.CFG"), "first a");
  group.Replace(DosName("B.CFG"), "b");
  EXPECT_EQ(group.PendingBytes(DosName("a.cfg")), "first a");
  // The argument is built before Replace is entered, so the first save's bytes have been copied
  // into the new string by the time that save is dropped.
  group.Replace(DosName("a.cfg"), *group.PendingBytes(DosName("A.CFG")) + ", then more");
  EXPECT_EQ(group.PendingBytes(DosName("A.CFG")), "first a, then more");
  EXPECT_EQ(ReadFileBytes("a.cfg"), "old a");
  // One scratch file each: the first save of a.cfg is gone already.
  EXPECT_EQ(std::count_if(fs::directory_iterator("."), fs::directory_iterator(),
                          [](const fs::directory_entry& e) {
                            return e.path().filename().string().starts_with(kScratchPrefix);
                          }),
            2);
  group.Commit();
  EXPECT_EQ(ReadFileBytes("a.cfg"), "first a, then more");
  // B.CFG did not exist, so it takes the spelling it was given, while a.cfg keeps the one on disk.
  EXPECT_EQ(ReadFileBytes("B.CFG"), "b");
  EXPECT_EQ(group.PendingBytes(DosName("A.CFG")), std::nullopt);
}

// A group that outlives its lock would rename what was read under a hold
// that has ended: that is the program's fault, and nothing is saved.
TEST_F(DosNames, AGroupCommittedWithoutTheLockSavesNothing) {
  WriteFileBytes("a.cfg", "old a");
  {
    // On the heap so that it can end before the group does. As plain locals they would be
    // destroyed in reverse order, the group first, and the case could not arise.
    auto lock = std::make_unique<ChangingLock>(testing::ContextHere());
    SaveGroup group(*lock);
    group.Replace(DosName("A.CFG"), "new a");
    lock.reset();
    EXPECT_THROW(group.Commit(), std::logic_error);
    // Adding to the group is refused as well as committing it, so no new scratch file is made
    // without a lock.
    EXPECT_THROW(group.Replace(DosName("B.CFG"), "b"), std::logic_error);
  }
  EXPECT_EQ(ReadFileBytes("a.cfg"), "old a");
  EXPECT_FALSE(fs::exists("b.cfg"));
  // The two entries are a.cfg and the lock file. The block above has to close first, because the
  // scratch file pending in the group is gone only once the group is.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

class RecordFiles : public InTempDir {};

TEST_F(RecordFiles, MissingIsCreatedEmptyAndReadsPastTheEndAreZeros) {
  RecordFile f(testing::ContextHere(), DosName("NEW.DAT"), 4);
  EXPECT_TRUE(fs::exists("NEW.DAT"));
  EXPECT_EQ(f.Count(), 0);
  // Records are numbered from 1. Record 3 of an empty file reads as four zero bytes, but 0 is no
  // record number and is an error.
  EXPECT_EQ(f.Read(3), Bytes(4, 0));
  EXPECT_EQ(ErrorOf([&] { f.Read(0); }), kBadRecordNumber);
}

TEST_F(RecordFiles, CountDropsAPartialRecordAndAPartialReadIsZeroFilled) {
  WriteFileBytes("part.dat", "AAAABBBBCC");
  RecordFile f(testing::ContextHere(), DosName("PART.DAT"), 4);
  // Ten bytes hold two whole records of four, 10 / 4 = 2 with 2 left over. Record 3 starts at byte
  // 8, so it reads as CC and two zeros, and an append there makes the file 12 bytes long and not
  // 14.
  EXPECT_EQ(f.Count(), 2);
  EXPECT_EQ(f.Length(), 10);
  EXPECT_EQ(f.Read(3), (Bytes{'C', 'C', 0, 0}));
  f.Append(testing::LockHere(),
           Bytes{'D', 'D', 'D', 'D'});  // at Count() + 1: over the partial record
  EXPECT_EQ(ReadFileBytes("part.dat"), "AAAABBBBDDDD");
}

TEST_F(RecordFiles, ReadAheadSeesItsOwnWrites) {
  RecordFile a(testing::ContextHere(), DosName("same.dat"), 2);
  // Six bytes at a record length of 2 fill records 1 to 3 in one call.
  a.WriteRun(testing::LockHere(), 1, Bytes{'1', '1', '2', '2', '3', '3'});
  EXPECT_EQ(a.Read(1), (Bytes{'1', '1'}));  // reads ahead records 1 to 3
  // Record 2 was read ahead as "22", so a write that went only to disk would leave the next read
  // stale.
  a.Write(testing::LockHere(), 2, Bytes{'x', 'x'});
  EXPECT_EQ(a.Read(2), (Bytes{'x', 'x'}));
  a.Append(testing::LockHere(), Bytes{'4', '4'});
  EXPECT_EQ(a.Count(), 4);
  // The moved-to object has to carry on with the same open file and records, both the one just
  // appended and one read ahead earlier.
  RecordFile moved = std::move(a);
  EXPECT_EQ(moved.Read(4), (Bytes{'4', '4'}));
  EXPECT_EQ(moved.Read(3), (Bytes{'3', '3'}));
  EXPECT_EQ(ReadFileBytes("same.dat"), "11xx3344");
}

TEST_F(RecordFiles, ReadOnlyRefusesWrites) {
  WriteFileBytes("ro.dat", "abcd");
  RecordFile f(testing::ContextHere(), DosName("ro.dat"), 2, RecordFile::Access::kReadOnly);
  EXPECT_EQ(f.Read(2), (Bytes{'c', 'd'}));
  EXPECT_EQ(ErrorOf([&] {
              f.Write(testing::LockHere(), 1, Bytes{'x', 'x'});
            }),
            kPathFileAccessError);
  EXPECT_EQ(ReadFileBytes("ro.dat"), "abcd");
}

TEST_F(RecordFiles, ALinkAtTheNameIsNeverWrittenThrough) {
  WriteFileBytes("elsewhere.txt", "keep");
  fs::create_symlink("elsewhere.txt", "QLPRINT.DAT");
  // Opened for writing, as here by default, the name itself must be a real file; a write through
  // the link would change elsewhere.txt.
  EXPECT_EQ(ErrorOf([] { RecordFile f(testing::ContextHere(), DosName("qlprint.dat"), 2); }),
            kPathFileAccessError);
  EXPECT_EQ(ReadFileBytes("elsewhere.txt"), "keep");
  RecordFile readOnly(testing::ContextHere(), DosName("qlprint.dat"), 2,
                      RecordFile::Access::kReadOnly);  // reading may follow it
  EXPECT_EQ(readOnly.Read(1), (Bytes{'k', 'e'}));
}

TEST_F(RecordFiles, ASecondRecordFileOnAnOpenFileIsCaughtInADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the one-RecordFile-per-file check is compiled only without NDEBUG "
                  "(the sanitizer build)";
#else
  // Stays open while the death test runs. EXPECT_DEATH tries the second open in a child process,
  // so the abort there leaves this object and the test going.
  RecordFile first(testing::ContextHere(), DosName("qlprint.dat"), 207);
  // Another spelling of the same name: the check goes by the file, not its name.
  EXPECT_DEATH(RecordFile(testing::ContextHere(), DosName("QLPRINT.DAT"), 207),
               "one RecordFile per file at a time");
  // Once the first is closed, the file may be opened again.
  first = RecordFile(testing::ContextHere(), DosName("other.dat"), 207);
  RecordFile again(testing::ContextHere(), DosName("QLPRINT.DAT"), 207);
  EXPECT_EQ(again.Count(), 0);
#endif
}

TEST_F(RecordFiles, LongScanMatchesTheBytes) {
  // More than one read-ahead buffer of 207-byte records.
  std::string bytes;
  // 251 and 207 share no factor, so the starting byte of a record repeats only after 251 records:
  // record 1 starts with 0, record 2 with 207, record 3 with 163. A read that is off by a record
  // or a byte therefore shows.
  for (int i = 0; i < 1000 * 207; ++i) bytes += static_cast<char>(i % 251);
  WriteFileBytes("big.dat", bytes);
  RecordFile f(testing::ContextHere(), DosName("big.dat"), 207);
  ASSERT_EQ(f.Count(), 1000);
  // The order goes forward through neighbours, jumps to the last record and then goes back, so a
  // read before the buffered records is tried as well as one after them.
  for (std::int64_t n : {1, 2, 316, 317, 1000, 999, 500}) {
    Bytes r = f.Read(n);
    EXPECT_EQ(std::string(r.begin(), r.end()),
              bytes.substr(static_cast<std::size_t>(n - 1) * 207, 207))
        << n;
  }
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// A file-size limit makes writes fail as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error the file layer can report.
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    // Only the soft limit is lowered. The hard one stays as it was, since an unprivileged process
    // could not raise it again in the destructor.
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // The limit goes back before the signal's handler, so the signal is not live again while writes
  // are still limited.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, handler_);
  }

 private:
  struct rlimit old_ {};
  sighandler_t handler_;
};

class FullDisk : public testing::InTempDir {};

TEST_F(FullDisk, SaveKeepsTheOldFileWhole) {
  testing::WriteFileBytes("qlset.cfg", "old settings");
  int saveError = 0;
  {
    // The inner block lifts the limit before the expectations run, because it holds for any file
    // this process writes. The 5000 new bytes exceed the 1000 allowed, so the save fails partway
    // into its data, and the number is kept in saveError for checking outside.
    FileSizeLimit limit(1000);
    saveError = ErrorOf([] {
      ReplaceFileAtomically(ChangingLock(testing::ContextHere()), DosName("QLSET.CFG"),
                            std::string(5000, 'n'));
    });
  }
  EXPECT_EQ(saveError, kDiskFull);
  EXPECT_EQ(testing::ReadFileBytes("qlset.cfg"), "old settings");
  // The file and the lock's, no scratch file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            2);
}

}  // namespace
}  // namespace quillet
