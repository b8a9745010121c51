// The start-up and the nightly sequence, in-process and through the real
// qlbull program with its exit status.
#include "bulletins/nightly.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <regex>

#include "bulletins/frame.h"
#include "common/console/version.h"
#include "common/files/dos_error.h"
#include "common/files/syscalls.h"
#include "common/formats/control.h"
#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/run_command.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

class NightlyTest : public InTempDir {
 protected:
  NightlyTest() {
    std::filesystem::create_directories("bbs");
    std::filesystem::create_directories("bull");
    WriteFileBytes("qlset.cfg", ManagerLines("bbs"));
    WriteUsers("bbs/USERFILE.DAT", {User("ANN", 3, 1), User("BOB", 0, 9)});
  }
  void Settings(const SettingsLines& s, const std::string& name = "bull.cfg") {
    WriteFileBytes(name, s.Bytes());
  }
  static SettingsLines AllOn() {
    SettingsLines s;
    s.pack = s.newUserOn = s.leechOn = s.bestOn = s.statsOn = s.aOn = s.bOn = s.trim = "YES";
    return s;
  }
  // One whole night in-process; the console text.
  std::string Night(std::string_view tail = "BULL.CFG") {
    std::ostringstream tape;
    BulletinConsole console(tape, false);
    FixedClock clock("07-04-1994");
    std::ostringstream errors;
    ChangingLock lock(testing::ContextHere());
    NightlyRun run = StartNightlyRun(tail, console, clock, errors, lock);
    RunNightlySequence(run, lock);
    return tape.str();
  }

  using Outcome = CommandOutcome;
  // The real program, from a nightly job: no terminal on either side.
  // `env`: "env ..." words put before the program.
  static Outcome Qlbull(const std::string& args, const std::string& env = "") {
    return RunCaptured(env + " " + ProgramPath("qlbull") + " " + args);
  }
};

TEST(CommandTailTest, ArgumentsAreJoinedStrippedOfLeadingBlanksAndUpperCased) {
  const char* args[] = {"qlbull", "  nightly", "one.cfg"};
  EXPECT_EQ(CommandTail(3, args), "NIGHTLY ONE.CFG");
  EXPECT_EQ(CommandTail(1, args), "");
}

TEST_F(NightlyTest, OnlyYesInAnyCaseWithBlanksAroundTurnsAStepOn) {
  struct Case {
    std::string value;
    bool on;
  } cases[] = {{"YES", true},   {"yes", true}, {"  Yes  ", true}, {"Y", false},
               {"YESS", false}, {"", false},   {"N", false}};
  for (const Case& c : cases) {
    std::filesystem::remove("bull/qlbestul.ans");
    SettingsLines s;
    s.bestOn = c.value;
    Settings(s);
    Night();
    EXPECT_EQ(std::filesystem::exists("bull/qlbestul.ans"), c.on) << '"' << c.value << '"';
  }
}

