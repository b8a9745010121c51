#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "tests/e2e/fixture.h"

namespace quillet::e2e {
namespace {

class TerminalTest : public E2eTest {
 protected:
  PtySession::Options Probe() const { return ProgramIn("termprobe"); }
  // Sends a key and waits for the probe to show its bytes.
  std::string Echo(PtySession& session, const std::function<void()>& send,
                   const std::string& expected) {
    send();
    session.WaitForText(20, 6, expected, 3s);
    return session.RowText(20).substr(5, expected.size());
  }
};

TEST_F(TerminalTest, GlyphsAndColoursAreShownAsDrawn) {
  PtySession session(Probe());
  // A screen arrives in pieces, top row first: wait for its last cell.
  ASSERT_TRUE(session.WaitForText(25, 80, "▓"));
  EXPECT_TRUE(session.WaitForText(1, 1, "termprobe ready", 0ms));
  EXPECT_TRUE(session.AltScreen());
  EXPECT_FALSE(session.CursorVisible());
  EXPECT_EQ(session.RowText(3).substr(0, 12), "┌──┐");
  EXPECT_EQ(session.RowText(4).substr(0, 12), "│██│");
  EXPECT_EQ(session.RowText(5).substr(0, 12), "└──┘");
  EXPECT_TRUE(session.WaitForText(3, 10, "╒═╡Title╞═╕"));
  EXPECT_TRUE(session.WaitForText(4, 10, "╘════════╛"));
  const ScreenCell corner = session.Cell(3, 1);
  EXPECT_EQ(corner.cp437, 0xDA);
  EXPECT_EQ(corner.fg, kYellow);
  EXPECT_EQ(corner.bg, kBlue);
  for (int colour = 0; colour < 16; ++colour) {
    const ScreenCell block = session.Cell(7, 1 + colour);
    EXPECT_EQ(block.cp437, 0xDB) << colour;
    EXPECT_EQ(block.fg, colour) << colour;
    EXPECT_EQ(session.Cell(8, 1 + colour).bg, colour & 7) << colour;
  }
  // Control bytes arrive as their glyphs, never as controls.
  EXPECT_EQ(session.RowText(9).substr(0, 9), "☺☻♥");
  for (int byte = 1; byte < 32; ++byte) EXPECT_EQ(session.Cell(9, byte).cp437, byte) << byte;
  EXPECT_EQ(session.Cell(9, 32).ch, U'⌂');
  // The last cell is written and nothing scrolled.
  EXPECT_EQ(session.Cell(25, 80).cp437, 0xB2);
  EXPECT_EQ(session.Cell(25, 80).fg, kLightRed);
  session.Settle();
  EXPECT_TRUE(session.WaitForText(1, 1, "termprobe ready", 0ms));
}

TEST_F(TerminalTest, TypedKeysArriveAsPcKeys) {
  PtySession session(Probe());
  ASSERT_TRUE(session.WaitForText(1, 1, "termprobe ready"));
  struct {
    std::function<void()> send;
    std::string bytes;
  } cases[] = {
      {[&] { session.SendText("A"); }, "41"},
      {[&] { session.SendText("é"); }, "82"},
      {[&] { session.SendText("░"); }, "B0"},
      {[&] { session.SendText("☺"); }, "01"},
      {[&] { session.SendKey(PtyKey::kUp); }, "00 48"},
      {[&] { session.SendKey(PtyKey::kDown); }, "00 50"},
      {[&] { session.SendKey(PtyKey::kLeft); }, "00 4B"},
      {[&] { session.SendKey(PtyKey::kRight); }, "00 4D"},
      {[&] { session.SendKey(PtyKey::kHome); }, "00 47"},
      {[&] { session.SendKey(PtyKey::kEnd); }, "00 4F"},
      {[&] { session.SendKey(PtyKey::kPgUp); }, "00 49"},
      {[&] { session.SendKey(PtyKey::kPgDn); }, "00 51"},
      {[&] { session.SendKey(PtyKey::kIns); }, "00 52"},
      {[&] { session.SendKey(PtyKey::kDel); }, "00 53"},
      {[&] { session.SendKey(PtyKey::kF1); }, "00 3B"},
      {[&] { session.SendKey(PtyKey::kF10); }, "00 44"},
      {[&] { session.SendKey(PtyKey::kF12); }, "00 86"},
      {[&] { session.SendKey(PtyKey::kEnter); }, "0D"},
      {[&] { session.SendKey(PtyKey::kBackspace); }, "08"},
      {[&] { session.SendKey(PtyKey::kTab); }, "09"},
      {[&] { session.SendKey(PtyKey::kEsc); }, "1B"},
  };
  for (const auto& c : cases) EXPECT_EQ(Echo(session, c.send, c.bytes), c.bytes);
  // A character with no CP437 form is dropped: the next key is the next seen.
  session.SendText("€Z");
  ASSERT_TRUE(session.WaitForText(20, 6, "5A"));
  EXPECT_EQ(session.RowText(21).find("[E2"), std::string::npos);
  session.SendText("q");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_NE(session.Output().find("termprobe done"), std::string::npos);
}

TEST_F(TerminalTest, KeyPromptSpinsAndTakesOnlyItsKeys) {
  PtySession session(Probe());
  ASSERT_TRUE(session.WaitForText(1, 1, "termprobe ready"));
  session.SendText("p");
  ASSERT_TRUE(session.WaitForText(23, 1, "Select 1-3 ["));
  // The spinner turns while nothing is pressed.
  const char32_t first = session.Cell(23, 13).ch;
  EXPECT_TRUE(session.WaitUntil([&] { return session.Cell(23, 13).ch != first; }, 2s));
  session.SendText("7x");
  session.SendKey(PtyKey::kUp);
  session.SendText("2");
  ASSERT_TRUE(session.WaitForText(24, 1, "Prompt took 2"));
  EXPECT_NE(session.Cell(23, 13).fg, kBlack);
}

struct EndCase {
  const char* name;
  std::function<void(PtySession&)> end;
  int status;
};

class TerminalRestore : public TerminalTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TerminalRestore, ModesAreRestoredOnEveryWayOut) {
  PtySession session(Probe());
  ASSERT_TRUE(session.WaitForText(1, 1, "termprobe ready"));
  ASSERT_FALSE(session.ModesRestored());  // raw mode and the alternate screen are on
  GetParam().end(session);
  const std::optional<int> status = session.WaitExit();
  ASSERT_TRUE(status.has_value());
  // A crash may be reported by a sanitizer's own handler, with its own status.
  if (GetParam().status >= 0) {
    EXPECT_EQ(*status, GetParam().status);
  } else {
    EXPECT_NE(*status, 0);
  }
  EXPECT_TRUE(session.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TerminalRestore,
    ::testing::Values(EndCase{"quit", [](PtySession& s) { s.SendText("q"); }, 0},
                      EndCase{"exit_call", [](PtySession& s) { s.SendText("e"); }, 3},
                      EndCase{"abort", [](PtySession& s) { s.SendText("a"); }, 128 + SIGABRT},
                      EndCase{"ctrl_c", [](PtySession& s) { s.SendBytes("\x03"); }, 128 + SIGINT},
                      EndCase{"sigterm", [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
                      EndCase{"sighup", [](PtySession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP},
                      EndCase{"crash", [](PtySession& s) { s.Signal(SIGSEGV); }, -1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TerminalTest, SmallTerminalShowsAMessageUntilLargeEnough) {
  PtySession::Options options = Probe();
  options.rows = 20;
  options.cols = 60;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForTextAnywhere("at least 80 x 25"));
  EXPECT_TRUE(session.WaitForTextAnywhere("(Now 60 x 20.)"));
  EXPECT_TRUE(session.WaitForTextAnywhere("Ctrl+C leaves."));
  // Asked once for the size it needs, the larger side kept.
  EXPECT_NE(session.Output().find("\x1B[8;25;80t"), std::string::npos);
  session.Resize(30, 100);
  // Redrawn whole, at the top left, on the next look at the keyboard.
  ASSERT_TRUE(session.WaitForText(25, 80, "▓"));
  EXPECT_TRUE(session.WaitForText(1, 1, "termprobe ready", 0ms));
  EXPECT_EQ(session.Cell(25, 81).ch, U' ');
  EXPECT_EQ(session.ScreenText().find("at least"), std::string::npos);
}

TEST_F(TerminalTest, EightyByTwentyFourIsAskedForTwentyFiveRows) {
  PtySession::Options options = Probe();
  options.rows = 24;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForTextAnywhere("(Now 80 x 24.)"));
  EXPECT_TRUE(session.WaitForTextAnywhere("Ctrl+C leaves."));
  EXPECT_NE(session.Output().find("\x1B[8;25;80t"), std::string::npos);
  // The terminal takes the request: the screen comes at once.
  session.Resize(25, 80);
  ASSERT_TRUE(session.WaitForText(25, 80, "▓"));
  // Ctrl+C leaves from the message as from the screen.
  session.Resize(24, 80);
  ASSERT_TRUE(session.WaitForTextAnywhere("(Now 80 x 24.)"));
  session.SendBytes("\x03");
  EXPECT_EQ(session.WaitExit(), 128 + SIGINT);
  EXPECT_TRUE(session.ModesRestored());
}

// QLBULL's closing pause on a terminal takes the one key that ends it; what
// was typed after it is left for the shell.
TEST_F(TerminalTest, TheClosingPauseTakesOnlyTheKeyThatEndsIt) {
  fs::create_directories(dir_.path() / "bbs");
  fs::create_directories(dir_.path() / "bull");
  WriteFileBytes(dir_.path() / "bbs" / "USERFILE.DAT", "");
  std::string manager, settings;
  for (const char* line : {"Pat", "Sample", "", "BBS", "bbs", "db", "text", "", "", "", ""})
    manager += std::string(line) + "\r\n";
  settings = "bull\r\n";
  for (int i = 2; i <= 15; ++i) settings += i == 7 ? "100\r\n" : "NO\r\n";
  WriteFileBytes(dir_.path() / "qlset.cfg", manager);
  WriteFileBytes(dir_.path() / "night.cfg", settings);
  for (const char* key : {"q", "\x1B[A", "é"}) {
    PtySession::Options options;
    options.program = "/bin/sh";
    options.args = {
        "-c", ProgramPath("qlbull") + " night.cfg >/dev/null; read line; echo \"left:$line:\""};
    options.workDir = dir_.path();
    PtySession session(options);
    // Typed ahead: the key that ends the pause, then a line for the shell.
    session.SendText(std::string(key) + "rest\r");
    EXPECT_TRUE(session.WaitForTextAnywhere("left:rest:")) << session.ScreenText();
    EXPECT_EQ(session.WaitExit(), 0);
  }
}

// A terminal that will not take raw mode (the set call fails) ends the
// program as a missing terminal does: the message, status 1, the terminal as
// it was and no file made.
TEST_F(TerminalTest, ATerminalRefusingRawModeEndsTheProgramAsNotATerminal) {
  const std::string strace = "/usr/bin/strace";
  if (std::system((strace + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const std::string qletinit = ProgramPath("qletinit");
  // A sanitizer build's leak check cannot run under a tracer, and says so in
  // the exit status.
  const std::vector<std::pair<std::string, std::string>> env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const fs::path counted = dir_.path() / "counted";
  fs::create_directories(counted);
  // Which of QLETINIT's ioctl calls sets the raw mode, on a clean start.
  {
    PtySession::Options options;
    options.program = strace;
    options.args = {"-o", (dir_.path() / "ioctl.trace").string(), "-e", "trace=ioctl", qletinit};
    options.workDir = counted;
    options.env = env;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForTextAnywhere("Quillet Configuration Utility", kScreenWait));
    session.SendKey(PtyKey::kEsc);
    ASSERT_EQ(session.WaitExit(kScreenWait), 0);
  }
  std::istringstream trace(ReadFileBytes(dir_.path() / "ioctl.trace"));
  int call = 0, setting = 0;
  for (std::string line; std::getline(trace, line) && setting == 0;) {
    if (!line.starts_with("ioctl(")) continue;
    ++call;
    if (line.find("TCSETS") != std::string::npos) setting = call;
  }
  ASSERT_GT(setting, 0) << "no TCSETS among QLETINIT's ioctl calls";

  const fs::path refused = dir_.path() / "refused";
  fs::create_directories(refused);
  PtySession::Options options;
  options.program = strace;
  options.args = {"-o",    "/dev/null",
                  "-e",    "trace=ioctl",
                  "-e",    "inject=ioctl:error=EIO:when=" + std::to_string(setting),
                  qletinit};
  options.workDir = refused;
  options.env = env;
  PtySession session(options);
  ASSERT_TRUE(
      session.WaitForTextAnywhere("qletinit: standard input is not a terminal", kScreenWait))
      << session.ScreenText();
  EXPECT_EQ(session.WaitExit(kScreenWait), 1);
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_FALSE(session.AltScreen());
  EXPECT_TRUE(fs::is_empty(refused));
}

// QLET and QLETINIT whose standard output is not a terminal (a file, or a
// pipe) while the keyboard is one say so and end with status 1 before they
// touch any file of the working directory.
TEST_F(TerminalTest, OutputThatIsNotATerminalEndsTheProgramBeforeAnyFileIsTouched) {
  const fs::path work = dir_.path() / "work";
  fs::create_directories(work);
  WriteFileBytes(work / "qlset.cfg", "Pat\r\nSysop\r\n\r\nQuill Board\r\nC:\\VBBS\\DATA\r\n");
  WriteFileBytes(work / "control.dat", std::string(16, '\0'));
  WriteFileBytes(work / kPrintQueueLower.text(), "");
  const auto before = WorkFiles(work);
  std::map<std::string, fs::file_time_type> times;
  for (const auto& [name, bytes] : before) times[name] = fs::last_write_time(work / name);
  const fs::path out = dir_.path() / "out", err = dir_.path() / "err";
  const fs::path status = dir_.path() / "status";
  for (const std::string program : {"qlet", "qletinit"}) {
    for (const char* into : {">", "| cat >"}) {
      SCOPED_TRACE(program + " " + into);
      PtySession::Options options;
      options.program = "/bin/sh";
      options.args = {"-c", "{ '" + ProgramPath(program) + "' 2>'" + err.string() +
                                "'; echo $? >'" + status.string() + "'; } " + into + "'" +
                                out.string() + "'"};
      options.workDir = work;
      PtySession session(options);
      ASSERT_EQ(session.WaitExit(kScreenWait), 0) << session.ScreenText();
      EXPECT_EQ(ReadFileBytes(status), "1\n");
      EXPECT_EQ(ReadFileBytes(err), program + ": standard output is not a terminal\n");
      EXPECT_EQ(ReadFileBytes(out), "");
      EXPECT_TRUE(session.ModesRestored());
      EXPECT_TRUE(WorkFiles(work) == before);
      EXPECT_FALSE(fs::exists(work / "quillet.lck"));
      for (const auto& [name, time] : times)
        EXPECT_EQ(fs::last_write_time(work / name), time) << name;
    }
  }
}

}  // namespace
}  // namespace quillet::e2e
