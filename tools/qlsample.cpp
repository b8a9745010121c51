// qlsample [--force] DIR [USERS]: writes a sample BBS user file USERFILE.DAT
// and statistics file statvbbs.dat into DIR, for the demo, the tests and the
// benchmarks. The same arguments always give the same bytes. DIR is made when
// its parent exists; a USERFILE.DAT or statvbbs.dat already there may be a
// real BBS's and is replaced only with --force.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/console/command_line.h"
#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/file_system.h"
#include "common/files/privilege.h"
#include "common/files/run_context.h"
#include "common/formats/records.h"
#include "common/text/bytes.h"
#include "common/text/text.h"

namespace quillet {
namespace {

// Counts the sysop's record too: 200 users are the sysop and 199 callers.
constexpr int kDefaultUsers = 200;
constexpr int kMaxUsers = 32767;

// splitmix64: small, fast and the same on every machine.
class SampleRandom {
 public:
  // The first Next adds its constant before mixing, so the seed itself is not used as a number
  // drawn.
  explicit SampleRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // Unsigned arithmetic wraps at 64 bits by rule. Only this addition changes the state; the
    // shifts and multiplications below work on a copy.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Both ends can come up, and high must not be below low: Between(40, 79) calls Below(40) and
  // gives 40 to 79, while high one less than low would divide by zero in Below.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // N is taken from the array itself, so adding a word to a list changes what the same draw picks,
  // and with it the bytes of the sample.
  template <std::size_t N>
  std::string_view Pick(const std::string_view (&list)[N]) {
    return list[static_cast<std::size_t>(Below(static_cast<int>(N)))];
  }

