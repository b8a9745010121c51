// Damaged input tried on the real setup utility in a terminal: control.dat of
// every short and long length at its start, and damaged QLSET.CFG and
// bulletin settings files at its two editors. Each run ends with the menu
// left by Esc or with the platform's report on standard error and a
// non-zero status, never with a crash or a hang; a file only loaded and
// quit stays byte for byte; no control byte from data reaches the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reliability/terminal/damaged_terminal.h"

namespace quillet::reliability {
namespace {

std::vector<std::string> ManagerLines() {
  return {"Pat",          "Sysop",          "RESERVED LINE", "Quill Board", "C:\\VBBS\\DATA",
          "C:\\VBBS\\DB", "C:\\VBBS\\TEXT", "10 Elm St",     "Springfield", "IL",
          "62701"};
}

std::vector<std::string> BulletinLines() {
  return {"C:\\VBBS\\BULLS", "YES", "YES", "New users today", "YES", "Leeches", " 100 ", "YES",
          "Best uploaders",  "YES", "YES", "Bulletin A",      "N",   "",        "YES"};
}

// The menu takes keys once it has drawn its highlight.
Typed Menu(std::string keys) {
  return {10, "Quillet Configuration Utility", std::move(keys), "",
          [](e2e::PtySession& s) { return s.Cell(2, 4).fg == 14 || s.Cell(2, 23).fg == 14; }};
}

const Typed kManagerReview{21, "Type The Number/Letter to Change or [S] to Save, [Q] to Quit", "q"};
const Typed kBulletinReview{21, "Type the Number/Letter to Change, [S] to Save, or [Q] to Quit",
                            "q"};

// Loads QLSET.CFG into the editor, quits it and leaves the program.
std::vector<Typed> LoadManagerSettings() { return {Menu("\r"), kManagerReview, Menu("\x1B")}; }

std::vector<Typed> LoadBulletinSettings(const std::string& name) {
  return {Menu("\t\r"),
          {21, "Filename For This Configuration File: ", name + "\r"},
          kBulletinReview,
          Menu("\x1B")};
}

// The editor opens the file and meets its end before all values were read.
std::vector<Typed> PastEndOfFile(std::vector<Typed> steps) {
  steps.resize(steps.size() - 2);  // no review: the program ends
  return steps;
}

int& QletinitTried() {
  static int n = 0;
  return n;
}

class DamagedSetup : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    std::printf("[ bad input ] qletinit, all tables so far: %d tried\n", QletinitTried());
  }

  Tree Before() const {
    return {{"QLSET.CFG", CrLfLines(ManagerLines())},
            {"control.dat", std::string(16, '\0')},
            {"qlprint.dat", ""},
            {"qlphone.dat", ""},
            {"newuser.dat", ""},
            {"qlbull-a.dat", ""},
            {"qlbull-b.dat", ""},
            {"NIGHT.CFG", CrLfLines(BulletinLines())}};
  }

  e2e::PtySession::Options Qletinit() const {
    e2e::PtySession::Options options;
    options.program = (BinDir() / "qletinit").string();
    options.workDir = scratch_.path();
    return options;
  }

  // Runs the script on the tree and checks what every input must give:
  // `report` empty, the program left by Esc with 0; otherwise that report
  // after the terminal was put back, and a non-zero status.
  TypedRun Try(const std::string& name, const Tree& tree, const std::vector<Typed>& steps,
               const std::string& report, Tree* after = nullptr) {
    LayTree(scratch_.path(), tree);
    for (const auto& [file, kind] : planted_) PlantSpecialFile(scratch_.path() / file, kind);
    TypedRun run = RunTypedScript(Qletinit(), steps);
    count_->Add();
    ++QletinitTried();
    EXPECT_EQ(run.stuckAt, "") << name;
    EXPECT_TRUE(run.status.has_value()) << name << ": hung\n" << run.screen;
    if (run.status) {
      EXPECT_LT(*run.status, 128) << name << ": ended by a signal";
      if (report.empty()) {
        EXPECT_EQ(*run.status, 0) << name << "\n" << run.screen;
      } else {
        EXPECT_NE(*run.status, 0) << name;
        const auto left = run.raw.rfind("\x1B[?1049l");
        EXPECT_TRUE(left != std::string::npos && run.raw.find(report, left) != std::string::npos)
            << name << ": no \"" << report << "\" after the screen was left\n"
            << run.screen;
      }
    }
    EXPECT_EQ(ForeignControlBytes(run.raw), "") << name << ": control bytes reached the terminal";
    Tree now = SnapshotTree(scratch_.path());
    if (after) *after = now;
    return run;
  }

