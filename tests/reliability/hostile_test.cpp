// Hostile data, odd files and signals tried on the real QLBULL: handles
// holding terminal controls, a progress pipe that nobody reads, a damaged
// control.dat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {
namespace {

using quillet::testing::Blanks;
using quillet::testing::ExpectedFramedBulletin;

// A text centred in a field of limit - 1 columns, the odd blank on the left.
std::string Centred(std::string_view text, std::size_t limit = 54) {
  const std::size_t left = (limit - text.size()) / 2;
  return Blanks(left) + std::string(text) + Blanks(limit - 1 - text.size() - left);
}

struct HostileHandle {
  std::string handle;  // as the caller left it in the user file
  std::string shown;   // as the bulletin must hold it
};

// The caller-made texts of the issue: each would act on every caller's
// terminal (or end the file for DOS viewers, or split a frame row).
const std::vector<HostileHandle>& HostileHandles() {
  static const std::vector<HostileHandle> handles = {
      {"\x1B]52;c;SGVsbG8=\x07", "]52;c;SGVsbG8="},  // clipboard write
      {"\x1B]0;title\x07\x1B[2J", "]0;title  [2J"},  // window title, clear screen
      {"\x1BP+q544e\x1B\\", "P+q544e \\"},           // DCS query
      {std::string("Nul\0Byte", 8), "Nul Byte"},     // NUL
      {"Ctrl\x1AZ", "Ctrl Z"},                       // Ctrl-Z: end of file for DOS
      {"Split\r\nRow", "Split  Row"},                // CR LF
      {"Del\x7F\x08"
       "Bs",
       "Del  Bs"},                                       // DEL and backspace
      {"Caf\x82 \xB0\xB1\xDB", "Caf\x82 \xB0\xB1\xDB"},  // CP437 letters and shades stay
  };
  return handles;
}

class HostileNight : public ::testing::Test {
 protected:
  void SetUp() override { paths_ = NightLayout(scratch_.path()); }

  // One plain user first, then a user per hostile handle, the i-th with
  // i + 1 uploads; control.dat has seen only the first, so the others are new.
  Tree HostileTree() const {
    Tree t = NightBefore();
    std::vector<UserFields> users = NightUsers(1 + static_cast<int>(HostileHandles().size()));
    users[0].handle = "Plain";
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (i > 0) users[i].handle = HostileHandles()[i - 1].handle;
      users[i].uploads = static_cast<std::int32_t>(i + 1);
    }
    std::string file;
    for (const auto& u : users) file += UserRecordBytes(u);
    t["bbs/DATA/USERFILE.DAT"] = file;
    t["work/control.dat"] = ControlRecordBytes(1, 0);
    t.erase("work/NEWUSER.DAT");
    t.erase("work/qletdata.dat");
    std::vector<std::string> lines = NightSettingsLines();
    for (int i : {1, 4, 9, 10, 12, 14}) lines[static_cast<std::size_t>(i)] = "N";
    t["work/NIGHT.CFG"] = CrLfLines(lines);  // new users and best uploaders only
    return t;
  }

  ScratchRoot scratch_{"hostile"};
  NightPaths paths_;
};

TEST_F(HostileNight, ControlBytesOfHandlesAreWrittenAsBlanksInEveryBulletin) {
  LayTree(paths_.root, HostileTree());
  RunResult r = RunProgram(NightRun(paths_));
  ASSERT_TRUE(r.Completed()) << r.Describe();
  const auto& hostile = HostileHandles();

  // The new users, the last first.
  std::vector<std::string> rows;
  for (auto it = hostile.rbegin(); it != hostile.rend(); ++it) rows.push_back(Centred(it->shown));
  EXPECT_EQ(quillet::testing::ReadFileBytes(paths_.bulls / "qlnewusr.ans"),
            ExpectedFramedBulletin(Centred("New Users"), rows));

  // The best uploaders: the most uploads first, the count in red.
  rows.clear();
  auto entry = [](std::string_view handle, int count) {
    return Centred(std::string(handle) + "\x1B[0;31;47m " + std::to_string(count) + " Files!", 64);
  };
  for (std::size_t i = hostile.size(); i >= 1; --i)
    rows.push_back(entry(hostile[i - 1].shown, static_cast<int>(i + 1)));
  rows.push_back(entry("Plain", 1));
  while (rows.size() < 10) rows.push_back(entry("", 0));
  EXPECT_EQ(quillet::testing::ReadFileBytes(paths_.bulls / "qlbestul.ans"),
            ExpectedFramedBulletin(Centred("Top Uploaders"), rows));
}