 private:
  // The one thing every draw shares. A draw added to or taken from a record shifts the values of
  // everything drawn after it.
  std::uint64_t state_;
};

constexpr std::string_view kFirstNames[] = {
    "James",   "Mary",      "Robert",  "Patricia", "John",    "Jennifer", "Michael", "Linda",
    "David",   "Elizabeth", "William", "Barbara",  "Richard", "Susan",    "Joseph",  "Jessica",
    "Thomas",  "Sarah",     "Charles", "Karen",    "Daniel",  "Nancy",    "Matthew", "Lisa",
    "Anthony", "Betty",     "Mark",    "Sandra",   "Donald",  "Ashley",   "Steven",  "Dorothy",
    "Paul",    "Kimberly",  "Andrew",  "Emily",    "Kenneth", "Donna",    "Kevin",   "Michelle",
    "Brian",   "Carol",     "George",  "Amanda",   "Edward",  "Melissa"};
constexpr std::string_view kLastNames[] = {
    "Smith",     "Johnson",  "Williams",  "Brown",   "Jones",    "Garcia",   "Miller",   "Davis",
    "Rodriguez", "Martinez", "Hernandez", "Lopez",   "Gonzalez", "Wilson",   "Anderson", "Thomas",
    "Taylor",    "Moore",    "Jackson",   "Martin",  "Lee",      "Perez",    "Thompson", "White",
    "Harris",    "Sanchez",  "Clark",     "Ramirez", "Lewis",    "Robinson", "Walker",   "Young",
    "Allen",     "King",     "Wright",    "Scott",   "Torres",   "Nguyen",   "Hill",     "Flores",
    "Green",     "Adams",    "Nelson",    "Baker",   "Hall",     "Campbell"};
constexpr std::string_view kHandleWords[] = {
    "Dark",   "Night",  "Byte",  "Modem", "Ghost", "Cyber", "Neon",   "Static", "Turbo", "Phantom",
    "Silver", "Iron",   "Crash", "Zero",  "Data",  "Pixel", "Shadow", "Laser",  "Echo",  "Rogue",
    "Wizard", "Hacker", "Rider", "Storm", "Blade", "Viper", "Falcon", "Cobra",  "Raven", "Fox"};
constexpr std::string_view kStreets[] = {
    "Main St",         "Oak Ave", "Maple Dr",     "Cedar Ln",  "Pine St",     "Elm St",
    "Washington Blvd", "Lake Rd", "Hill St",      "Park Ave",  "Sunset Blvd", "River Rd",
    "Church St",       "Mill Rd", "Highland Ave", "Forest Dr", "Meadow Ln",   "Spring St"};
// City, state and area code stay together so that a caller's phone numbers fit the city in the
// same record. The zip code is not part of it and is drawn digit by digit.
struct Place {
  std::string_view city;
  std::string_view state;
  std::string_view area;
};
constexpr Place kPlaces[] = {
    {"Springfield", "IL", "217"}, {"Portland", "OR", "503"}, {"Austin", "TX", "512"},
    {"Columbus", "OH", "614"},    {"Madison", "WI", "608"},  {"Boise", "ID", "208"},
    {"Richmond", "VA", "804"},    {"Tucson", "AZ", "520"},   {"Omaha", "NE", "402"},
    {"Raleigh", "NC", "919"},     {"Albany", "NY", "518"},   {"Fresno", "CA", "559"},
    {"Tulsa", "OK", "918"},       {"Spokane", "WA", "509"},  {"Savannah", "GA", "912"},
    {"Burlington", "VT", "802"}};
// Repeated values set the odds: of the nine entries 10 stands three times and 20 twice, so a
// caller gets level 10 in about three of nine draws and level 100 in one of nine.
constexpr std::int16_t kSecurityLevels[] = {5, 10, 10, 10, 20, 20, 30, 50, 100};

// Makes one draw per digit and keeps the result as text, so leading zeros stay: draws of 0, 4 and
// 7 give "047".
std::string Digits(SampleRandom& random, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + random.Below(10));
  return s;
}

// Seven draws for each number; area "217" gives the 12-character form 217-ddd-dddd.
std::string Phone(SampleRandom& random, std::string_view area) {
  return std::string(area) + "-" + Digits(random, 3) + "-" + Digits(random, 4);
}

// Each letter has a chance of one in five. The 26 draws are made whatever comes out, so the result
// is in alphabetical order without repeats and may be empty.
std::string FlagLetters(SampleRandom& random) {
  std::string flags;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (random.Below(5) == 0) flags += c;
  return flags;
}

// Takes no random source: this record is the same in every sample and leaves the callers' draws
// alone.
BbsUserRecord SysopRecord() {
  BbsUserRecord u;
  u.Handle.Assign("SYSOP");
  u.Name.Assign("Chris Operator");
  u.Address.Assign("1 Console Way");
  u.City.Assign("Springfield");
  u.State.Assign("IL");
  u.Zip.Assign("62701");
  u.HomePhone.Assign("217-555-0100");
  u.DataPhone.Assign("217-555-0199");
  // Month, day and two-digit year, the order in which CallerRecord fills the same field.
  u.Birthday = {7, 4, 61};
  u.Flags.Assign("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Above the highest level in kSecurityLevels, so no caller reaches the sysop's.
  u.Security = 255;
  u.Calls = 4211;
  u.Uploads = 812;
  u.Downloads = 97;
  u.Posts = 1530;
  u.Credits = 99999;
  return u;
}

// Makes the record at place number in the file, counted from 1; the sysop has place 1, so callers
// start at 2. How many draws it takes depends on what comes up, so a record depends on those
// before it but not on how many follow.
BbsUserRecord CallerRecord(SampleRandom& random, int number, const std::string& earlierHandle) {
  BbsUserRecord u;
  const Place& place = kPlaces[random.Below(static_cast<int>(std::size(kPlaces)))];
  std::string first(random.Pick(kFirstNames));
  std::string last(random.Pick(kLastNames));
  // The two words are drawn apart and may be the same one. The draws are made before the special
  // cases below, so replacing the handle changes this record's text without shifting later draws.
  std::string handle =
      std::string(random.Pick(kHandleWords)) + std::string(random.Pick(kHandleWords));
  if (random.Below(3) == 0) handle += std::to_string(random.Between(1, 99));
  // The awkward cases a real user file holds: handles taken twice, a user who
  // left the name empty, and texts typed with blanks around them.
  if (number % 41 == 0 && !earlierHandle.empty()) handle = earlierHandle;
  // Padding comes after the copied handle is put in, so record 2747 (41 times 67) has an earlier
  // handle with blanks around it.
  if (number % 67 == 0) handle = "  " + handle + "  ";
  std::string name = first + " " + last;
  // The first and last names were drawn all the same, which keeps the following draws in place.
  // Since 13 is no multiple of 53, the empty name gets no blanks from the next line.
  if (number == 13) name.clear();
  if (number % 53 == 0) name = " " + name + "   ";
  u.Handle.Assign(handle);
  u.Name.Assign(name);
  u.Address.Assign(std::to_string(random.Between(1, 9999)) + " " +
                   std::string(random.Pick(kStreets)));
  u.City.Assign(place.city);
  u.State.Assign(place.state);
  u.Zip.Assign(Digits(random, 5));
  u.HomePhone.Assign(Phone(random, place.area));
  // One caller in four has a data number of his own in the same area, at the cost of seven more
  // draws; the others repeat the home number set just above.
  u.DataPhone.Assign(random.Below(4) == 0 ? Phone(random, place.area) : u.HomePhone.Str());
  // A braced list is evaluated from left to right, so month, day and year are drawn in that order.
  // Days stop at 28, which exists in every month.
  u.Birthday = {static_cast<std::int16_t>(random.Between(1, 12)),
                static_cast<std::int16_t>(random.Between(1, 28)),
                static_cast<std::int16_t>(random.Between(40, 79))};
  u.Flags.Assign(FlagLetters(random));
  u.Security = kSecurityLevels[random.Below(static_cast<int>(std::size(kSecurityLevels)))];
  u.Calls = random.Between(1, 900);
  // One caller in four has no uploads at all, and then the second draw is not made.
  u.Uploads = random.Below(4) == 0 ? 0 : random.Between(0, 300);
  u.Downloads = random.Between(0, 1200);
  u.Posts = random.Between(0, 400);
  u.Credits = random.Between(0, 5000);
  return u;
}

// The totals are scaled from the days online and not added up from the user records. For 200 users
// the days are 200 + 66 = 266, so TotalCalls lies between 4522 and 4621. At 32767 users the days
// are 11122, and the products stay far within 32 bits.
Bytes StatsBytes(SampleRandom& random, int users) {
  // One figure at a time, in this order: the sample's bytes follow from the seed.
  StatsRecord s;
  const std::int32_t days = 200 + users / 3;
  s.TotalCalls = days * 17 + random.Below(100);
  // Today's figures must stay below their totals: with at least 200 days TotalCalls is 3400 or
  // more, against 60 here at most. The same holds for the other pairs below.
  s.CallsToday = random.Between(5, 60);
  s.DaysOnline = days;
  s.TotalDownloads = days * 40 + random.Below(500);
  s.DownloadsToday = random.Between(0, 90);
  s.TotalUploads = days * 9 + random.Below(200);
  s.UploadsToday = random.Between(0, 20);
  s.TotalPosts = days * 12 + random.Below(300);
  s.PostsToday = random.Between(0, 40);
  s.TotalEmails = days * 5 + random.Below(100);
  s.EmailsToday = random.Between(0, 15);
  return s.Encode();
}

// Copies by range and not as a C string, so zero bytes inside a record are kept.
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Everything qlsample reads: its help is made from this table.
constexpr HelpEntry kReads[] = {
    {"--force",
     "replace a USERFILE.DAT or statvbbs.dat that is already\n"
     "in DIR (it may be the user file of a real BBS)"},
};

// The range and the default are written out in this text, so a change to kMaxUsers or
// kDefaultUsers must be made here as well.
constexpr ProgramHelp kHelp = {
    "qlsample",
    "qlsample [--force] DIR [USERS]",
    R"(Writes a sample BBS user file USERFILE.DAT of USERS callers (1 to 32767,
default 200) and a statistics file statvbbs.dat into DIR. DIR is made when
its parent directory exists.
The same arguments always give the same bytes, and the first records of a
larger file are those of a smaller one, so a second run with more users
shows new users joining.
)",
    kReads,
    R"(Files (in DIR):
  USERFILE.DAT         the BBS user file, written whole
  statvbbs.dat         the BBS statistics file, written whole
)",
    R"(Exit status:
  0   done
  1   refused or failed
  64  usage
)"};