  ScratchRoot scratch_{"damaged-qletinit"};
  InputCount* count_ = nullptr;
  // Special files put in after the tree is laid: name -> "fifo" or "zero".
  std::vector<std::pair<std::string, std::string>> planted_;
};

TEST_F(DamagedSetup, ControlRecordOfEveryLengthAtStart) {
  InputCount count("qletinit, control.dat of 0 to 20 bytes at start");
  count_ = &count;
  // Twenty bytes: the counts 5 and 2 (zero bytes inside), the reserved bytes, a tail.
  const std::string bytes(
      "\x05\x00\x02\x00"
      "RESERVED"
      "12"
      "34"
      "TAIL",
      20);
  for (std::size_t length = 0; length <= 20; ++length) {
    Tree t = Before();
    t["control.dat"] = std::string(bytes.data(), length);
    Tree after;
    Try("control.dat of " + std::to_string(length) + " bytes", t, {Menu("\x1B")}, "", &after);
    std::string want = t["control.dat"];
    if (want.size() < 16) want.resize(16, '\0');
    EXPECT_EQ(after["control.dat"], want) << "length " << length;
  }
  Tree t = Before();
  t.erase("control.dat");
  Tree after;
  Try("control.dat missing", t, {Menu("\x1B")}, "", &after);
  EXPECT_EQ(after["control.dat"], std::string(16, '\0'));
  // Started again, nothing changes.
  Tree again;
  Try("started a second time", after, {Menu("\x1B")}, "", &again);
  EXPECT_EQ(again, after);
}

TEST_F(DamagedSetup, DirectoriesWhereFilesShouldBe) {
  InputCount count("qletinit, a directory where a file should be");
  count_ = &count;
  auto dirAs = [&](const std::string& file) {
    Tree t = Before();
    t.erase(file);
    t[file + "/"] = "";
    return t;
  };
  // At start: the working files cannot be made sure of.
  for (const char* file : {"control.dat", "QLSET.CFG"}) {
    Tree after;
    Try(std::string(file) + " a directory", dirAs(file), {}, "qletinit: Path/File access error",
        &after);
    EXPECT_TRUE(after.contains(std::string(file) + "/")) << "the directory is left as it was";
  }
  // A batch file: a directory cannot be opened as a record file.
  for (const char* file :
       {"qlprint.dat", "qlphone.dat", "newuser.dat", "qlbull-a.dat", "qlbull-b.dat"})
    Try(std::string(file) + " a directory", dirAs(file), {}, std::string("(") + file + ")");
  // The bulletin settings file named at the editor.
  Try("the bulletin settings file a directory", dirAs("NIGHT.CFG"),
      {Menu("\t\r"), {21, "Filename For This Configuration File: ", "NIGHT.CFG\r"}}, "qletinit: ");
}

TEST_F(DamagedSetup, FifosAndDevicesWhereFilesShouldBe) {
  InputCount count("qletinit, a FIFO or /dev/zero where a file should be");
  count_ = &count;
  for (const char* kind : {"fifo", "zero"}) {
    for (const char* file :
         {"control.dat", "QLSET.CFG", "qlprint.dat", "newuser.dat", "qlbull-b.dat"}) {
      Tree t = Before();
      t.erase(file);
      planted_ = {{file, kind}};
      Tree after;
      Try(std::string(kind) + " at " + file, t, {}, "qletinit: Path/File access error", &after);
      EXPECT_EQ(after[file], kSpecialFile) << kind << " at " << file << ": left as it was";
    }
    // The bulletin settings file named at the editor.
    Tree t = Before();
    t.erase("NIGHT.CFG");
    planted_ = {{"NIGHT.CFG", kind}};
    Try(std::string(kind) + " at the bulletin settings file", t,
        {Menu("\t\r"), {21, "Filename For This Configuration File: ", "NIGHT.CFG\r"}},
        "qletinit: Path/File access error (NIGHT.CFG)");
  }
  planted_.clear();
}

