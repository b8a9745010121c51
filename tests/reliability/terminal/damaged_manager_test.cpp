// Damaged, odd and hostile input tried on the real manager in a terminal: at
// start-up and in every screen that reads a file. Each run ends as the
// manager's screens say (the notice, the menus, the error handler's reports),
// never with a crash or a hang; the files QLET only reads stay byte for
// byte; the terminal receives no control byte that came from data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/terminal/damaged_terminal.h"

namespace quillet::reliability {
namespace {

constexpr int kBoardUsers = 5;
constexpr int kQueued = 3;
constexpr int kQuit = 0, kGeneralReport = 1, kMissingFile = 2;

// Files the manager only reads (qletdata.dat too, when no copy replaces it).
const char* const kReadOnly[] = {"work/QLSET.CFG", "VBBS/DATA/USERFILE.DAT", "work/QLTEXT.DAT",
                                 "work/QLCARD.DAT"};

std::vector<std::string> SettingsLines() {
  return {"Pat",          "Sysop",          "",          "Quill Board", "C:\\VBBS\\DATA",
          "C:\\VBBS\\DB", "C:\\VBBS\\TEXT", "10 Elm St", "Springfield", "IL",
          "62701"};
}

std::vector<UserFields> Users() {
  std::vector<UserFields> users;
  const char* names[] = {"Ada Quill", "Bo Reed", "Cy Marsh", "Di Fern", "Ed Stone"};
  for (int i = 0; i < kBoardUsers; ++i) {
    UserFields u;
    u.name = names[i];
    u.handle = std::string("HANDLE") + static_cast<char>('A' + i);
    u.address = "1 Elm St";
    u.city = "Town";
    u.state = "IL";
    u.zip = "62701";
    u.homePhone = "555-0100";
    u.dataPhone = "555-0199";
    users.push_back(u);
  }
  return users;
}

std::string UserFile(const std::vector<UserFields>& users) {
  std::string file;
  for (const auto& u : users) file += UserRecordBytes(u);
  return file;
}

std::string Batch(int records) {
  std::string file;
  const char* names[] = {"Ada Quill", "Bo Reed", "Cy Marsh", "Di Fern", "Ed Stone"};
  for (int i = 0; i < records; ++i)
    file += BatchRecordBytes(names[i % 5], std::string("HANDLE") + static_cast<char>('A' + i % 5),
                             10, 'P', i + 1);
  return file;
}

// Bytes with every value 0 to 255 in them, the same for every run.
std::string Garbage(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// What the screens of a script wait for.
const Typed kQuitFromMenu{21, "Select 1-5 [", "5"};
// The new-user notice; a key ends its pause and goes on to the main menu.
Typed Notice(std::string menuKey) { return {19, "Maintenence Was Last Run", std::move(menuKey)}; }
// The general report, ended early by a key.
Typed GeneralReport(int error) { return {9, "     Error:  " + std::to_string(error) + " ", "x"}; }
const Typed kMissingFileScreen{23, "Hit a key to end...", "x"};

int& QletTried() {
  static int n = 0;
  return n;
}

class DamagedManager : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    std::printf("[ bad input ] qlet, all tables so far: %d tried\n", QletTried());
  }

  Tree Before() const {
    return {{"work/QLSET.CFG", CrLfLines(SettingsLines())},
            {"work/control.dat", std::string(16, '\0')},
            {"VBBS/DATA/USERFILE.DAT", UserFile(Users())},
            {"work/QLPRINT.DAT", Batch(kQueued)},
            {"work/QLPHONE.DAT", Batch(3)},
            {"work/NEWUSER.DAT", ""},
            {"work/QLBULL-A.DAT", ""},
            {"work/QLBULL-B.DAT", ""},
            {"work/QLTEXT.DAT", CrLfLines({"Welcome to the board.", "See you online."})},
            {"work/QLCARD.DAT", CrLfLines({"Greetings!"})}};
  }

  e2e::PtySession::Options Qlet() const {
    e2e::PtySession::Options options;
    options.program = (BinDir() / "qlet").string();
    options.workDir = root() / "work";
    options.env = {{"QUILLET_DRIVE_C", root().string()},
                   {"QUILLET_PRINTER", (root() / "printer.out").string()}};
    return options;
  }

  const fs::path& root() const { return scratch_.path(); }