constexpr std::string_view kUserFile = "USERFILE.DAT";
constexpr std::string_view kStatsFile = "statvbbs.dat";

// The names in DIR that are `file` in any letter case.
std::vector<std::string> Spellings(const RunContext& context, const std::filesystem::path& dir,
                                   std::string_view file) {
  std::vector<std::string> found, names;
  ListDirectory(context, dir, names);
  for (const std::string& name : names) {
    if (UpperCase(name) == UpperCase(file)) found.push_back(name);
  }
  // Sorted so that messages name the files in the same order however the directory lists them.
  std::sort(found.begin(), found.end());
  return found;
}

// The names in DIR that a run would replace, in any letter case.
std::vector<std::string> Present(const RunContext& context, const std::filesystem::path& dir) {
  std::vector<std::string> found = Spellings(context, dir, kUserFile);
  // The temporary list lives until the loop ends, so its names can be moved out.
  for (std::string& name : Spellings(context, dir, kStatsFile)) found.push_back(std::move(name));
  return found;
}

// Where `file` is written in DIR: DIR is a directory of this system, not a
// DOS name, so it is taken as it is (a "\" in it is a letter of its name);
// a file already there is replaced under its own letter case, as the BBS's
// programs find it.
std::filesystem::path Target(const RunContext& context, const std::filesystem::path& dir,
                             std::string_view file) {
  const std::vector<std::string> found = Spellings(context, dir, file);
  // Where file names are case-sensitive, USERFILE.DAT and userfile.dat can stand side by side.
  // Picking one would leave the other in place for a program to find, so the run is refused; the
  // message names the first two in sorted order.
  if (found.size() > 1)
    throw DosError(kPathFileAccessError,
                   found[0] + " and " + found[1] + " differ only in letter case");
  return dir / (found.empty() ? std::string(file) : found.front());
}

