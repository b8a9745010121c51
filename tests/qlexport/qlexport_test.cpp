// qlexport run as a sysop runs it: the bytes it writes against fixed files,
// read back by strict readers, its errors, and --mark beside a night that
// changes the batch file or a kill that ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/files/work_lock.h"
#include "common/formats/records.h"
#include "tests/support/run_command.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(QUILLET_TEST_SOURCE_DIR) / "qlexport/golden";

std::string Golden(const std::string& name) { return ReadFileBytes(kGolden / name); }

inline std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string Qlexport(const std::string& args) { return ProgramPath("qlexport") + " " + args; }

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The fixture batch: a comma and quotes in a name, CP437 letters, a record
// of blank fields, one marked "D", control bytes, glyphs that need folding,
// and a trailing part of a record.
class QlexportTest : public InTempDir {
 protected:
  QlexportTest() { WriteFileBytes("QLPRINT.DAT", Golden("QLPRINT.DAT")); }
  std::string Marks() {
    std::string marks;
    const std::string bytes = ReadFileBytes("QLPRINT.DAT");
    for (std::size_t at = 201; at + 6 <= bytes.size(); at += BatchRecord::kSize) marks += bytes[at];
    return marks;
  }
};

TEST_F(QlexportTest, WritesTheFixedCsvAndVcardsAndChangesNothing) {
  const struct {
    std::string args, golden;
  } cases[] = {
      {"qlprint.dat", "qlprint.csv"},
      {"--csv QLPRINT.DAT", "qlprint.csv"},
      {"--all QLPRINT.DAT", "qlprint-all.csv"},
      {"--vcard Qlprint.Dat", "qlprint.vcf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandOutcome o = RunCaptured(Qlexport(c.args));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, Golden(c.golden));
  }
  EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), Golden("QLPRINT.DAT"));
  // Only the lock file joins the batch file in the working directory.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QLPRINT.DAT", "quillet.lck"}));
}

TEST_F(QlexportTest, TheCsvReadsBackWithPythonsStrictReader) {
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(RunCaptured(Qlexport("--all -o all.csv QLPRINT.DAT")).status, 0);
  WriteFileBytes("read.py", R"(import csv
with open("all.csv", newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
assert all(len(r) == 12 for r in rows), rows
for r in rows[1:]:
    print("|".join([r[0], r[1], r[2], r[5], r[6], r[10], r[11]]))
)");
  const CommandOutcome o = RunCaptured("python3 read.py");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "Smith, \"Bud\" John|Bud|10|12 Elm St|Dayton|P|7\n"
            "José Müller|Señor|255|Bahnhofstraße 3|Zürich|P|12\n"
            "|Ghost|-1|||P|1234\n"
            "Dee Printed|Dee|20|1 Main St|Dayton|D|9\n"
            "Eve [2J Hacker|eve|5|9 Tab Lane;Apt 2|Kettering|P|31\n" +
                Repeat("░", 33) + " Block|" + Repeat("▒", 40) + "|7|" + Repeat("═", 40) +
                "|Ω||2\n");
}

// RFC 6350's content lines: CR LF ended, at most 75 octets, a continuation
// starting with one blank, every unfolded line NAME[;PARAM]:VALUE.
TEST_F(QlexportTest, TheVcardsAreWellFormedContentLines) {
  const std::string cards = Golden("qlprint.vcf");
  std::vector<std::string> unfolded;
  std::size_t at = 0;
  while (at < cards.size()) {
    const std::size_t end = cards.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without CR LF";
    const std::string line = cards.substr(at, end - at);
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    if (line.starts_with(" ")) {
      ASSERT_FALSE(unfolded.empty());
      unfolded.back() += line.substr(1);
    } else {
      unfolded.push_back(line);
    }
    at = end + 2;
  }
  int open = 0, cardsSeen = 0;
  for (const std::string& line : unfolded) {
    const std::size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const std::string name = line.substr(0, line.find_first_of(";:"));
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
      return std::isupper(static_cast<unsigned char>(c));
    })) << line;
    if (line == "BEGIN:VCARD") ++open, ++cardsSeen;
    if (line == "END:VCARD") --open;
    EXPECT_TRUE(open == 0 || open == 1) << line;
  }
  EXPECT_EQ(open, 0);
  EXPECT_EQ(cardsSeen, 5);  // the record marked "D" is left out
  EXPECT_NE(std::find(unfolded.begin(), unfolded.end(),
                      "NOTE:Handle " + Repeat("▒", 40) + "\\, security level 7"),
            unfolded.end());
}