TEST_F(DamagedSetup, ManagerSettingsDamaged) {
  InputCount count("qletinit, QLSET.CFG at the manager settings editor");
  count_ = &count;
  const std::string good = CrLfLines(ManagerLines());
  const std::vector<std::pair<std::string, std::string>> readable = {
      {"CR LF", good},
      {"LF", WithLineEnds(good, "\n")},
      {"CR", WithLineEnds(good, "\r")},
      {"mixed line ends", WithLineEnds(good.substr(0, 30), "\n") +
                              WithLineEnds(good.substr(30, 40), "\r") + good.substr(70)},
      {"a Ctrl-Z after the last value", good + "\x1A" + "junk,\r\n"},
      {"lines after the eleventh", good + "extra\r\n"},
  };
  for (const auto& [name, bytes] : readable) {
    Tree t = Before();
    t["QLSET.CFG"] = bytes;
    Tree after;
    TypedRun run = Try(name, t, LoadManagerSettings(), "", &after);
    ASSERT_EQ(run.shown.size(), 3u) << name;
    EXPECT_EQ(ScreenRow(run.shown[1], 4), "         1: Pat") << name;
    EXPECT_EQ(ScreenRow(run.shown[1], 6), "         4: Quill Board") << name;
    EXPECT_EQ(ScreenRow(run.shown[1], 13), "         B: 62701") << name;
    EXPECT_EQ(after["QLSET.CFG"], bytes) << name << ": loaded and quit, yet changed";
  }
  // Saved, any line ends become CR LF; the reserved line keeps its text.
  {
    Tree t = Before();
    t["QLSET.CFG"] = WithLineEnds(good, "\n");
    std::vector<Typed> steps = LoadManagerSettings();
    steps[1].keys = "s";
    Tree after;
    Try("LF file saved", t, steps, "", &after);
    EXPECT_EQ(after["QLSET.CFG"], good);
  }
  std::vector<std::string> ten = ManagerLines();
  ten.pop_back();
  const std::vector<std::pair<std::string, std::string>> tooFew = {
      {"ten values", CrLfLines(ten)},
      {"a Ctrl-Z before value 5", good.substr(0, 35) + "\x1A" + good.substr(35)},
      {"one empty line", "\r\n"},
      {"blanks only", "     "},
  };
  for (const auto& [name, bytes] : tooFew) {
    Tree t = Before();
    t["QLSET.CFG"] = bytes;
    Tree after;
    Try(name, t, PastEndOfFile(LoadManagerSettings()), "Input past end of file", &after);
    EXPECT_EQ(after["QLSET.CFG"], bytes) << name;
  }
  // Control bytes in the values: shown as the glyphs of their bytes.
  {
    std::vector<std::string> lines = ManagerLines();
    lines[0] = "Pat\x1B[2J\x1B]0;owned\x07";
    lines[3] = std::string("Quill\x08\x08\x00\x1B[6n", 12);
    lines[8] = "\x7F\x1B[?1049l";
    Tree t = Before();
    t["QLSET.CFG"] = CrLfLines(lines);
    Tree after;
    Try("control bytes in values", t, LoadManagerSettings(), "", &after);
    EXPECT_EQ(after["QLSET.CFG"], t["QLSET.CFG"]);
  }
}