// Checks come first, then both names in DIR are looked for, then the user records are built in
// memory, and only after that is a file written. Until then the one thing changed on disk can be a
// newly made DIR.
int Run(const RunContext& context, int argc, char** argv) {
  bool force = false;
  const CommandOption options[] = {{"--force", [&force](std::string_view) {
                                      force = true;
                                      return true;
                                    }}};
  const CommandLine line = ParseCommandLine(argc, argv, kHelp, 1, 2, options);
  if (line.exitStatus) return *line.exitStatus;
  const std::vector<std::string>& args = line.operands;
  int users = kDefaultUsers;
  if (args.size() == 2) {
    const std::string& text = args[1];
    // Takes no leading blank or plus sign. For "12x" the end pointer stops at the x; for
    // "99999999999" it reaches the end and users keeps its 200, so only ec shows the failure; "-5"
    // is read and falls to the range test.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), users);
    if (ec != std::errc() || end != text.data() + text.size() || users < 1 || users > kMaxUsers)
      return ReportUsageError(kHelp, "USERS must be a whole number from 1 to " +
                                         std::to_string(kMaxUsers) + ", not " + text);
  }
  const std::filesystem::path dir(args[0]);
  if (!IsDirectory(context, dir)) {
    // One level only: a mistyped path must not grow a tree of directories.
    std::filesystem::path parent = dir.parent_path();
    // A bare name such as "sample" has an empty parent path, which means the current directory.
    if (parent.empty()) parent = ".";
    if (!IsDirectory(context, parent)) {
      std::fprintf(stderr, "qlsample: %s does not exist (qlsample makes no parent directories)\n",
                   parent.c_str());
      return 1;
    }
    std::error_code ec;
    // A false result without an error code is the case of a name already taken by something else,
    // which has its own message below.
    if (!MakeDirectory(context, dir, ec) || ec) {
      std::fprintf(stderr, "qlsample: cannot create %s: %s\n", dir.c_str(),
                   ec ? ec.message().c_str() : "it exists and is not a directory");
      return 1;
    }
  }
  // Both files are looked for before either is written, so a refusal leaves both as they were, and
  // the messages list each one found.
  if (const std::vector<std::string> present = Present(context, dir); !present.empty() && !force) {
    for (const std::string& name : present)
      std::fprintf(stderr, "qlsample: %s already exists; it may be a real BBS's file\n",
                   (dir / name).c_str());
    std::fprintf(stderr, "qlsample: nothing written; --force replaces them\n");
    return 1;
  }

  // The seed is fixed and USERS is not mixed into it. A run for 300 users therefore starts with
  // the same 200 records as a run for 200.
  SampleRandom random(0x51554C4C4554ULL);
  std::string userFile;
  // The final size is known, so the text need not move as it grows.
  userFile.reserve(static_cast<std::size_t>(users) * BbsUserRecord::kSize);
  userFile += AsText(SysopRecord().Encode());
  std::string lastHandle;
  // Starts at 2 because the sysop is record 1; with USERS 1 it does not run and the file holds the
  // sysop alone.
  for (int n = 2; n <= users; ++n) {
    BbsUserRecord u = CallerRecord(random, n, lastHandle);
    // Set after the record is made, so record 41 repeats the handle of record 40 and record 82
    // that of record 80. Trimming drops the blanks that record 670, a multiple of 67, has around
    // its handle.
    if (n % 10 == 0) lastHandle = u.Handle.Trimmed();
    userFile += AsText(u.Encode());
  }
  try {
    // A sample BBS's files are no working files: a tool with no working
    // directory has every file outside.
    ReplaceOutsideFileAtomically(*OutsideFile::Classify(context, Target(context, dir, kUserFile)),
                                 userFile);
    // The statistics are drawn after the last caller, so changing them leaves the user records
    // alone, while a change to the callers' draws changes these figures.
    ReplaceOutsideFileAtomically(*OutsideFile::Classify(context, Target(context, dir, kStatsFile)),
                                 AsText(StatsBytes(random, users)));
  } catch (const DosError& e) {
    std::fprintf(stderr, "qlsample: %s\n", e.what());
    return 1;
  }
  std::printf("%d users written to %s\n", users, (dir / "USERFILE.DAT").c_str());
  return 0;
}

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  // Run and the file calls below it take the context by reference, so it is kept here until they
  // are done.
  const quillet::RunContext context = quillet::RunWithoutWorkingDirectory("qlsample");
  return quillet::Run(context, argc, argv);
}