  // Lays the tree down, types the script and checks what every bad input must
  // give. Returns the run; `after` receives the files it left.
  TypedRun Try(const std::string& name, const Tree& tree, const std::vector<Typed>& steps,
               int exitCode, Tree* after = nullptr) {
    LayTree(root(), tree);
    for (const auto& [file, kind] : planted_) PlantSpecialFile(root() / file, kind);
    fs::create_directories(root() / "work");
    TypedRun run = RunTypedScript(Qlet(), steps);
    ++QletTried();
    if (count_) count_->Add();
    EXPECT_EQ(run.stuckAt, "") << name;
    EXPECT_TRUE(run.status.has_value()) << name << ": hung\n" << run.screen;
    if (run.status) {
      EXPECT_LT(*run.status, 128) << name << ": ended by a signal";
      EXPECT_EQ(*run.status, exitCode) << name << "\n" << run.screen;
    }
    EXPECT_EQ(ForeignControlBytes(run.raw), "") << name << ": control bytes reached the terminal";
    Tree now = SnapshotTree(root());
    now.erase("printer.out");
    std::vector<std::string> readOnly(std::begin(kReadOnly), std::end(kReadOnly));
    if (!tree.contains("VBBS/DATA/USERFILE.DAT")) readOnly.push_back("work/qletdata.dat");
    for (const std::string& file : readOnly) {
      auto was = tree.find(file);
      if (was == tree.end()) continue;
      auto is = now.find(file);
      EXPECT_TRUE(is != now.end() && is->second == was->second)
          << name << ": " << file << " was changed";
    }
    if (after) *after = now;
    return run;
  }