// A switch that reads as off but is none of the editor's own answers (YES,
// NO, N, nothing) is said in the place of its step; the step stays off.
TEST_F(NightlyTest, ASwitchNeitherYesNorNoIsSaidAndItsStepStaysOff) {
  const std::string start = "        1 file(s) copied\n\n\n";
  const std::string leeches = "Creating Leeches..........\n";
  struct Case {
    std::string value;
    std::string said;  // after the start
    bool written;
  } cases[] = {
      {"YES", leeches, true},
      {"yes", leeches, true},
      {"\" Yes \"", leeches, true},  // quoted: the blanks stay for the switch rule
      {"NO", "", false},
      {"no", "", false},
      {"N", "", false},
      {"", "", false},
      {"Y", "BULL.CFG value 5: \"Y\" is not YES: the file-leech bulletin is off\n", false},
      {"TOP TEN LEECHES",
       "BULL.CFG value 5: \"TOP TEN LEECHES\" is not YES: the file-leech bulletin is off\n", false},
      {"ON", "BULL.CFG value 5: \"ON\" is not YES: the file-leech bulletin is off\n", false},
      {"\" on \"", "BULL.CFG value 5: \" on \" is not YES: the file-leech bulletin is off\n",
       false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("bull/qlleech.ans");
    std::filesystem::remove("control.dat");  // each night a first check, which says nothing
    SettingsLines s;
    s.leechOn = c.value;
    Settings(s);
    EXPECT_EQ(Night(), start + c.said) << c.value;
    EXPECT_EQ(std::filesystem::exists("bull/qlleech.ans"), c.written) << c.value;
  }
}

// Each switch is named by its place among the file's values and by what the
// night does without it, in the order of the night.
TEST_F(NightlyTest, EachUnclearSwitchIsNamedByItsValueInThePlaceOfItsStep) {
  SettingsLines allOn;
  allOn.pack = allOn.newUserOn = allOn.leechOn = allOn.bestOn = allOn.statsOn = allOn.aOn =
      allOn.bOn = allOn.trim = "ON";
  SettingsLines between;
  between.leechOn = between.statsOn = "YES";
  between.bestOn = "maybe";
  // The comma ends value 4: every later value comes from the line above its own.
  SettingsLines comma;
  comma.newUserHeader = "New, Users";
  struct Case {
    std::string name;
    SettingsLines lines;
    std::string said;
  } cases[] = {
      {"all eight", allOn,
       "BULL.CFG value 3: \"ON\" is not YES: the new-user bulletin is off\n"
       "BULL.CFG value 5: \"ON\" is not YES: the file-leech bulletin is off\n"
       "BULL.CFG value 8: \"ON\" is not YES: the best-uploader bulletin is off\n"
       "BULL.CFG value 10: \"ON\" is not YES: the system statistics bulletin is off\n"
       "BULL.CFG value 11: \"ON\" is not YES: user-defined bulletin A is off\n"
       "BULL.CFG value 13: \"ON\" is not YES: user-defined bulletin B is off\n"
       "BULL.CFG value 2: \"ON\" is not YES: the batch files are not packed\n"
       "BULL.CFG value 15: \"ON\" is not YES: the new-user file is not trimmed\n"},
      {"between two steps", between,
       "Creating Leeches..........\n"
       "BULL.CFG value 8: \"maybe\" is not YES: the best-uploader bulletin is off\n"
       "Creating System Status Bulletin...\n"},
      {"a comma in a header", comma,
       "BULL.CFG value 5: \"Users\" is not YES: the file-leech bulletin is off\n"
       "BULL.CFG value 8: \"100\" is not YES: the best-uploader bulletin is off\n"
       "BULL.CFG value 10: \"Best Uploaders\" is not YES: the system statistics bulletin is "
       "off\n"
       "BULL.CFG value 13: \"List A\" is not YES: user-defined bulletin B is off\n"
       "BULL.CFG value 15: \"List B\" is not YES: the new-user file is not trimmed\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("control.dat");
    Settings(c.lines);
    EXPECT_EQ(Night(), "        1 file(s) copied\n\n\n" + c.said) << c.name;
  }
}

TEST_F(NightlyTest, AHeaderNoneInAnyCaseGivesAnEmptyTitle) {
  SettingsLines s;
  s.aOn = s.bOn = "YES";
  s.aHeader = "  nOnE ";
  s.bHeader = "None Today";
  Settings(s);
  WriteBatch(kBulletinListALower.text(), {Batch("ANN")});
  WriteBatch(kBulletinListBLower.text(), {Batch("ANN")});
  std::string console = Night();
  EXPECT_EQ(ReadFileBytes("bull/qlbull-a.ans"), Golden("qlbull-a-no-title.ans"));
  EXPECT_EQ(ReadFileBytes("bull/qlbull-b.ans"), Golden("qlbull-b-none-today.ans"));
  EXPECT_NE(console.find("Creating .\nCreating None Today.\n"), std::string::npos) << console;
}

// A line 7 that is no number is said by the leech step, in its place in the
// night, and only on a night that writes that bulletin.
TEST_F(NightlyTest, ALeechLevelThatIsNoNumberIsReportedOnlyWhenTheLeechStepRuns) {
  const std::string said = "Line 7 of BULL.CFG holds no security level";
  SettingsLines s;
  s.level = "abc";
  s.bestOn = "YES";
  Settings(s);
  std::string console = Night();
  EXPECT_EQ(console.find(said), std::string::npos) << console;
  EXPECT_TRUE(std::filesystem::exists("bull/qlbestul.ans"));

  s.leechOn = "YES";
  Settings(s);
  console = Night();
  EXPECT_NE(console.find(said + "... Skipping the File-Leech Bulletin...\n"
                                "Creating Best Uploaders..........\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(std::filesystem::exists("bull/qlleech.ans"));
}

TEST_F(NightlyTest, AWholeNightRunsTheStepsInTheirOrder) {
  Settings(AllOn(), "nightly.cfg");
  Night("NIGHTLY.CFG");  // first night: users counted
  WriteUsers("bbs/USERFILE.DAT", {User("ANN", 3, 1), User("BOB", 0, 9), User("CY", 1, 0)});
  WriteBatch(kBulletinListALower.text(), {Batch("ANN"), Batch("BOB", "D")});
  std::string console = Night("NIGHTLY.CFG");
  std::string expected =
      "        1 file(s) copied\n"
      "\n\n"
      " 1  New Users Since Quillet Last Checked!\n\nWriting to New-Users Batch-File...\n"
      "Creating New Users.\n"
      "Creating Leeches..........\n"
      "Creating Best Uploaders..........\n"
      "Creating System Status Bulletin...\n"
      "Creating List A..\n"
      "Creating List B\nThe User-Defined Bulletin(QLBULL-B.DAT) is empty... Skipping...\n";
  for (std::string name :
       {"QLBULL-A.DAT", "QLBULL-B.DAT", "QLPRINT.DAT", "QLPHONE.DAT", "NEWUSER.DAT"})
    expected += "Sorting " + name + "\nPacking...\n";
  expected += "Trimming New-User File...\n";
  EXPECT_EQ(console, expected);
  // The list bulletin was written before the pack dropped BOB.
  EXPECT_EQ(ReadFileBytes("bull/qlbull-a.ans"), Golden("qlbull-a-list-a.ans"));
  EXPECT_EQ(ReadFileBytes(kBulletinListALower.text()), BatchBytes({Batch("ANN")}));
  for (std::string name :
       {"qlnewusr.ans", "qlleech.ans", "qlbestul.ans", "qlstats.ans", "qlbull-a.ans"})
    EXPECT_TRUE(std::filesystem::exists("bull/" + name)) << name;
  EXPECT_FALSE(std::filesystem::exists("bull/qlbull-b.ans"));
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 3);
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).NewUserCount, 1);
}

TEST_F(NightlyTest, AllSwitchesOffStillCopiesReadsTheStatisticsAndCounts) {
  Settings(SettingsLines{});
  Night();
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), ReadFileBytes("bbs/USERFILE.DAT"));
  EXPECT_TRUE(std::filesystem::exists("bbs/statvbbs.dat"));
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 2);
  std::vector<std::string> bulletins;
  for (const auto& e : std::filesystem::directory_iterator("bull")) bulletins.push_back(e.path());
  EXPECT_TRUE(bulletins.empty());
}