// The night with its standard output a pipe whose reader has gone: every
// progress line meets a closed pipe. The exit status, or -1 on a hang.
int NightIntoClosedPipe(const NightPaths& paths, const fs::path& errFile) {
  int out[2];
  if (::pipe(out) != 0) return -2;
  ::close(out[0]);
  const std::string program = (BinDir() / "qlbull").string();
  const std::string drive = (paths.root / "bbs").string();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(paths.work.c_str()) != 0) ::_exit(126);
    ::setenv("QUILLET_DRIVE_C", drive.c_str(), 1);
    ::signal(SIGPIPE, SIG_DFL);
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err, 2);
    ::execl(program.c_str(), "qlbull", "night.cfg", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(HostileNight, AClosedProgressPipeDoesNotStopTheNight) {
  // The reference: the same night with a reader on its output.
  LayTree(paths_.root, NightBefore());
  ASSERT_TRUE(RunProgram(NightRun(paths_)).Completed());
  const Tree reference = SnapshotTree(paths_.root);

  LayTree(paths_.root, NightBefore());
  const fs::path errFile = scratch_.path() / "stderr";
  EXPECT_EQ(NightIntoClosedPipe(paths_, errFile), 0) << "not 141: SIGPIPE must not end the night";
  fs::remove(errFile);
  EXPECT_EQ(DescribeDifference(reference, SnapshotTree(paths_.root)), "")
      << "the night's work is the same without a reader";
}

TEST_F(HostileNight, ANegativeCountInControlDatIsOneLineOnStderr) {
  struct Case {
    std::int16_t checked, fresh;
    std::string line;
  } cases[] = {
      {-5, 0, "qlbull: control.dat is damaged: checked user count -5; counted as a first check\n"},
      {kCheckedUsers, -3, "qlbull: control.dat is damaged: new user count -3; no new users kept\n"},
      {kCheckedUsers, 2, ""},
  };
  for (const Case& c : cases) {
    Tree before = NightBefore();
    before["work/control.dat"] = ControlRecordBytes(c.checked, c.fresh);
    LayTree(paths_.root, before);
    RunResult r = RunProgram(NightRun(paths_));
    EXPECT_TRUE(r.Completed()) << r.Describe();
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out.find("damaged"), std::string::npos)
        << "the report is not among the progress lines";
  }
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TEST_F(HostileNight, AFifoOrADeviceAtAnInputNameIsRefusedNamingTheFile) {
  // The files the night reads; each is refused with the platform's report
  // naming it, before anything blocks or fills the memory.
  const char* const inputs[] = {"work/QLSET.CFG",        "work/NIGHT.CFG",   "work/control.dat",
                                "bbs/DATA/statvbbs.dat", "work/NEWUSER.DAT", "work/QLBULL-A.DAT"};
  int tried = 0;
  for (const char* kind : {"fifo", "zero"}) {
    for (const char* input : inputs) {
      const std::string name = std::string(kind) + " at " + input;
      Tree before = NightBefore();
      LayTree(paths_.root, before);
      PlantSpecialFile(paths_.root / input, kind);
      RunSpec run = NightRun(paths_);
      run.timeout = std::chrono::milliseconds(15000);
      RunResult r = RunProgram(run);
      ++tried;
      ASSERT_FALSE(r.timedOut) << name << ": hung";
      EXPECT_EQ(r.signal, 0) << name << ": " << r.Describe();
      EXPECT_EQ(r.exitCode, 1) << name << ": " << r.Describe();
      const std::string file = fs::path(input).filename().string();
      EXPECT_NE(Lower(r.err).find("path/file access error: "), std::string::npos)
          << name << ": " << r.err;
      EXPECT_NE(Lower(r.err).find(Lower(file)), std::string::npos) << name << ": " << r.err;
      Tree after = SnapshotTree(paths_.root);
      EXPECT_EQ(after[input], kSpecialFile) << name << ": left in place";
      for (const char* other : {"work/QLSET.CFG", "work/NIGHT.CFG", "bbs/DATA/USERFILE.DAT"})
        if (std::string(other) != input) {
          EXPECT_EQ(after[other], before[other]) << name << ": " << other;
        }
    }
  }
  // The user file and its copy belong to the copy step; a special file
  // there must not hang the night either.
  for (const char* kind : {"fifo", "zero"}) {
    for (const char* input : {"bbs/DATA/USERFILE.DAT", "work/qletdata.dat"}) {
      LayTree(paths_.root, NightBefore());
      PlantSpecialFile(paths_.root / input, kind);
      RunSpec run = NightRun(paths_);
      run.timeout = std::chrono::milliseconds(15000);
      RunResult r = RunProgram(run);
      ++tried;
      EXPECT_FALSE(r.timedOut) << kind << " at " << input << ": hung";
      EXPECT_EQ(r.signal, 0) << kind << " at " << input << ": " << r.Describe();
    }
  }
  std::cout << "[ bad input ] special files at input names: " << tried << " tried\n";
}

}  // namespace
}  // namespace quillet::reliability
