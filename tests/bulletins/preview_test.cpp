// qlbull --preview: the bulletins of the night that follows it, and nothing
// changed in the working or the bulletin directory.
#include "bulletins/preview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "common/files/dos_path.h"
#include "common/files/work_lock.h"
#include "common/formats/control.h"
#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/run_command.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// Every file under the current directory but `skip`: its bytes and its
// modification time to the nanosecond.
std::map<std::string, std::string> Snapshot(const fs::path& skip) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    if (e.path().lexically_relative(".").string().starts_with(skip.string())) continue;
    // Directories are passed over, so one that appears or goes with no file in it leaves two
    // snapshots equal.
    if (!e.is_regular_file()) continue;
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    // The time stands beside the bytes so that a file rewritten with the same contents still shows
    // as a change.
    files[e.path().string()] = ReadFileBytes(e.path()) + "@" + std::to_string(st.st_mtim.tv_sec) +
                               "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// The keys are bare file names and the times are left out, so the maps of two directories compare
// equal when both hold the same bulletins, whenever they were written.
std::map<std::string, std::string> Bulletins(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFileBytes(e.path());
  return files;
}

class PreviewTest : public InTempDir {
 protected:
  // The order builds the state between two nights. The first Night saves a count of two users, and
  // only then does CY join, so the next run finds one new user. The batch files are filled after
  // that night, since its own pack and trim would otherwise work on them.
  PreviewTest() {
    fs::create_directories("bbs");
    fs::create_directories("bull");
    fs::create_directories("preview");
    WriteFileBytes("qlset.cfg", ManagerLines("bbs"));
    SettingsLines s;
    s.pack = s.newUserOn = s.leechOn = s.bestOn = s.statsOn = s.aOn = s.bOn = s.trim = "YES";
    WriteFileBytes("bull.cfg", s.Bytes());
    // Last night counted two users; tonight a third has joined.
    WriteUsers("bbs/USERFILE.DAT", {User("ANN", 3, 1), User("BOB", 0, 9)});
    Night();
    WriteUsers("bbs/USERFILE.DAT", {User("ANN", 3, 1), User("BOB", 0, 9), User("CY", 1, 0)});
    // Eleven records, one of them marked D. Tonight's record for CY makes twelve; the pack drops
    // GONE, and the trim then cuts one of the eleven left.
    std::vector<BatchRecord> older;
    for (int i = 0; i < 11; ++i) older.push_back(Batch("OLD" + std::to_string(i)));
    older[3] = Batch("GONE", "D");
    // Written under the names the first night gave them.
    WriteBatch(ResolveDosPath(testing::ContextHere(), kNewUserFile), older);
    // A pack leaves one record in list A and none in the print queue. List B is given no records,
    // so it yields no bulletin.
    WriteBatch(ResolveDosPath(testing::ContextHere(), kBulletinListA),
               {Batch("ANN"), Batch("BOB", "D")});
    WriteBatch(ResolveDosPath(testing::ContextHere(), kPrintQueue), {Batch("PAT", "D")});
    // The first night's bulletins go, so whatever a test finds in bull was written by a later run.
    fs::remove_all("bull");
    fs::create_directories("bull");
  }
  // The lock is taken before the start and handed to both calls, so one hold spans the whole
  // night.
  static void Night() {
    std::ostringstream tape, errors;
    BulletinConsole console(tape, false);
    FixedClock clock("07-04-1994");
    ChangingLock lock(testing::ContextHere());
    NightlyRun run = StartNightlyRun("BULL.CFG", console, clock, errors, lock);
    RunNightlySequence(run, lock);
  }
  // Takes the context where Night takes a lock, and the same fixed date, so that the bulletins can
  // match byte for byte. The console, its tape and the clock end with this call, so a caller
  // should take no more than the counts from the returned run.
  static NightlyRun Preview() {
    std::ostringstream tape, errors;
    BulletinConsole console(tape, false);
    FixedClock clock("07-04-1994");
    return PreviewNight(testing::ContextHere(), "BULL.CFG", "preview", console, clock, errors);
  }
};