TEST_F(NightlyTest, TheProgramEndsWithStatusZeroAndPlainLinesFromANightlyJob) {
  Settings(AllOn(), "Bull.cfg");
  Outcome o = Qlbull("'  bull.CFG'");  // leading blanks and any letter case
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Creating Best Uploaders..........\n"), std::string::npos) << o.out;
  EXPECT_TRUE(std::filesystem::exists("bull/qlstats.ans"));
}

TEST_F(NightlyTest, TheProgramLogsAnUnclearSwitchAndWritesNoBulletinForIt) {
  SettingsLines s;
  s.leechOn = "TOP TEN LEECHES";  // as qletinit stores an answer of its own
  s.statsOn = "YES";
  Settings(s, "nightly.cfg");
  Outcome o = Qlbull("nightly.cfg");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("\n\n\nNIGHTLY.CFG value 5: \"TOP TEN LEECHES\" is not YES: the "
                       "file-leech bulletin is off\nCreating System Status Bulletin...\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(" qlbull summary: 0 new users, 1 bulletins written, 0 records packed, "
                       "exit 0, "),
            std::string::npos)
      << o.out;
  EXPECT_FALSE(std::filesystem::exists("bull/qlleech.ans"));
  EXPECT_TRUE(std::filesystem::exists("bull/qlstats.ans"));
}

