/*
 * Builds the sample tree and finds, by running the real program on it, the states a night may
 * leave behind. NightBefore assembles the files from the byte builders and NightRun points the
 * program at them. NightScenario lays the tree, runs the night with more steps switched on each
 * time and keeps each end as a waypoint, then adds the ends of repeated nights and of one without
 * a user file. Expected states are thus measured, not written down, except for the record count
 * checked last. The tree under the root is left as the last run left it.
 */
#include "tests/reliability/night_fixture.h"

namespace quillet::reliability {

namespace {

const char* const kFirstNames[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Flo", "Gus", "Hal"};
const char* const kLastNames[] = {"Adams", "Baker", "Clark", "Doyle", "Evans", "Frost"};

std::string StatsBytes() {
  std::string s(76, '\0');
  // A fixed pattern (3, 10, 17 and so on, kept below 64) gives the same bytes on each call, so
  // trees can be compared byte for byte.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7 + 3) & 0x3F);
  return s;
}

// Two little-endian 16-bit counts come first: 20 and 3 give the bytes 14 00 03 00 in hex.
std::string ControlBytes(std::int16_t checked, std::int16_t fresh) {
  std::string c(16, '\0');
  c[0] = static_cast<char>(checked & 0xFF);
  c[1] = static_cast<char>(checked >> 8);
  c[2] = static_cast<char>(fresh & 0xFF);
  c[3] = static_cast<char>(fresh >> 8);
  for (std::size_t i = 4; i < 16; ++i) c[i] = static_cast<char>(0xA0 + i);  // reserved, kept
  return c;
}

// The settings lines with some steps switched off.
std::string SettingsWith(bool bulletins, bool pack, bool trim) {
  std::vector<std::string> lines = NightSettingsLines();
  const char* on = "YES";
  const char* off = "N";
  // Indexes count from 0 in NightSettingsLines, so a line added or moved there needs the same
  // change here. Lines not picked out, such as the titles, keep their text.
  for (int i : {2, 4, 7, 9, 10, 12}) lines[static_cast<std::size_t>(i)] = bulletins ? on : off;
  lines[1] = pack ? on : off;
  lines[14] = trim ? on : off;
  return CrLfLines(lines);
}

}  // namespace

const std::vector<std::string>& NightCalls() {
  // The log test requires this list to equal the set of writing calls the night makes, so a call
  // the program gains or loses has to be changed here too.
  static const std::vector<std::string> kCalls = {
      "openat", "write", "pwrite64", "fsync", "ftruncate", "renameat",
      // The working-directory lock, taken around the work.
      "flock"};
  return kCalls;
}

NightPaths NightLayout(const fs::path& root) {
  return {root, root / "work", root / "bbs" / "DATA", root / "bbs" / "BULLS"};
}

std::vector<UserFields> NightUsers(int count) {
  std::vector<UserFields> users;
  for (int i = 1; i <= count; ++i) {
    UserFields u;
    // The two remainders repeat together only after 24 users, so the default 24 all have different
    // names; user 8 is Ann Clark, with the handle Ann_8.
    std::string first = kFirstNames[i % 8];
    std::string last = kLastNames[i % 6];
    u.handle = i == 1 ? "SYSOP" : first + "_" + std::to_string(i);
    u.name = first + " " + last;
    u.address = std::to_string(i) + " Oak Lane";
    u.city = "Millbrook";
    u.state = "NY";
    u.zip = "12545";
    u.homePhone = "914-555-" + std::to_string(1000 + i);
    u.dataPhone = "914-555-" + std::to_string(2000 + i);
    u.birthday[0] = static_cast<std::int16_t>(1 + i % 12);
    u.birthday[1] = static_cast<std::int16_t>(1 + i % 28);
    u.birthday[2] = static_cast<std::int16_t>(60 + i % 30);
    u.flags = (i % 3 == 0) ? "ABX" : "C";
    u.security = static_cast<std::int16_t>(i == 1 ? 255 : (i % 5 == 0 ? 100 : 20));
    u.calls = i * 11;
    // Multiplying and taking the remainder keeps the totals out of file order: user 1 has 14
    // uploads and user 2 has 5.
    u.uploads = (i * 37) % 23;
    u.downloads = (i * 53) % 41;
    u.posts = i;
    u.credits = i * 3;
    users.push_back(u);
  }
  return users;
}

std::vector<std::string> NightSettingsLines() {
  return {"C:\\BULLS",     "YES",         "YES",   "New Users",
          "YES",           "Top Leeches", " 100 ", "YES",
          "Top Uploaders", "YES",         "YES",   "Friends of the Board",
          "YES",           "NONE",        "YES"};
}

Tree NightBefore(int users) {
  std::vector<UserFields> all = NightUsers(users);
  std::string userFile;
  for (const auto& u : all) userFile += UserRecordBytes(u);
  Tree t;
  t["bbs/"] = "";
  t["bbs/DATA/"] = "";
  t["bbs/BULLS/"] = "";
  t["work/"] = "";
  t["bbs/DATA/USERFILE.DAT"] = userFile;
  t["bbs/DATA/statvbbs.dat"] = StatsBytes();
  for (const char* b : {"qlbestul.ans", "qlleech.ans", "qlnewusr.ans", "qlstats.ans",
                        "qlbull-a.ans", "qlbull-b.ans"})
    t[std::string("bbs/BULLS/") + b] = "last night's bulletin\r\n";
  t["work/QLSET.CFG"] = CrLfLines({"Pat", "Sample", "", "Quillet Test BBS", "C:\\DATA", "C:\\DB",
                                   "C:\\TEXT", "100 Main Street", "Springfield", "IL", "62701"});
  t["work/NIGHT.CFG"] = SettingsWith(true, true, true);
  t["work/control.dat"] = ControlBytes(kCheckedUsers, 3);
  // The copy from the last check ends before the four new users. A night that cannot copy
  // USERFILE.DAT works on these 20 records.
  t["work/qletdata.dat"] = userFile.substr(0, 1048u * kCheckedUsers);
  std::string newUsers;
  for (int n = 13; n <= kCheckedUsers; ++n) {
    // Reads users up to number 20, so NightBefore must be given at least kCheckedUsers users.
    const UserFields& u = all[static_cast<std::size_t>(n - 1)];
    newUsers += BatchRecordBytes(u.name, u.handle, u.security, (n == 14 || n == 19) ? 'D' : 'P', n);
  }
  t["work/NEWUSER.DAT"] = newUsers;
  t["work/QLPRINT.DAT"] = BatchRecordBytes("Ann Adams", "Ann_8", 20, 'P', 8) +
                          BatchRecordBytes("Bob Baker", "Bob_9", 20, 'D', 9) +
                          BatchRecordBytes("Cy Clark", "Cy_10", 20, 'P', 10);
  t["work/QLPHONE.DAT"] = BatchRecordBytes("Dee Doyle", "Dee_3", 20, 'P', 3) +
                          BatchRecordBytes("Eve Evans", "Eve_4", 20, 'P', 4);
  // Gus_6 carries a lower-case mark, the only one in this file; the log test expects the file to
  // be saved, unlike QLPHONE.DAT, which has no marked record.
  t["work/QLBULL-A.DAT"] = BatchRecordBytes("Flo Frost", "Flo_5", 100, 'P', 5) +
                           BatchRecordBytes("Gus Adams", "Gus_6", 20, 'd', 6) +
                           BatchRecordBytes("Hal Baker", "Hal_7", 20, 'P', 7) +
                           BatchRecordBytes("Ann Clark", "Ann_16", 20, 'P', 16);
  // QLBULL-B.DAT is missing: the night creates it.
  return t;
}

RunSpec NightRun(const NightPaths& paths) {
  RunSpec run;
  run.argv = {(BinDir() / "qlbull").string(), "night.cfg"};
  run.cwd = paths.work;
  // Makes C:\DATA and C:\BULLS in the settings lead to bbs/DATA and bbs/BULLS under the root.
  run.env = {{"QUILLET_DRIVE_C", (paths.root / "bbs").string()}};
  return run;
}

Scenario NightScenario(const NightPaths& paths, std::string& problem, const Tree& before) {
  Scenario s;
  s.name = "qlbull night";
  s.root = paths.root;
  s.before = before;
  s.run = NightRun(paths);
  // The tree passed in must hold this file, the user file and qlnewusr.ans, since at() throws when
  // a key is missing.
  const std::string settings = s.before.at("work/NIGHT.CFG");
  struct Variant {
    bool bulletins, pack, trim;
  };
  // Each variant adds a step to the one before, so the four ends stand for successive points of
  // one full night.
  for (Variant v : {Variant{false, false, false}, Variant{true, false, false},
                    Variant{true, true, false}, Variant{true, true, true}}) {
    Tree start = s.before;
    start["work/NIGHT.CFG"] = SettingsWith(v.bulletins, v.pack, v.trim);
    LayTree(s.root, start);
    RunResult r = RunProgram(s.run);
    if (!r.Completed()) {
      problem = "a clean night did not complete: " + r.Describe();
      s.waypoints.clear();
      return s;
    }
    Tree end = SnapshotTree(s.root);
    // A full night never alters its settings to a variant's, so the original text goes back in;
    // otherwise no real state could match a waypoint.
    end["work/NIGHT.CFG"] = settings;
    s.waypoints.push_back(end);
  }
  // The night run again on each state the night passes through.
  for (std::size_t i = 0; i < s.waypoints.size(); ++i) {
    // Waypoints hold the full settings again, so this night runs with every step on. One that does
    // not complete is left out without setting a problem.
    LayTree(s.root, s.waypoints[i]);
    RunResult again = RunProgram(s.run);
    if (again.Completed()) s.recoveryEnds.push_back(SnapshotTree(s.root));
  }
  // The night on which the user-file copy fails: it works on the old copy
  // and ends with status 3.
  s.otherCompletion = 3;
  Tree noCopy = s.before;
  noCopy.erase("bbs/DATA/USERFILE.DAT");
  LayTree(s.root, noCopy);
  RunResult r = RunProgram(s.run);
  if (r.exitCode == s.otherCompletion && r.signal == 0 && !r.timedOut) {
    Tree end = SnapshotTree(s.root);
    // Removing the file was only a way to make the copy fail. In a sweep the source is still
    // there, so the expected end has to hold it.
    end["bbs/DATA/USERFILE.DAT"] = s.before.at("bbs/DATA/USERFILE.DAT");
    s.otherEnds.push_back(end);
  }
  const Tree& end = s.waypoints.back();
  auto newUsers = end.find("work/NEWUSER.DAT");
  auto bulletin = end.find("bbs/BULLS/qlnewusr.ans");
  // Eight records, less the two marked D (14 and 19), plus four new users make 10 of 207 bytes
  // each. Without this check a program that exits 0 having done nothing would give waypoints that
  // prove nothing.
  if (newUsers == end.end() || newUsers->second.size() != 207u * 10 || bulletin == end.end() ||
      bulletin->second == s.before.at("bbs/BULLS/qlnewusr.ans")) {
    problem = "qlbull does not do the night's work yet (no new users appended or no bulletin)";
    s.waypoints.clear();
  }
  return s;
}

}  // namespace quillet::reliability
