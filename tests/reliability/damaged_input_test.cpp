// Damaged, odd and hostile input tried on the real programs: each run ends
// (no crash, no hang) with the night done or a clear report and a non-zero
// status; the files a program only reads stay byte for byte; no control
// byte from data reaches the console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {
namespace {

// Files the night only reads.
const char* const kReadOnly[] = {"bbs/DATA/USERFILE.DAT", "bbs/DATA/statvbbs.dat", "work/QLSET.CFG",
                                 "work/NIGHT.CFG"};

// One way to harm the night. The damage edits the in-memory tree before it is laid on disk, and
// the name only labels failures. A non-empty report is searched for as a substring of stderr, so
// part of a message is enough, and it also demands a non-zero exit.
struct BadInput {
  std::string name;
  std::function<void(Tree&)> damage;
  // "" : the night must complete; otherwise the report that must be on stderr.
  std::string report;
};

// Bytes a console may show when it is not a terminal: text and line ends.
std::string ControlBytesIn(const std::string& out) {
  // Gathers the offending values in decimal, so a failure names them: ESC then BEL gives "27 7 ".
  // An empty result means none were found.
  std::string found;
  for (char c : out) {
    auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: where char is signed, a byte of 128 or more would be negative
    // and count as below 32. Such bytes pass, while a tab (9) is reported.
    if ((u < 32 && c != '\r' && c != '\n') || u == 127) found += std::to_string(u) + " ";
  }
  return found;
}

// The first two bytes of control.dat as a signed 16-bit number, low byte first: FF 7F gives 32767
// and FB FF gives -5. The file must be in the tree and hold at least two bytes, since at() throws
// for a missing entry and the indexing is unchecked.
std::int16_t CheckedCount(const Tree& tree) {
  const std::string& c = tree.at("work/control.dat");
  return static_cast<std::int16_t>(static_cast<unsigned char>(c[0]) |
                                   (static_cast<unsigned char>(c[1]) << 8));
}

// Each test gets a new fixture object, and so its own scratch root and a count that starts at 0.
// Within one test the runs share the root, and LayTree puts down a new starting tree before each
// of them.
class DamagedNight : public ::testing::Test {
 protected:
  void SetUp() override { paths_ = NightLayout(scratch_.path()); }

  // Runs the night on the damaged tree and checks what every bad input must give.
  RunResult Try(const BadInput& input, Tree* end = nullptr) {
    // The damaged tree, not the undamaged one, is what the read-only files are compared with
    // later, so the damage itself is not taken for a change made by the night.
    Tree before = NightBefore();
    input.damage(before);
    LayTree(paths_.root, before);
    RunSpec run = NightRun(paths_);
    // A program that blocks shows up as timedOut after 30 seconds instead of stalling the whole
    // test.
    run.timeout = std::chrono::milliseconds(30000);
    RunResult r = RunProgram(run);
    ++tried_;
    Tree after = SnapshotTree(paths_.root);
    EXPECT_FALSE(r.timedOut) << input.name << ": hung";
    EXPECT_EQ(r.signal, 0) << input.name << ": crashed: " << r.Describe();
    if (input.report.empty()) {
      EXPECT_EQ(r.exitCode, 0) << input.name << ": " << r.Describe();
    } else {
      EXPECT_NE(r.exitCode, 0) << input.name << ": " << r.Describe();
      EXPECT_NE(r.err.find(input.report), std::string::npos) << input.name << ": " << r.Describe();
    }
    // Matters most for inputs expected to succeed: if the night fails after all, this tells a
    // silent failure from a reported one.
    if (r.exitCode != 0) {
      EXPECT_FALSE(r.err.empty()) << input.name << ": failed without a report";
    }
    // A file the damage took away has nothing to compare and is skipped. One that was there must
    // still exist with the same bytes, so deleting it fails as well.
    for (const char* file : kReadOnly) {
      auto was = before.find(file);
      auto now = after.find(file);
      if (was == before.end()) continue;
      EXPECT_TRUE(now != after.end() && now->second == was->second)
          << input.name << ": " << file << " was changed";
    }
    EXPECT_EQ(ControlBytesIn(r.out), "") << input.name << ": control bytes on the console";
    // Handed over even when a check above has failed, because EXPECT macros do not return. Callers
    // can go on to inspect the files the run left.
    if (end) *end = after;
    return r;
  }