TEST_F(NightlyTest, ASettingsFileNamedWithALeadingDashIsReachable) {
  Settings(AllOn(), "-ODD.CFG");
  for (const char* args : {"./-odd.cfg", "-- -odd.cfg"}) {
    Outcome o = Qlbull(args);
    EXPECT_EQ(o.status, 0) << args << ": " << o.err;
  }
}

TEST_F(NightlyTest, FileErrorsEndTheRunWithTheirMessageAndAFailingStatus) {
  const std::string here = std::filesystem::current_path().string();
  // Each names the first file renamed into the directory, and the directory.
  const std::string reports[] = {"newuser.dat (" + here, "control.dat (" + here,
                                 "bull\\qlnewusr.ans (" + here + "/bull", "QLPRINT.DAT (" + here};
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string args, message;
    bool copied;  // the user-file copy ran before the error
  } cases[] = {
      {"no QLSET.CFG", [] { std::filesystem::remove("qlset.cfg"); }, "bull.cfg",
       "qlbull: File not found: qlset.cfg (" + here + "/qlset.cfg) (run qletinit in " + here +
           " to set up a working directory there)\n",
       false},
      {"QLSET.CFG of ten values",
       [] {
         std::string m = ManagerLines("bbs");
         WriteFileBytes("qlset.cfg", m.substr(0, m.rfind("62701")));
       },
       "bull.cfg", "qlbull: Input past end of file: qlset.cfg\n", false},
      {"blank command tail", [] {}, "'   '", "qlbull: Bad file name or number\n", true},
      {"no settings file", [] {}, "other.cfg",
       "qlbull: File not found: OTHER.CFG (" + here + "/OTHER.CFG)\n", true},
      {"settings of fourteen values",
       [] {
         std::string s = SettingsLines{}.Bytes();
         WriteFileBytes("bull.cfg", s.substr(0, s.size() - 3));
       },
       "bull.cfg", "qlbull: Input past end of file: BULL.CFG\n", true},
      {"no data directory and no copy of before",
       [] { WriteFileBytes("qlset.cfg", ManagerLines("gone")); }, "bull.cfg",
       "qlbull: no copy of the user file: Path not found: gone\\userfile.dat (" + here +
           "/gone/userfile.dat)\n",
       false},
      {"a drive no variable maps",
       [] { WriteFileBytes("qlset.cfg", ManagerLines("C:\\VBBS\\DATA")); }, "bull.cfg",
       "qlbull: no copy of the user file: Path not found: C:\\VBBS\\DATA\\userfile.dat (set "
       "QUILLET_DRIVE_C to the directory that stands for drive C:)\n",
       false},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      if (e.path().filename() != "bbs" && e.path().filename() != "bull")
        std::filesystem::remove(e.path());
    }
    WriteFileBytes("qlset.cfg", ManagerLines("bbs"));
    Settings(SettingsLines{});
    c.arrange();
    Outcome o = Qlbull(c.args, "env -u QUILLET_DRIVE_C");
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, c.message) << c.name;
    EXPECT_EQ(std::filesystem::exists("qletdata.dat"), c.copied) << c.name;
    EXPECT_FALSE(std::filesystem::exists("control.dat")) << c.name;
  }
}