TEST_F(QlexportTest, UsageAndFileErrors) {
  const std::string here = fs::current_path().string();
  const struct {
    std::string args;
    int status;
    std::string err;  // its first line
  } cases[] = {
      {"", 64, "qlexport: missing argument"},
      {"A.DAT B.DAT", 64, "qlexport: too many arguments"},
      {"--csv --vcard QLPRINT.DAT", 64, "qlexport: --csv and --vcard go one at a time"},
      {"--mark QLPRINT.DAT", 64, "qlexport: --mark needs -o FILE"},
      {"-o", 64, "qlexport: -o needs the name of the file to write"},
      {"--pdf QLPRINT.DAT", 64, "qlexport: unknown option '--pdf'"},
      {"NOSUCH.DAT", 1, "qlexport: File not found: NOSUCH.DAT (" + here + "/NOSUCH.DAT)"},
      {"-o nodir/out.csv QLPRINT.DAT", 1,
       "qlexport: Path not found: nodir/out.csv (" + here + "/nodir/out.csv)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandOutcome o = RunCaptured(Qlexport(c.args));
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.err);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(fs::exists("NOSUCH.DAT"));
  EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), Golden("QLPRINT.DAT"));
  const CommandOutcome help = RunCaptured(Qlexport("--help"));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: qlexport [--csv | --vcard]")) << help.out;
}

TEST_F(QlexportTest, MarkSetsDOnTheExportedRecordsOnceTheFileIsWritten) {
  TempDir elsewhere;  // now the current directory: the output's place
  const fs::path out = elsewhere.path() / "queue.csv";
  fs::current_path(dir_.path());
  const CommandOutcome o = RunCaptured(Qlexport("--mark -o " + out.string() + " QLPRINT.DAT"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadFileBytes(out), Golden("qlprint.csv"));
  EXPECT_EQ(Marks(), "DDDDDD");
  // Only the output file is there: its scratch file went by rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), {}), 1);
}

// A night that packs and edits the file between the export's read and its
// marks: each record is marked where it now stands, a changed one not at all.
// strace with the program after it, through the shell, logging to `log`;
// LeakSanitizer cannot run under ptrace, the sanitizer build's other checks
// stay on.
std::string Strace(const std::string& log) {
  return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -o " + log + " ";
}
const std::string kStrace = Strace("/dev/null");

// The pid of the traced process that strace's log says is stopped by
// SIGSTOP, or 0.
pid_t StoppedInLog(const std::string& log) {
  std::istringstream lines(ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);)
    if (line.find("--- stopped by SIGSTOP ---") != std::string::npos)
      return static_cast<pid_t>(std::stol(line));
  return 0;
}

TEST_F(QlexportTest, MarkFindsMovedRecordsAndLeavesChangedOnes) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  const std::string before = ReadFileBytes("QLPRINT.DAT");
  auto record = [&](int n) {
    return before.substr((n - 1) * BatchRecord::kSize, BatchRecord::kSize);
  };
  // The export stops once its output is renamed into place, before its
  // marks; the night comes in between.
  const fs::path log = dir_.path() / "strace.log";
  const std::string command = Strace(log.string()) +
                              "-e trace=renameat -e inject=renameat:signal=SIGSTOP:when=1 " +
                              Qlexport("--mark -o queue.csv QLPRINT.DAT") + " 2>export.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t stopped = 0;
  ASSERT_TRUE(
      WaitUntil([&] { return (stopped = StoppedInLog(log)) != 0; }, std::chrono::seconds(20)))
      << ReadFileBytes(log);
  ASSERT_TRUE(fs::exists("queue.csv"));
  {
    ChangingLock lock(testing::ContextHere());
    // Record 1 packed away; record 2 edited (its handle); the rest move up.
    std::string edited = record(2);
    edited.replace(40 + 5, 1, "X");  // "SeñXr"
    WriteFileBytes("QLPRINT.DAT", edited + record(3) + record(4) + record(5) + record(6));
  }
  ::kill(stopped, SIGCONT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFileBytes("export.err"),
            "qlexport: 2 exported record(s) not marked, no longer found in QLPRINT.DAT\n");
  EXPECT_EQ(Marks(), "PDDDD");
  EXPECT_EQ(ReadFileBytes("queue.csv"), Golden("qlprint.csv"));
}

// Killed before its output is whole, or at its marks' lock, an export leaves
// every mark as it was and no output under the name.
TEST_F(QlexportTest, AKilledExportLeavesEveryMark) {
  // The lock's first take reads the batch file, its second marks.
  const std::string kMarksLock = "2";
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  const struct {
    std::string call, when;
  } points[] = {{"fsync", "1"}, {"renameat", "1"}, {"flock", kMarksLock}};
  for (const auto& p : points) {
    SCOPED_TRACE(p.call + " " + p.when);
    const CommandOutcome o = RunCaptured(kStrace + "-e trace=" + p.call + " -e inject=" + p.call +
                                         ":signal=SIGKILL:when=" + p.when + " " +
                                         Qlexport("--mark -o queue.csv QLPRINT.DAT"));
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(ReadFileBytes("QLPRINT.DAT"), Golden("QLPRINT.DAT"));
    EXPECT_EQ(fs::exists("queue.csv"), p.call == "flock");
    fs::remove("queue.csv");
  }
}

}  // namespace
}  // namespace quillet::testing