TEST_F(DamagedSetup, BulletinSettingsDamaged) {
  InputCount count("qletinit, bulletin settings at their editor");
  count_ = &count;
  const std::string good = CrLfLines(BulletinLines());
  const std::vector<std::pair<std::string, std::string>> readable = {
      {"CR LF", good},
      {"LF", WithLineEnds(good, "\n")},
      {"CR", WithLineEnds(good, "\r")},
      {"mixed line ends",
       WithLineEnds(good.substr(0, 60), "\r") + WithLineEnds(good.substr(60), "\n")},
      {"a Ctrl-Z after the last value", good + "\x1A" + "9,9,9\r\n"},
  };
  for (const auto& [name, bytes] : readable) {
    Tree t = Before();
    t["NIGHT.CFG"] = bytes;
    Tree after;
    TypedRun run = Try(name, t, LoadBulletinSettings("NIGHT.CFG"), "", &after);
    ASSERT_EQ(run.shown.size(), 4u) << name;
    EXPECT_EQ(ScreenRow(run.shown[2], 4), "  1:  Path to bulletins: C:\\VBBS\\BULLS") << name;
    EXPECT_EQ(ScreenRow(run.shown[2], 10),
              "  7:  Security Level and Above to Exclude From Leech Bulletin:  100")
        << name;
    EXPECT_EQ(ScreenRow(run.shown[2], 18), "  F:  Trim New User-File: YES") << name;
    EXPECT_EQ(after["NIGHT.CFG"], bytes) << name;
  }
  std::vector<std::string> fourteen = BulletinLines();
  fourteen.pop_back();
  const std::vector<std::pair<std::string, std::string>> tooFew = {
      {"fourteen values", CrLfLines(fourteen)},
      {"a Ctrl-Z before value 8", good.substr(0, 70) + "\x1A" + good.substr(70)},
      {"one empty line", "\r\n"},
  };
  for (const auto& [name, bytes] : tooFew) {
    Tree t = Before();
    t["NIGHT.CFG"] = bytes;
    Tree after;
    Try(name, t, PastEndOfFile(LoadBulletinSettings("NIGHT.CFG")), "Input past end of file",
        &after);
    EXPECT_EQ(after["NIGHT.CFG"], bytes) << name;
  }
  // Line 7 that is no number: the level reads as 0, nothing else moves.
  for (const char* level : {"abc", "", "\"100\"", "1e99", "&H64", "--5"}) {
    std::vector<std::string> lines = BulletinLines();
    lines[6] = level;
    Tree t = Before();
    t["NIGHT.CFG"] = CrLfLines(lines);
    TypedRun run =
        Try(std::string("line 7 \"") + level + "\"", t, LoadBulletinSettings("NIGHT.CFG"), "");
    ASSERT_EQ(run.shown.size(), 4u) << level;
    EXPECT_EQ(ScreenRow(run.shown[2], 10),
              "  7:  Security Level and Above to Exclude From Leech Bulletin:  0")
        << level;
    EXPECT_EQ(ScreenRow(run.shown[2], 11), "  8:  Create Best-Uploader Bulletin: YES") << level;
  }
  // Numbers out of the common run: shown, never a crash.
  for (const char* level : {"-32769", "99999999999", "2.5", "1,5"}) {
    std::vector<std::string> lines = BulletinLines();
    lines[6] = level;
    Tree t = Before();
    t["NIGHT.CFG"] = CrLfLines(lines);
    TypedRun run =
        Try(std::string("line 7 \"") + level + "\"", t, LoadBulletinSettings("NIGHT.CFG"), "");
    ASSERT_EQ(run.shown.size(), 4u) << level;
    EXPECT_TRUE(ScreenRow(run.shown[2], 10)
                    .starts_with("  7:  Security Level and Above to Exclude From Leech Bulletin: "))
        << level;
  }
  // Typed at the level prompt: what is not a number is asked again.
  {
    std::vector<Typed> steps = LoadBulletinSettings("NIGHT.CFG");
    steps[2].keys = "7";
    steps.insert(steps.begin() + 3,
                 {{5, "Security level and above to Exclude from Leech Bulletin: ", "abc\r"},
                  {0, "Redo from start", "1,5\r50\r"},
                  {10, "Leech Bulletin:  50", ""},
                  kBulletinReview});
    Tree after;
    Try("typed levels that are not numbers", Before(), steps, "", &after);
    EXPECT_EQ(after["NIGHT.CFG"], Before()["NIGHT.CFG"]) << "quit without saving";
  }
  // Control bytes in the headers.
  {
    std::vector<std::string> lines = BulletinLines();
    lines[3] = "\x1B[2J\x1B]0;owned\x07 new";
    lines[5] = std::string("\x1B[31mLEECH\x08\x0D\x00", 13);
    Tree t = Before();
    t["NIGHT.CFG"] = CrLfLines(lines);
    Tree after;
    Try("control bytes in headers", t, LoadBulletinSettings("NIGHT.CFG"), "", &after);
    EXPECT_EQ(after["NIGHT.CFG"], t["NIGHT.CFG"]);
  }
}

}  // namespace
}  // namespace quillet::reliability