TEST_F(NightlyTest, ALogBeginsWithTheNightsHeaderAndEndsWithItsSummary) {
  Settings(AllOn());
  Qlbull("bull.cfg");  // first night: users counted
  WriteUsers("bbs/USERFILE.DAT", {User("ANN", 3, 1), User("BOB", 0, 9), User("CY", 1, 0)});
  WriteBatch(kPrintQueue.text(), {Batch("ANN", "D"), Batch("BOB", "D"), Batch("CY")});
  Outcome o = Qlbull("bull.cfg");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string first = o.out.substr(0, o.out.find('\n'));
  const std::string last = o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1);
  // "YYYY-MM-DD HH:MM:SS qlbull <version> night, settings <name>"
  EXPECT_TRUE(
      std::regex_match(first, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d qlbull )" +
                                         std::string(kVersion) + " night, settings BULL.CFG")))
      << first;
  // One new user; the new-user, leech, uploader and statistics bulletins
  // (the two lists are empty); the two printed records packed.
  EXPECT_TRUE(std::regex_match(
      last,
      std::regex(
          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d qlbull summary: 1 new users, 4 bulletins written, 2 records packed, exit 0, \d+\.\d s\n)")))
      << last;
}

TEST_F(NightlyTest, AFailedCopyRunsOnThePreviousCopyAndEndsWithStatusThree) {
  Settings(AllOn());
  ASSERT_EQ(Qlbull("bull.cfg").status, 0);
  const std::string previous = ReadFileBytes("qletdata.dat");
  std::filesystem::remove("bbs/USERFILE.DAT");
  Outcome o = Qlbull("bull.cfg");
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err,
            "qlbull: File not found: bbs\\userfile.dat (" +
                std::filesystem::current_path().string() +
                "/bbs/userfile.dat): the user file was not copied; the night runs on the previous "
                "copy, qletdata.dat\n");
  EXPECT_EQ(ReadFileBytes("qletdata.dat"), previous);
  EXPECT_NE(o.out.find(", exit 3, "), std::string::npos) << o.out;
  EXPECT_TRUE(std::filesystem::exists("bull/qlstats.ans"));
  // A later file error still gives 1.
  std::filesystem::remove_all("bull");
  EXPECT_EQ(Qlbull("bull.cfg").status, 1);
}

TEST_F(NightlyTest, AFailedCopyWithNoCopyOfBeforeEndsBeforeTheUsersAreCounted) {
  Settings(AllOn());
  std::filesystem::remove("bbs/USERFILE.DAT");
  const Bytes encoded = ControlRecord{7, 2, {}}.Encode();
  const std::string control(encoded.begin(), encoded.end());
  WriteFileBytes("control.dat", control);
  WriteBatch(kNewUserFileLower.text(), {Batch("ANN")});
  for (const char* copy : {"", "empty"}) {
    if (*copy) WriteFileBytes("qletdata.dat", "");
    Outcome o = Qlbull("bull.cfg");
    EXPECT_EQ(o.status, 1) << copy;
    EXPECT_EQ(o.err, "qlbull: no copy of the user file: File not found: bbs\\userfile.dat (" +
                         std::filesystem::current_path().string() + "/bbs/userfile.dat)\n")
        << copy;
    EXPECT_EQ(ReadFileBytes("control.dat"), control) << copy;
    EXPECT_EQ(ReadFileBytes(kNewUserFileLower.text()), BatchBytes({Batch("ANN")})) << copy;
  }
}

TEST_F(NightlyTest, AMissingBulletinDirectoryEndsTheRunAfterTheCountIsSaved) {
  SettingsLines s = AllOn();
  s.path = "nowhere";
  Settings(s);
  WriteBatch(kNewUserFileLower.text(), {Batch("ANN")});
  Outcome o = Qlbull("bull.cfg");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "qlbull: Path not found: nowhere\\qlnewusr.ans (" +
                       std::filesystem::current_path().string() + "/nowhere/qlnewusr.ans)\n");
  // The open "Creating" line is ended before the report.
  EXPECT_NE(o.out.find("Creating New Users.\n"), std::string::npos) << o.out;
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 2);
  EXPECT_EQ(ReadFileBytes(kNewUserFileLower.text()),
            BatchBytes({Batch("ANN")}));  // not packed or trimmed
}

// The files of the test's directory, laid down again between nights.
using DirectoryTree = std::map<std::string, std::string>;  // path -> bytes, "dir/" for a directory

DirectoryTree TakeTree() {
  DirectoryTree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    const std::string name = e.path().lexically_relative(".").string();
    if (e.is_directory())
      tree[name + "/"] = "";
    else if (name != "quillet.lck")
      tree[name] = ReadFileBytes(e.path());
  }
  return tree;
}

void LayDownTree(const DirectoryTree& tree) {
  for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e);
  for (const auto& [name, bytes] : tree) {
    if (name.ends_with("/"))
      std::filesystem::create_directories(name);
    else
      WriteFileBytes(name, bytes);
  }
}