  std::string Printed() const {
    std::ifstream in(root() / "printer.out", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScratchRoot scratch_{"damaged-qlet"};
  InputCount* count_ = nullptr;
  // Special files put in after the tree is laid: name -> "fifo" or "zero".
  std::vector<std::pair<std::string, std::string>> planted_;
};

// Start-up to the main menu, then quit.
std::vector<Typed> StartAndQuit() { return {Notice("5")}; }

// Vaded-Ede over every record: "-" at record 1 wraps to the last one, so the
// last record number shown is the record count the manager took.
std::vector<Typed> WrapToLastUser(int last) {
  return {Notice("1"),
          {4, "Enter Full or Partial Text of Name or Handle", "\r"},
          {12, "Found #  1,", "-"},
          {12, "Found #  " + std::to_string(last) + ",", "q"},
          kQuitFromMenu};
}

// Batch view of the print queue, stepping through `records` records with the space bar.
std::vector<Typed> ViewPrintQueue(int records) {
  std::vector<Typed> steps = {Notice("3"), {20, "Select 1-5 [", "1"}, {22, "[Q]uit [", "p"}};
  if (records > 0)
    steps.push_back({20, "Found # ", std::string(static_cast<std::size_t>(records), ' ')});
  steps.push_back({24, "No More Data, Or File Empty, hit return to exit", "\r"});
  steps.push_back(kQuitFromMenu);
  return steps;
}

// The phone book viewer, all records, to its end.
std::vector<Typed> ViewPhoneBook() {
  return {Notice("4"),
          {21, "Select 1-3 [", "1"},
          {21, "Enter Search Criteria", "\r"},
          {24, "End of Data - Hit return to exit", "\r"},
          kQuitFromMenu};
}

// Letters from the print queue with the default template, no purge.
std::vector<Typed> PrintLetters() {
  return {Notice("2"),
          {20, "Select 1-3 [", "2"},
          {10, "Select: [N]ew User-File", "p"},
          {12, "[C]ards, [L]abels, [T]emplate", "t"},
          {12, "Use [D]efault, [C]ustom Text-File", "d"},
          {12, "Align 8 1/2 X 11 Paper", "\r"},
          {16, "Purge Printed records? (Y/N):", "n"},
          kQuitFromMenu};
}

// The lines of a letter as the printer gets them: the greeting, two margins,
// the template's lines, the filling to 66 lines.
std::string Letter(const std::string& firstName, const std::vector<std::string>& lines) {
  std::string out = "          " + firstName + ",\r\n     \r\n     \r\n";
  int counter = 3;
  for (const auto& line : lines) {
    out += "     " + line + "\r\n";
    ++counter;
  }
  for (int k = counter; k <= 65 && counter < 65; ++k) out += "\r\n";
  return out;
}

std::string Letters(const std::vector<std::string>& lines) {
  return Letter("Ada", lines) + Letter("Bo", lines) + Letter("Cy", lines);
}

// The check of the terminal's bytes itself: the renderer's sequences pass,
// anything else below 32 does not.
TEST(ForeignControlBytes, TellsTheRenderersSequencesFromData) {
  EXPECT_EQ(ForeignControlBytes("\x1B[?1049h\x1B[?7l\x1B[2J\x1B[1;80H\x1B[97;44mA\x1B[0m\x1B[?25h"),
            "");
  EXPECT_EQ(ForeignControlBytes("\x1B[?1049lqlet: error 62\r\n"), "")
      << "a report after the screen is left";
  for (const std::string data : {"\x1B]0;owned\x07", "\x1B[6n", "A\x08", "A\rB",
                                 "\xC2\x9B"
                                 "31m",
                                 "\x7F"})
    EXPECT_NE(ForeignControlBytes("\x1B[1;1H" + data + "\x1B[?1049l"), "") << data;
}

TEST_F(DamagedManager, SettingsFileAtStartUp) {
  InputCount count("qlet, QLSET.CFG at start-up");
  count_ = &count;
  const std::string good = CrLfLines(SettingsLines());
  // Line ends and a Ctrl-Z change nothing: the phone book heading shows value 4.
  const std::vector<std::pair<std::string, std::string>> readable = {
      {"CR LF", good},
      {"LF", WithLineEnds(good, "\n")},
      {"CR", WithLineEnds(good, "\r")},
      {"mixed line ends", WithLineEnds(good.substr(0, 20), "\n") +
                              WithLineEnds(good.substr(20, 30), "\r") + good.substr(50)},
      {"a Ctrl-Z and junk after the last value", good + "\x1A" + "Evil,\x1B[2J\r\n"},
      {"lines after the eleventh", good + "extra\r\nmore\r\n"},
      {"no line end after the last value", good.substr(0, good.size() - 2)},
  };
  for (const auto& [name, bytes] : readable) {
    Tree t = Before();
    t["work/QLSET.CFG"] = bytes;
    TypedRun run = Try(name, t, ViewPhoneBook(), kQuit);
    ASSERT_GE(run.shown.size(), 4u) << name;
    EXPECT_EQ(ScreenRow(run.shown[0], 19),
              "                No New Users Since Maintenence Was Last Run, Pat")
        << name;
    EXPECT_NE(run.shown[3].find("         Selected Phone-List for: Quill Board Printed: "),
              std::string::npos)
        << name << "\n"
        << run.shown[3];
  }
  // Too few values: error 62, input past end of file, on the general report.
  std::vector<std::string> ten = SettingsLines();
  ten.pop_back();
  const std::vector<std::pair<std::string, std::string>> tooFew = {
      {"zero bytes", ""},
      {"ten values", CrLfLines(ten)},
      {"a Ctrl-Z before value 6", good.substr(0, 40) + "\x1A" + good.substr(40)},
      {"blanks and line ends only", "   \r\n\r\n  \n"},
      {"one line of garbage without a line end", Garbage(60, 3) + "x"},
  };
  for (const auto& [name, bytes] : tooFew) {
    Tree t = Before();
    std::string b = bytes;
    // Garbage may hold commas and line ends: keep it to a few values.
    if (name.starts_with("one line")) {
      for (char& c : b)
        if (c == '\r' || c == '\n' || c == ',' || c == '"' || c == '\x1A') c = '#';
    }
    t["work/QLSET.CFG"] = b;
    TypedRun run = Try(name, t, {GeneralReport(62)}, kGeneralReport);
    EXPECT_NE(run.raw.find("Input past end of file"), std::string::npos) << name;
  }
  // Missing: the missing-file screen names the settings file.
  {
    Tree t = Before();
    t.erase("work/QLSET.CFG");
    TypedRun run = Try("QLSET.CFG missing", t, {kMissingFileScreen}, kMissingFile);
    ASSERT_EQ(run.shown.size(), 1u);
    EXPECT_EQ(ScreenRow(run.shown[0], 6), "        the filename is: QLSET.CFG, or :");
  }
  // Garbage of every byte value: the manager starts or reports, never more.
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Tree t = Before();
    t["work/QLSET.CFG"] = Garbage(400, seed);
    LayTree(root(), t);
    // Either too few values (the report; a key ends it) or the main menu ("5" quits).
    TypedRun run = RunTypedScript(Qlet(), {{0, "Error: ", "5", "Select 1-5 ["}});
    ++QletTried();
    count.Add();
    EXPECT_EQ(run.stuckAt, "") << "garbage " << seed;
    EXPECT_TRUE(run.status.has_value()) << "garbage " << seed << "\n" << run.screen;
    if (run.status) {
      EXPECT_LT(*run.status, 128) << "garbage " << seed;
    }
    EXPECT_EQ(ForeignControlBytes(run.raw), "") << "garbage " << seed;
    EXPECT_EQ(SnapshotTree(root())["work/QLSET.CFG"], t["work/QLSET.CFG"]);
  }
}

TEST_F(DamagedManager, DirectoriesWhereFilesShouldBe) {
  InputCount count("qlet, a directory where a file should be");
  count_ = &count;
  auto dirAs = [&](const std::string& file) {
    Tree t = Before();
    t.erase(file);
    t[file + "/"] = "";
    return t;
  };
  // The settings: a directory is no settings file.
  TypedRun run =
      Try("QLSET.CFG a directory", dirAs("work/QLSET.CFG"), {kMissingFileScreen}, kMissingFile);
  EXPECT_NE(run.raw.find("QLSET.CFG"), std::string::npos) << "the report names the file";
  // control.dat cannot be read or written: the report, and the program ends.
  Try("control.dat a directory", dirAs("work/control.dat"), {{0, "Error: ", "x"}}, kGeneralReport);
  // qletdata.dat: the copy cannot replace it, the Vaded-Ede cannot read it.
  Try("qletdata.dat a directory", dirAs("work/qletdata.dat"),
      {Notice("1"), {4, "Enter Full or Partial Text", "\r"}, {0, "Error: ", "x"}}, kGeneralReport);
  Try("QLPRINT.DAT a directory", dirAs("work/QLPRINT.DAT"),
      {Notice("3"), {20, "Select 1-5 [", "1"}, {22, "[Q]uit [", "p"}, {0, "Error: ", "x"}},
      kGeneralReport);
  Try("QLPHONE.DAT a directory", dirAs("work/QLPHONE.DAT"),
      {Notice("4"),
       {21, "Select 1-3 [", "1"},
       {21, "Enter Search Criteria", "\r"},
       {0, "Error: ", "x"}},
      kGeneralReport);
  // The BBS's user file: the copy fails, the Vaded-Ede finds no copy.
  Try("USERFILE.DAT a directory", dirAs("VBBS/DATA/USERFILE.DAT"),
      {Notice("1"),
       {4, "Enter Full or Partial Text", "\r"},
       {23, "End of File Reached...", ""},
       kQuitFromMenu},
      kQuit);
  std::vector<Typed> letters = PrintLetters();
  letters.resize(5);  // the template is read as soon as it is chosen
  letters.push_back({0, "Error: ", "x"});
  Try("QLTEXT.DAT a directory", dirAs("work/QLTEXT.DAT"), letters, kGeneralReport);
}

TEST_F(DamagedManager, FifosAndDevicesWhereFilesShouldBe) {
  InputCount count("qlet, a FIFO or /dev/zero where a file should be");
  count_ = &count;
  auto without = [&](const std::string& file) {
    Tree t = Before();
    t.erase(file);
    return t;
  };
  std::vector<Typed> letters = PrintLetters();
  letters.resize(5);  // the template is read as soon as it is chosen
  letters.push_back({0, "Error: ", "x"});
  for (const char* kind : {"fifo", "zero"}) {
    const std::string k = std::string(kind) + " at ";
    // No settings file that can be read: the missing-file screen.
    planted_ = {{"work/QLSET.CFG", kind}};
    Try(k + "QLSET.CFG", without("work/QLSET.CFG"), {kMissingFileScreen}, kMissingFile);
    planted_ = {{"work/control.dat", kind}};
    TypedRun run =
        Try(k + "control.dat", without("work/control.dat"), {{0, "Error: ", "x"}}, kGeneralReport);
    EXPECT_NE(run.raw.find("Path/File access error (control.dat)"), std::string::npos) << k;
    planted_ = {{"work/QLPRINT.DAT", kind}};
    Try(k + "QLPRINT.DAT", without("work/QLPRINT.DAT"),
        {Notice("3"), {20, "Select 1-5 [", "1"}, {22, "[Q]uit [", "p"}, {0, "Error: ", "x"}},
        kGeneralReport);
    planted_ = {{"work/QLTEXT.DAT", kind}};
    Tree after;
    Try(k + "QLTEXT.DAT", without("work/QLTEXT.DAT"), letters, kGeneralReport, &after);
    EXPECT_EQ(after["work/QLTEXT.DAT"], kSpecialFile) << k << "left as it was";
  }
  planted_.clear();
}

TEST_F(DamagedManager, ControlRecordOfEveryShortAndLongLength) {
  InputCount count("qlet, control.dat of 0 to 20 bytes");
  count_ = &count;
  // Checked count 20, 3 new users, reserved bytes that must come back.
  const std::string full = std::string("\x14\x00\x03\x00", 4) + "RESERVED12";
  ASSERT_EQ(full.size(), 14u);
  const std::string record = full + "ZZ";
  for (std::size_t length = 0; length <= 20; ++length) {
    Tree t = Before();
    t["work/control.dat"] = record.substr(0, std::min<std::size_t>(length, 16)) +
                            std::string(length > 16 ? length - 16 : 0, 'T');
    const bool reported = length >= 3;
    const std::string notice =
        reported ? "                 3  New Users Since Maintenence Was Last Run..."
                 : "                No New Users Since Maintenence Was Last Run, Pat";
    Tree after;
    TypedRun run = Try("control.dat of " + std::to_string(length) + " bytes", t, StartAndQuit(),
                       kQuit, &after);
    ASSERT_EQ(run.shown.size(), 1u);
    EXPECT_EQ(ScreenRow(run.shown[0], 19), notice) << "length " << length;
    // Filled to 16 with zero bytes, the count cleared, the rest as it was.
    std::string want = t["work/control.dat"];
    if (want.size() < 16) want.resize(16, '\0');
    want[2] = want[3] = '\0';
    EXPECT_EQ(after["work/control.dat"], want) << "length " << length;
  }
  Tree t = Before();
  t.erase("work/control.dat");
  Tree after;
  Try("control.dat missing", t, StartAndQuit(), kQuit, &after);
  EXPECT_EQ(after["work/control.dat"], std::string(16, '\0'));
  t = Before();
  t["work/control.dat"] = std::string("\0\0\x00\x80", 4) + std::string(12, '\0');
  // The damage is said under the notice before the menu comes.
  Try("a negative new-user count", t, {{21, "control.dat is damaged: new user count -32768", "5"}},
      kQuit, &after);
  EXPECT_EQ(after["work/control.dat"], std::string(16, '\0'));
  t["work/control.dat"] = std::string("\xF9\xFF\x02\x00", 4) + std::string(12, '\0');
  Try("a negative checked count", t, {{21, "control.dat is damaged: checked user count -7", "5"}},
      kQuit, &after);
  EXPECT_EQ(after["work/control.dat"], std::string("\xF9\xFF\x00\x00", 4) + std::string(12, '\0'))
      << "the checked count is the night's to repair";
}

TEST_F(DamagedManager, UserFileTruncatedAtEveryLength) {
  InputCount count("qlet, truncations of a user record (Vaded-Ede)");
  count_ = &count;
  // Every length near both ends of the last record, a stride in between: the
  // partial record is never a user.
  for (std::size_t cut = 1; cut < 1048; cut += (cut < 12 || cut > 1036) ? 1 : 37) {
    Tree t = Before();
    std::string& u = t["VBBS/DATA/USERFILE.DAT"];
    u.resize(u.size() - cut);
    Try("user file cut by " + std::to_string(cut), t, WrapToLastUser(kBoardUsers - 1), kQuit);
  }
  // The same through the copy that could not be refreshed: USERFILE.DAT gone,
  // an old truncated qletdata.dat left.
  Tree t = Before();
  t["work/qletdata.dat"] = t["VBBS/DATA/USERFILE.DAT"].substr(0, 1048 * 3 + 500);
  t.erase("VBBS/DATA/USERFILE.DAT");
  Try("old truncated copy, no user file", t, WrapToLastUser(3), kQuit);

  // No records at all: the end message at once.
  const std::vector<Typed> emptyScan = {Notice("1"),
                                        {4, "Enter Full or Partial Text", "\r"},
                                        {23, "End of File Reached...", ""},
                                        kQuitFromMenu};
  for (std::size_t length : {0u, 1u, 1047u}) {
    t = Before();
    t["VBBS/DATA/USERFILE.DAT"].resize(length);
    Try("user file of " + std::to_string(length) + " bytes", t, emptyScan, kQuit);
  }
  t = Before();
  t.erase("VBBS/DATA/USERFILE.DAT");
  Try("no user file and no copy", t, emptyScan, kQuit);
  // Garbage users: every record a stop (garbage is never all blanks); the
  // record view and print show whatever numbers the fields hold.
  for (unsigned seed = 1; seed <= 3; ++seed) {
    t = Before();
    t["VBBS/DATA/USERFILE.DAT"] = Garbage(1048 * 5 + 97 * seed, seed);
    Try("garbage user file " + std::to_string(seed), t, WrapToLastUser(5), kQuit);
    Try("garbage user viewed and printed " + std::to_string(seed), t,
        {Notice("1"),
         {4, "Enter Full or Partial Text of Name or Handle", "\r"},
         {12, "Found #  1,", "v"},
         {0, "Hit return when done...", "\r"},
         {12, "Found #  2,", "p"},
         {0, "Make sure Printer is Ready, then Hit ENTER", "\r"},
         {12, "Found #  3,", "q"},
         kQuitFromMenu},
        kQuit);
  }
}

TEST_F(DamagedManager, BatchFileTruncatedAtEveryLength) {
  InputCount count("qlet, truncations of a batch record (view/edit)");
  count_ = &count;
  for (std::size_t cut = 1; cut < 207; cut += (cut < 12 || cut > 195) ? 1 : 13) {
    Tree t = Before();
    t["work/QLPRINT.DAT"].resize(207 * kQueued - cut);
    Tree after;
    Try("print queue cut by " + std::to_string(cut), t, ViewPrintQueue(kQueued - 1), kQuit, &after);
    EXPECT_EQ(after["work/QLPRINT.DAT"], t["work/QLPRINT.DAT"])
        << "viewing changed the file, cut " << cut;
  }
  // Deleting the last whole record leaves the partial tail as it was.
  Tree t = Before();
  t["work/QLPRINT.DAT"] += "PARTIAL";
  std::vector<Typed> steps = ViewPrintQueue(kQueued - 1);
  steps[3].keys += "d";
  Tree after;
  Try("delete before a trailing partial record", t, steps, kQuit, &after);
  std::string want = t["work/QLPRINT.DAT"];
  want[207 * 2 + 201] = 'D';
  EXPECT_EQ(after["work/QLPRINT.DAT"], want);

  for (std::size_t length : {0u, 1u, 206u}) {
    t = Before();
    t["work/QLPRINT.DAT"].resize(length);
    Try("print queue of " + std::to_string(length) + " bytes", t, ViewPrintQueue(0), kQuit, &after);
    EXPECT_EQ(after["work/QLPRINT.DAT"], t["work/QLPRINT.DAT"]);
  }
  t = Before();
  t.erase("work/QLPRINT.DAT");
  Try("print queue missing", t, ViewPrintQueue(0), kQuit, &after);
  EXPECT_EQ(after["work/QLPRINT.DAT"], "") << "a missing file is left behind empty";
  for (unsigned seed = 1; seed <= 3; ++seed) {
    t = Before();
    t["work/QLPRINT.DAT"] = Garbage(207 * 4 + seed, seed);
    Try("garbage print queue " + std::to_string(seed), t, ViewPrintQueue(4), kQuit, &after);
    EXPECT_EQ(after["work/QLPRINT.DAT"], t["work/QLPRINT.DAT"]);
  }
}

TEST_F(DamagedManager, PhoneBookTruncatedAndDamaged) {
  InputCount count("qlet, phone book viewer");
  count_ = &count;
  // One listed row per whole record, row 6 onwards.
  auto rowsListed = [](const std::string& screen) {
    int rows = 0;
    std::size_t at = 0;
    for (int row = 1; row <= 25; ++row) {
      std::size_t end = screen.find('\n', at);
      std::string text = screen.substr(at, end - at);
      if (row >= 6 && row <= 23 && text.find_first_not_of(' ') != std::string::npos) ++rows;
      at = end + 1;
    }
    return rows;
  };
  for (std::size_t cut : {1u, 2u, 100u, 205u, 206u}) {
    Tree t = Before();
    t["work/QLPHONE.DAT"].resize(207 * 3 - cut);
    TypedRun run = Try("phone book cut by " + std::to_string(cut), t, ViewPhoneBook(), kQuit);
    ASSERT_GE(run.shown.size(), 4u);
    EXPECT_EQ(rowsListed(run.shown[3]), 2) << run.shown[3];
  }
  const std::vector<Typed> empty = {Notice("4"),
                                    {21, "Select 1-3 [", "1"},
                                    {21, "Enter Search Criteria", "\r"},
                                    {23, "The Phone-Book is Empty...", ""},
                                    kQuitFromMenu};
  for (std::size_t length : {0u, 206u}) {
    Tree t = Before();
    t["work/QLPHONE.DAT"].resize(length);
    Try("phone book of " + std::to_string(length) + " bytes", t, empty, kQuit);
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    Tree t = Before();
    t["work/QLPHONE.DAT"] = Garbage(207 * 5 + seed * 11, seed);
    Tree after;
    TypedRun run =
        Try("garbage phone book " + std::to_string(seed), t, ViewPhoneBook(), kQuit, &after);
    EXPECT_EQ(after["work/QLPHONE.DAT"], t["work/QLPHONE.DAT"]) << "the phone book is only read";
  }
}

TEST_F(DamagedManager, NumberPromptsGivenWhatIsNotANumber) {
  InputCount count("qlet, values that are not numbers");
  count_ = &count;
  auto levelSteps = [](const std::string& typed) {
    return std::vector<Typed>{Notice("4"),
                              {21, "Select 1-3 [", "1"},
                              {21, "Enter Search Criteria", "s\r"},
                              {21, "Security level to search for: ", typed + "\r"}};
  };
  // The whole tables of each prompt run in the manager's own tests, with no
  // pauses to wait out; here a few of each, through the real program.
  // Not numbers: refused by the entry and asked again.
  for (const std::string& typed : std::vector<std::string>{"12abc", "x" + std::string(300, '9')}) {
    std::vector<Typed> steps = levelSteps(typed);
    steps.push_back({0, "Redo from start", "10\r"});
    steps.push_back({24, "End of Data - Hit return to exit", "\r"});
    steps.push_back(kQuitFromMenu);
    Try("level \"" + typed + "\"", Before(), steps, kQuit);
  }
  // Numbers, but no level: the criteria question again.
  for (const std::string typed : {"", "99999999999999999999"}) {
    std::vector<Typed> steps = levelSteps(typed);
    steps.push_back({21, " Is not a valid number, please retry", ""});
    steps.push_back({21, "Enter Search Criteria", "\r"});
    steps.push_back({24, "End of Data - Hit return to exit", "\r"});
    steps.push_back(kQuitFromMenu);
    Try("level \"" + typed + "\"", Before(), steps, kQuit);
  }
  // The label test patterns: refused, then none printed and the run quit.
  for (const std::string typed : {"1,5"}) {
    const std::vector<Typed> steps = {Notice("2"),
                                      {20, "Select 1-3 [", "2"},
                                      {10, "Select: [N]ew User-File", "p"},
                                      {12, "[C]ards, [L]abels, [T]emplate", "l"},
                                      {16, "Number of test-patterns", typed + "\r"},
                                      {0, "Redo from start", "0\r"},
                                      {16, "Re-Align Labels if Neccessary", "q"},
                                      {16, "Purge Printed records? (Y/N):", "n"},
                                      kQuitFromMenu};
    Try("test patterns \"" + typed + "\"", Before(), steps, kQuit);
  }
}

TEST_F(DamagedManager, TemplatesDamaged) {
  InputCount count("qlet, letter and card templates");
  count_ = &count;
  const std::vector<std::string> lines = {"Welcome to the board.", "See you online."};
  const std::string good = CrLfLines(lines);
  struct Case {
    std::string name, bytes;
    std::vector<std::string> printed;  // the template lines the letters carry
  };
  const std::string hostile = std::string("\x1B[2J\x1B]0;x\x07 bell\x08\x0C\0nul", 21);
  const std::vector<Case> cases = {
      {"CR LF", good, lines},
      {"LF", WithLineEnds(good, "\n"), lines},
      {"CR", WithLineEnds(good, "\r"), lines},
      {"no line end at the end", good.substr(0, good.size() - 2), lines},
      {"a Ctrl-Z after the text", good + "\x1A" + "junk\r\n", lines},
      {"a Ctrl-Z in the middle", "Welcome\x1A" + good, {"Welcome"}},
      {"zero bytes", "", {}},
      {"a line of 1000 characters", std::string(1000, 'w') + "\r\n", {std::string(1000, 'w')}},
      // Printer codes in a template are the sysop's own: the printer gets them as they are.
      {"control bytes and escape sequences", hostile + "\r\n", {hostile}},
  };
  for (const Case& c : cases) {
    Tree t = Before();
    t["work/QLTEXT.DAT"] = c.bytes;
    fs::remove(root() / "printer.out");
    Try("template: " + c.name, t, PrintLetters(), kQuit);
    EXPECT_EQ(Printed(), Letters(c.printed)) << c.name;
  }
  // Seventy lines: longer than a page, printed in full, no filling.
  {
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) many.push_back("line " + std::to_string(i));
    Tree t = Before();
    t["work/QLTEXT.DAT"] = CrLfLines(many);
    fs::remove(root() / "printer.out");
    Try("template of 70 lines", t, PrintLetters(), kQuit);
    EXPECT_EQ(Printed(), Letters(many));
  }
  // Garbage: whatever its lines, the run ends and the file stays.
  for (unsigned seed = 1; seed <= 3; ++seed) {
    Tree t = Before();
    t["work/QLTEXT.DAT"] = Garbage(600, seed);
    Try("garbage template " + std::to_string(seed), t, PrintLetters(), kQuit);
  }
  // Post-card backs from a card template with lone CR line ends and printer codes.
  {
    Tree t = Before();
    t["work/QLCARD.DAT"] =
        "Greetings!\r\x1B"
        "E bold\x1B"
        "F\r";
    fs::remove(root() / "printer.out");
    Try("card template with CR line ends and printer codes", t,
        {Notice("2"),
         {20, "Select 1-3 [", "2"},
         {10, "Select: [N]ew User-File", "p"},
         {12, "[C]ards, [L]abels, [T]emplate", "c"},
         {16, "Number of test-patterns:", "0\r"},
         {16, "Print text on reverse side? (Y/N):", "y"},
         {12, "Use [D]efault, [C]ustom Text-File", "d"},
         {12, "Ready forms and printer, then hit <CR>:", "\r"},
         {16, "Purge Printed records? (Y/N):", "n"},
         kQuitFromMenu},
        kQuit);
    // Each back: the greeting, two margins, the two lines, filled to 24 lines.
    std::string back =
        "          Ada,\r\n     \r\n     \r\n     Greetings!\r\n     \x1B"
        "E bold\x1B"
        "F\r\n";
    for (int k = 3; k <= 21; ++k) back += "\r\n";
    const std::string printed = Printed();
    ASSERT_GE(printed.size(), back.size());
    EXPECT_NE(printed.find(back), std::string::npos) << printed;
    int backs = 0;
    for (auto at = printed.find("     Greetings!\r\n"); at != std::string::npos;
         at = printed.find("     Greetings!\r\n", at + 1))
      ++backs;
    EXPECT_EQ(backs, kQueued);
  }
  // Missing: the missing-file screen names the batch file and the template,
  // as soon as the template is chosen.
  Tree t = Before();
  t.erase("work/QLTEXT.DAT");
  std::vector<Typed> steps = PrintLetters();
  steps.resize(5);
  steps.push_back(kMissingFileScreen);
  TypedRun run = Try("template missing", t, steps, kMissingFile);
  ASSERT_EQ(run.shown.size(), 6u);
  EXPECT_EQ(ScreenRow(run.shown[5], 6), "        the filename is: QLPRINT.DAT, or : qltext.dat");
  // A custom template typed with a name that is no file.
  steps = PrintLetters();
  steps[4].keys = "c";
  steps.resize(5);
  steps.push_back({12, "Filename to Import: ", "NOSUCH.TXT\r"});
  steps.push_back(kMissingFileScreen);
  run = Try("custom template missing", Before(), steps, kMissingFile);
  EXPECT_NE(run.shown.back().find("QLPRINT.DAT, or : NOSUCH.TXT"), std::string::npos)
      << run.shown.back();
}

TEST_F(DamagedManager, ControlBytesInNamesHandlesAndAddresses) {
  InputCount count("qlet, control bytes in data");
  count_ = &count;
  const std::vector<std::string> hostile = {"\x1B[2J\x1B]0;owned\x07",
                                            std::string("\x1B[31mEVIL\x08\x08\x0D\x0A", 12),
                                            std::string("nul\0in\x1B"
                                                        "c",
                                                        8),
                                            "\x9B"
                                            "31m\x1BP+q\x1B\\",
                                            "\x7F\x1B[?1049l\x1B[?25h"};
  std::vector<UserFields> users = Users();
  for (int i = 0; i < kBoardUsers; ++i) {
    users[static_cast<std::size_t>(i)].handle = hostile[static_cast<std::size_t>(i)];
    users[static_cast<std::size_t>(i)].name =
        "Ada " + hostile[static_cast<std::size_t>((i + 1) % 5)];
    users[static_cast<std::size_t>(i)].address = hostile[static_cast<std::size_t>((i + 2) % 5)];
    users[static_cast<std::size_t>(i)].city = hostile[static_cast<std::size_t>((i + 3) % 5)];
    users[static_cast<std::size_t>(i)].homePhone = "\x1B[6n\x05";
  }
  std::string batch;
  for (int i = 0; i < 5; ++i)
    batch += BatchRecordBytes("Bo " + hostile[static_cast<std::size_t>(i)],
                              hostile[static_cast<std::size_t>((i + 1) % 5)], 10, 'P', i + 1);
  Tree t = Before();
  t["VBBS/DATA/USERFILE.DAT"] = UserFile(users);
  t["work/QLPRINT.DAT"] = batch;
  t["work/QLPHONE.DAT"] = batch;
  std::vector<std::string> settings = SettingsLines();
  settings[0] = "Pat\x1B[5m\x07";
  settings[3] = "Quill \x1B]2;title\x07 Board";
  t["work/QLSET.CFG"] = CrLfLines(settings);

  // Start-up notice with the sysop's name, the Vaded-Ede with a view of a record.
  Try("hostile users in the Vaded-Ede", t,
      {{19, "No New Users Since Maintenence Was Last Run, Pat", "1"},
       {4, "Enter Full or Partial Text", "\r"},
       {12, "Found #  1,", "v"},
       {0, "Hit return when done...", "\r"},
       {12, "Found #  2,", "q"},
       kQuitFromMenu},
      kQuit);
  Try("hostile batch records in view/edit", t, ViewPrintQueue(5), kQuit);
  Try("hostile phone book and BBS name", t, ViewPhoneBook(), kQuit);
}

TEST_F(DamagedManager, MoreUsersThanSixteenBitsCount) {
  InputCount count("qlet, more than 32767 user records");
  count_ = &count;
  Tree t = Before();
  const std::string one = UserRecordBytes(Users()[1]);
  std::string& file = t["VBBS/DATA/USERFILE.DAT"];
  file.reserve(1048u * 32800);
  while (file.size() < 1048u * 32800) file += one;
  // Every record is browsed and counted in full; the scan ends at the last one.
  Try("32800 user records", t, WrapToLastUser(32800), kQuit);
}

}  // namespace
}  // namespace quillet::reliability