  ScratchRoot scratch_{"damaged"};
  NightPaths paths_;
  int tried_ = 0;
};

TEST_F(DamagedNight, MissingAndMisplacedFiles) {
  // Built inside the test because one expected report contains the scratch root's path, known only
  // at run time.
  const std::vector<BadInput> inputs = {
      {"QLSET.CFG missing", [](Tree& t) { t.erase("work/QLSET.CFG"); }, "File not found"},
      {"settings file missing", [](Tree& t) { t.erase("work/NIGHT.CFG"); }, "File not found"},
      {"data directory missing",
       [](Tree& t) {
         // The loop header has no increment: erase returns the next entry, and the other branch
         // steps by hand. rfind with position 0 is a prefix test, so everything whose path begins
         // with bbs/DATA goes.
         for (auto it = t.begin(); it != t.end();)
           it = it->first.rfind("bbs/DATA", 0) == 0 ? t.erase(it) : std::next(it);
       },
       "Path not found"},
      {"USERFILE.DAT missing", [](Tree& t) { t.erase("bbs/DATA/USERFILE.DAT"); },
       "qlbull: File not found: C:\\DATA\\userfile.dat (" + paths_.root.string() +
           "/bbs/DATA/userfile.dat): the user file was not copied; the night runs on the "
           "previous copy, qletdata.dat"},
      {"statvbbs.dat missing", [](Tree& t) { t.erase("bbs/DATA/statvbbs.dat"); }, ""},
      {"control.dat missing", [](Tree& t) { t.erase("work/control.dat"); }, ""},
      {"every batch file missing",
       [](Tree& t) {
         for (const char* f :
              {"work/NEWUSER.DAT", "work/QLPRINT.DAT", "work/QLPHONE.DAT", "work/QLBULL-A.DAT"})
           t.erase(f);
       },
       ""},
      {"bulletin directory missing",
       [](Tree& t) {
         for (auto it = t.begin(); it != t.end();)
           it = it->first.rfind("bbs/BULLS", 0) == 0 ? t.erase(it) : std::next(it);
       },
       "Path not found"},
  };
  for (const auto& input : inputs) Try(input);
  // A directory where a file should be: a clear error or the night done, never a crash.
  for (const char* file : {"work/QLSET.CFG", "work/NIGHT.CFG", "work/control.dat",
                           "work/NEWUSER.DAT", "work/qletdata.dat", "bbs/DATA/statvbbs.dat",
                           "bbs/BULLS/qlnewusr.ans", "bbs/DATA/USERFILE.DAT"}) {
    // These cases do not go through Try, which would read the empty report as a demand for exit
    // status 0. Here either outcome is accepted, as long as a failure says something on stderr.
    BadInput input{std::string("a directory as ") + file,
                   [file](Tree& t) {
                     // The plain entry must go first, or the tree would ask for a file and a
                     // directory at the same path. The trailing slash marks the new entry as a
                     // directory.
                     t.erase(file);
                     t[std::string(file) + "/"] = "";
                   },
                   ""};
    Tree before = NightBefore();
    input.damage(before);
    LayTree(paths_.root, before);
    RunResult r = RunProgram(NightRun(paths_));
    ++tried_;
    EXPECT_FALSE(r.timedOut || r.signal != 0) << input.name << ": " << r.Describe();
    if (r.exitCode != 0) {
      EXPECT_FALSE(r.err.empty()) << input.name << ": no report";
    }
  }
  std::cout << "[ bad input ] missing and misplaced files: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000: not testable as root";
  Tree before = NightBefore();
  LayTree(paths_.root, before);
  fs::permissions(paths_.work / "NIGHT.CFG", fs::perms::none);
  RunResult r = RunProgram(NightRun(paths_));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.Describe();
  fs::permissions(paths_.work / "NIGHT.CFG", fs::perms::owner_all);
}

TEST_F(DamagedNight, EveryTruncationOfTheLastUserRecord) {
  // The partial record is never read: 23 whole users, 3 of them new.
  for (std::size_t cut = 1; cut < 1048; cut += (cut < 16 || cut > 1030) ? 1 : 29) {
    Tree end;
    Try({"user file cut by " + std::to_string(cut),
         [cut](Tree& t) {
           std::string& u = t["bbs/DATA/USERFILE.DAT"];
           u.resize(u.size() - cut);
         },
         ""},
        &end);
    EXPECT_EQ(CheckedCount(end), kNightUsers - 1) << "cut " << cut;
    // The copy keeps the partial record byte for byte, even though the count leaves it out: with
    // 24 users and a cut of 45 it holds 25152 - 45 = 25107 bytes.
    EXPECT_EQ(end["work/qletdata.dat"].size(), 1048u * kNightUsers - cut);
  }
  std::cout << "[ bad input ] truncations of a user record: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, ShortAndLongRecordFiles) {
  // Up to 16 bytes the record is cut short; beyond that it is padded with x. Length 3 keeps the
  // first three bytes, and length 18 is the 16 bytes plus "xx". Every length must let the night
  // complete.
  for (std::size_t length = 0; length <= 20; ++length) {
    Try({"control.dat of " + std::to_string(length) + " bytes",
         [length](Tree& t) {
           t["work/control.dat"] =
               ControlRecordBytes(20, 1).substr(0, std::min<std::size_t>(length, 16)) +
               std::string(length > 16 ? length - 16 : 0, 'x');
         },
         ""});
  }
  // The filler is a control byte, so any of it echoed to the console would also fail the check in
  // Try.
  for (std::size_t length : {0u, 1u, 40u, 75u, 77u, 200u})
    Try({"statvbbs.dat of " + std::to_string(length) + " bytes",
         [length](Tree& t) { t["bbs/DATA/statvbbs.dat"] = std::string(length, '\x07'); }, ""});
  Tree end;
  Try({"NEWUSER.DAT with a trailing partial record",
       [](Tree& t) { t["work/NEWUSER.DAT"] += std::string(100, 'Z'); }, ""},
      &end);
  EXPECT_EQ(end["work/NEWUSER.DAT"].size() % 207, 0u) << "the pack keeps only whole records";
  Try({"a zero-length user file", [](Tree& t) { t["bbs/DATA/USERFILE.DAT"] = ""; }, ""}, &end);
  EXPECT_EQ(CheckedCount(end), 0);
  // Only completion is asked for here; the wording of the report on stderr is checked by
  // HostileNight.
  Try({"a negative checked count",
       [](Tree& t) { t["work/control.dat"] = ControlRecordBytes(-5, -5); }, ""});
  // The stored count is far above the users present, and the run must bring it back down to the
  // real number.
  Try({"a checked count above the user count",
       [](Tree& t) { t["work/control.dat"] = ControlRecordBytes(30000, 0); }, ""},
      &end);
  EXPECT_EQ(CheckedCount(end), kNightUsers);
  std::cout << "[ bad input ] short and long record files: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, GarbageBytes) {
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated. All
  // calls draw from one sequence: adding or reordering a call changes the bytes of those after it.
  std::mt19937 random(7);
  auto garbage = [&random](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
  };
  for (int round = 0; round < 6; ++round) {
    // Five whole records plus a tail that grows by 97 bytes a round, from none to 485. The batch
    // likewise has six whole records and 0 to 5 spare bytes, so both aligned and misaligned ends
    // are tried.
    std::string users = garbage(1048 * 5 + static_cast<std::size_t>(round) * 97);
    std::string batch = garbage(207 * 6 + static_cast<std::size_t>(round));
    std::string stats = garbage(76);
    Try({"garbage round " + std::to_string(round),
         [&](Tree& t) {
           t["bbs/DATA/USERFILE.DAT"] = users;
           t["work/QLBULL-A.DAT"] = batch;
           t["work/NEWUSER.DAT"] = batch;
           t["bbs/DATA/statvbbs.dat"] = stats;
         },
         ""});
  }
  // Garbage settings: a clear report or a night done, never a crash.
  for (int round = 0; round < 6; ++round) {
    // Run outside Try because random settings may fairly end in success or in failure, and Try
    // accepts just one of them.
    Tree before = NightBefore();
    before["work/NIGHT.CFG"] = garbage(300);
    before["work/QLSET.CFG"] = garbage(200);
    LayTree(paths_.root, before);
    RunResult r = RunProgram(NightRun(paths_));
    ++tried_;
    EXPECT_FALSE(r.timedOut || r.signal != 0) << r.Describe();
    if (r.exitCode != 0) {
      EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(ControlBytesIn(r.out), "");
  }
  std::cout << "[ bad input ] garbage bytes: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, LineEndsAndCtrlZ) {
  // The night reads the same settings whatever the line ends.
  Tree reference;
  // No damage at all: this run supplies the files that the later variants are compared with.
  Try({"CR LF", [](Tree&) {}, ""}, &reference);
  for (const auto& [name, end] :
       std::vector<std::pair<std::string, std::string>>{{"LF", "\n"}, {"CR", "\r"}}) {
    Tree result;
    // The init capture copies the line end, since C++17 does not let a lambda capture a structured
    // binding by name.
    Try({name + " line ends",
         [end = end](Tree& t) {
           t["work/QLSET.CFG"] = WithLineEnds(t["work/QLSET.CFG"], end);
           t["work/NIGHT.CFG"] = WithLineEnds(t["work/NIGHT.CFG"], end);
         },
         ""},
        &result);
    for (const char* f : {"work/NEWUSER.DAT", "work/control.dat", "bbs/BULLS/qlnewusr.ans",
                          "bbs/BULLS/qlbull-a.ans", "bbs/BULLS/qlleech.ans"})
      EXPECT_EQ(result[f], reference[f]) << name << ": " << f;
  }
  Tree mixed;
  Try({"mixed line ends and a Ctrl-Z after the last value",
       [](Tree& t) {
         std::string s = t["work/NIGHT.CFG"];
         // The first 40 bytes get LF and the rest CR. The 9,9,9 after the Ctrl-Z must be ignored,
         // so NEWUSER.DAT has to match the reference.
         s = WithLineEnds(s.substr(0, 40), "\n") + WithLineEnds(s.substr(40), "\r") + "\x1A" +
             "9,9,9\r\n";
         t["work/NIGHT.CFG"] = s;
       },
       ""},
      &mixed);
  EXPECT_EQ(mixed["work/NEWUSER.DAT"], reference["work/NEWUSER.DAT"]);
  Try({"a Ctrl-Z before the last value",
       [](Tree& t) {
         std::string& s = t["work/NIGHT.CFG"];
         // Ctrl-Z ends the input, so the values in the second half are out of reach and the read
         // runs out early.
         s.insert(s.size() / 2, "\x1A");
       },
       "Input past end of file"});
  Try({"a settings file of 14 values",
       [](Tree& t) {
         std::vector<std::string> lines = NightSettingsLines();
         lines.pop_back();
         t["work/NIGHT.CFG"] = CrLfLines(lines);
       },
       "Input past end of file"});
  Try({"a QLSET.CFG of 10 values",
       [](Tree& t) {
         t["work/QLSET.CFG"] = CrLfLines(
             {"Pat", "Sample", "", "BBS", "C:\\DATA", "C:\\DB", "C:\\TEXT", "1 St", "Town", "IL"});
       },
       "Input past end of file"});
  Try({"a zero-length settings file", [](Tree& t) { t["work/NIGHT.CFG"] = ""; },
       "Input past end of file"});
  std::cout << "[ bad input ] line ends and Ctrl-Z: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, ValuesThatAreNotNumbers) {
  // Text, an empty value, numbers beyond 16 bits, a comma and quotes. The test asks only that the
  // night completes, not which level it settles on.
  for (const char* level : {"abc", "", "1e99", "-32769", "99999999999", "1,5", "\"100\""}) {
    Try({std::string("leech level ") + level,
         [level](Tree& t) {
           std::vector<std::string> lines = NightSettingsLines();
           lines[6] = level;
           t["work/NIGHT.CFG"] = CrLfLines(lines);
         },
         ""});
  }
  std::cout << "[ bad input ] values that are not numbers: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, HostileHandlesAndNames) {
  Tree end;
  Try({"control bytes in handles and the sysop's name",
       [](Tree& t) {
         std::vector<UserFields> users = NightUsers();
         users[21].handle = "\x1B[2J\x1B]0;owned\x07";
         users[22].handle = std::string("\x1B[31mEVIL\x08\x08\x0D", 13);
         // The explicit length keeps the text after the NUL; built from the bare literal, the
         // string would stop at "nul".
         users[23].handle = std::string("nul\0inside", 10);
         std::string file;
         for (const auto& u : users) file += UserRecordBytes(u);
         t["bbs/DATA/USERFILE.DAT"] = file;
         t["work/control.dat"] =
             ControlRecordBytes(kNightUsers, 0);  // no new users: the name is shown
         std::string cfg = t["work/QLSET.CFG"];
         // Replaces the first three bytes of the file with a name wrapped in a blink sequence and
         // a BEL. The check is the one in Try, that no control byte reaches standard output.
         t["work/QLSET.CFG"] = "\x1B[5mPat\x07" + cfg.substr(3);
       },
       ""},
      &end);
  std::cout << "[ bad input ] hostile handles and names: " << tried_ << " tried\n";
}

TEST_F(DamagedNight, MoreUsersThanTheCountsHold) {
  Tree end;
  RunResult r = Try({"32800 user records",
                     [](Tree& t) {
                       std::string one = UserRecordBytes(NightUsers(2)[1]);
                       std::string& file = t["bbs/DATA/USERFILE.DAT"];
                       // Reserves the final 34,374,400 bytes at once. The night's own records stay
                       // at the front and copies of one user are added until there are 32800.
                       file.reserve(1048u * 32800);
                       while (file.size() < 1048u * 32800) file += one;
                       // The count can rise only from 32760 to 32767, which is where the 7 new
                       // users come from; the 33 records past that limit are not counted.
                       t["work/control.dat"] = ControlRecordBytes(32760, 0);
                     },
                     ""},
                    &end);
  // The 16-bit counts of control.dat never wrap or go negative.
  EXPECT_EQ(CheckedCount(end), 32767);
  EXPECT_EQ(end["work/NEWUSER.DAT"].size(), 207u * 10)
      << "7 new users appended, then trimmed to 10";
}

}  // namespace
}  // namespace quillet::reliability