// The flushes of directories, counted; the `failAt`th fails with `error`.
struct DirectoryFlushes {
  int failAt = 0;
  int error = EIO;
  int count = 0;
  std::string failed;  // the directory whose flush failed, as an absolute path
};
DirectoryFlushes gDirectoryFlushes;
int (*gRealFsync)(int) = nullptr;

int FsyncFailingADirectory(int fd) {
  // A save group flushes its files from several threads.
  static std::mutex counting;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::lock_guard<std::mutex> hold(counting);
    if (++gDirectoryFlushes.count == gDirectoryFlushes.failAt) {
      gDirectoryFlushes.failed =
          std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
      errno = gDirectoryFlushes.error;
      return -1;
    }
  }
  return gRealFsync(fd);
}

// A failed flush of a directory is a file error like a failed flush of a
// file: the night ends there, with the DOS message and the directory's
// Linux detail, and goes on to nothing after it; the next night completes.
// A file system that cannot flush a directory (EINVAL) is no error.
TEST_F(NightlyTest, AFailedDirectoryFlushEndsTheNightWithItsMessage) {
  Settings(AllOn());
  Night();  // first night: users counted
  WriteUsers("bbs/USERFILE.DAT", {User("ANN", 3, 1), User("BOB", 0, 9), User("CY", 1, 0)});
  WriteBatch(kPrintQueue.text(), {Batch("ANN", "D"), Batch("BOB")});
  const DirectoryTree before = TakeTree();
  ReplacedSyscall<decltype(Syscalls::fsync)> fsync(&Syscalls::fsync, &FsyncFailingADirectory);
  gRealFsync = fsync.original();
  gDirectoryFlushes = {};
  const std::string clean = Night();
  const DirectoryTree after = TakeTree();
  const int flushes = gDirectoryFlushes.count;
  // The new user's save, the count and bulletins (two directories), the packs.
  ASSERT_EQ(flushes, 4);
  const std::string here = std::filesystem::current_path().string();
  // Each names the first file renamed into the directory, and the directory.
  const std::string reports[] = {"newuser.dat (" + here, "control.dat (" + here,
                                 "bull\\qlnewusr.ans (" + here + "/bull", "QLPRINT.DAT (" + here};
  for (int at = 1; at <= flushes; ++at) {
    SCOPED_TRACE("directory flush " + std::to_string(at));
    LayDownTree(before);
    gDirectoryFlushes = {};
    gDirectoryFlushes.failAt = at;
    std::ostringstream tape;
    BulletinConsole console(tape, false);
    FixedClock clock("07-04-1994");
    std::ostringstream errors;
    try {
      ChangingLock lock(testing::ContextHere());
      NightlyRun run = StartNightlyRun("BULL.CFG", console, clock, errors, lock);
      RunNightlySequence(run, lock);
      ADD_FAILURE() << "the night completed";
    } catch (const DosError& e) {
      EXPECT_EQ(ReportDosError(e, ErrorStyle::kNightLog),
                "Device I/O error: " + reports[at - 1] + ")");
      EXPECT_EQ(reports[at - 1].substr(reports[at - 1].find('(') + 1), gDirectoryFlushes.failed);
    }
    // What the night said is what it did up to the failure, and no more.
    EXPECT_TRUE(clean.starts_with(tape.str())) << tape.str();
    if (at < flushes) {
      EXPECT_LT(tape.str().size(), clean.size());
    }
    gDirectoryFlushes = {};
    Night();
    EXPECT_EQ(TakeTree(), after);
  }
  // No directory flush to be had: the night completes as it would.
  for (int at = 1; at <= flushes; ++at) {
    LayDownTree(before);
    gDirectoryFlushes = {};
    gDirectoryFlushes.failAt = at;
    gDirectoryFlushes.error = EINVAL;
    EXPECT_EQ(Night(), clean) << "EINVAL at directory flush " << at;
    EXPECT_EQ(TakeTree(), after) << "EINVAL at directory flush " << at;
  }
}

}  // namespace
}  // namespace quillet::testing