TEST_F(PreviewTest, APreviewWritesTheBulletinsOfTheNightThatFollowsAndChangesNothingElse) {
  // A lock file left by an earlier run keeps its holder line and its time.
  WriteFileBytes("quillet.lck", "qlet 99\n");
  // Taken after the lock file is laid down, so the comparison covers that file too.
  const auto before = Snapshot("preview");
  const NightlyRun run = Preview();
  EXPECT_EQ(Snapshot("preview"), before);
  EXPECT_EQ(run.summary.newUsers, 1);
  const auto previewed = Bulletins("preview");
  EXPECT_EQ(previewed.size(), 5u);  // QLBULL-B.DAT is empty

  // The night has to come second: it raises the saved count from two to three, and a preview after
  // it would find no new user.
  Night();
  EXPECT_EQ(previewed, Bulletins("bull"));
  // The preview's own counts are the night's.
  std::ostringstream summary;
  // By now the night has packed the files, so these figures can come only from the counts kept in
  // the run. The records dropped are BOB, PAT and GONE.
  PrintPreviewSummary(summary, run, "preview");
  EXPECT_EQ(summary.str(),
            "qlbull preview: bulletins in preview\n"
            "qlbull preview: 1 new users\n"
            "qlbull preview: 5 bulletins written\n"
            "qlbull preview: pack QLBULL-A.DAT drops 1 records\n"
            "qlbull preview: pack QLBULL-B.DAT drops 0 records\n"
            "qlbull preview: pack QLPRINT.DAT drops 1 records\n"
            "qlbull preview: pack QLPHONE.DAT drops 0 records\n"
            "qlbull preview: pack NEWUSER.DAT drops 1 records\n"
            "qlbull preview: trim NEWUSER.DAT cuts 1 records\n");
  // PAT was the queue's one record and was marked D, so the real pack leaves an empty file.
  EXPECT_EQ(ReadFileBytes(ResolveDosPath(testing::ContextHere(), kPrintQueue)), "");
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 3);
}

TEST_F(PreviewTest, APreviewWithNoLockFileCreatesItAsANightDoes) {
  // The night in the constructor needed the lock too, so the file has to be removed for this case
  // to arise.
  fs::remove("quillet.lck");
  Preview();
  EXPECT_TRUE(fs::is_regular_file("quillet.lck"));
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 2);
  // The working copy is still last night's, of two users.
  EXPECT_EQ(ReadFileBytes("qletdata.dat").size(), 2 * 1048u);
}

TEST_F(PreviewTest, TheProgramRefusesAMissingDirectoryOrTheBulletinDirectory) {
  const auto before = Snapshot("");
  // The last two cases spell one directory in two ways: both are refused, and the message repeats
  // the argument as it was typed.
  struct Case {
    std::string dir;
    std::string says;
  } cases[] = {
      {"missing", "qlbull: missing is not an existing directory\n"},
      {"bull", "qlbull: bull is the bulletin directory; the preview must go elsewhere\n"},
      {"./bull/", "qlbull: ./bull/ is the bulletin directory; the preview must go elsewhere\n"}};
  for (const Case& c : cases) {
    const CommandOutcome o =
        RunCaptured(ProgramPath("qlbull") + " --preview " + c.dir + " bull.cfg");
    EXPECT_EQ(o.status, 64) << c.dir;
    // Just the start is compared, so more text may follow the message.
    EXPECT_TRUE(o.err.starts_with(c.says)) << o.err;
    EXPECT_EQ(Snapshot(""), before) << c.dir;
  }
}

TEST_F(PreviewTest, TheProgramPrintsItsSummaryAndEndsAsANight) {
  // The fixed clock does not reach a separate process, so this test checks counts and not the
  // bytes of the bulletins.
  const CommandOutcome o = RunCaptured(ProgramPath("qlbull") + " --preview preview bull.cfg");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("qlbull preview: 1 new users\nqlbull preview: 5 bulletins written\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(Bulletins("bull").size(), 0u);
  EXPECT_EQ(ReadControlRecord(testing::ContextHere()).CheckedUserCount, 2);
}

TEST_F(PreviewTest, TheProgramSaysAnUnclearSwitchAsTheNightDoes) {
  SettingsLines s;
  s.pack = s.newUserOn = s.bestOn = s.statsOn = s.aOn = s.bOn = s.trim = "YES";
  s.leechOn = "TOP TEN LEECHES";
  WriteFileBytes("bull.cfg", s.Bytes());
  const CommandOutcome o = RunCaptured(ProgramPath("qlbull") + " --preview preview bull.cfg");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("Creating New Users..........\n"
                       "BULL.CFG value 5: \"TOP TEN LEECHES\" is not YES: the file-leech bulletin "
                       "is off\n"
                       "Creating Best Uploaders..........\n"),
            std::string::npos)
      << o.out;
  // The fixture's five bulletins less the leech one.
  EXPECT_NE(o.out.find("qlbull preview: 4 bulletins written\n"), std::string::npos) << o.out;
  const auto previewed = Bulletins("preview");
  EXPECT_EQ(previewed.count("qlleech.ans"), 0u);
  EXPECT_EQ(previewed.count("qlbestul.ans"), 1u);
}

}  // namespace
}  // namespace quillet::testing
