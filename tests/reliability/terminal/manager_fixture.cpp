#include "tests/reliability/terminal/manager_fixture.h"

#include "common/formats/records.h"
#include "tests/reliability/night_fixture.h"
#include "tests/reliability/terminal/typed_run.h"

namespace quillet::reliability {

namespace {

constexpr int kUsers = 6;
constexpr int kOldCopyUsers = 5;
// Found by the Vaded-Ede search for "eve_4" and nowhere else.
constexpr int kAddedUser = 4;

constexpr std::size_t kRecord = 207;
constexpr std::size_t kMarkAt = 201;

const char* const kPrintQueue = "work/QLPRINT.DAT";

std::string ControlBytes(std::int16_t checked, std::int16_t fresh) {
  std::string c(16, '\0');
  c[0] = static_cast<char>(checked & 0xFF);
  c[1] = static_cast<char>(checked >> 8);
  c[2] = static_cast<char>(fresh & 0xFF);
  c[3] = static_cast<char>(fresh >> 8);
  for (std::size_t i = 4; i < 16; ++i) c[i] = static_cast<char>(0xA0 + i);  // reserved, kept
  return c;
}

std::string UserFile(int users) {
  std::string bytes;
  for (const UserFields& u : NightUsers(users)) bytes += UserRecordBytes(u);
  return bytes;
}

Tree Before() {
  Tree t;
  t["bbs/"] = "";
  t["bbs/DATA/"] = "";
  t["work/"] = "";
  t["bbs/DATA/USERFILE.DAT"] = UserFile(kUsers);
  t["work/qletdata.dat"] = UserFile(kOldCopyUsers);
  t["work/QLSET.CFG"] = CrLfLines({"Pat", "Sample", "", "Quillet Test BBS", "C:\\DATA", "C:\\DB",
                                   "C:\\TEXT", "100 Main Street", "Springfield", "IL", "62701"});
  t["work/control.dat"] = ControlBytes(kOldCopyUsers, 3);
  t[kPrintQueue] = BatchRecordBytes("Ann Adams", "Ann_8", 20, 'P', 8) +
                   BatchRecordBytes("Bob Baker", "Bob_9", 20, 'D', 9) +
                   BatchRecordBytes("Cy Clark", "Cy_10", 20, 'P', 10);
  t["work/QLPHONE.DAT"] = BatchRecordBytes("Dee Doyle", "Dee_3", 20, 'D', 3) +
                          BatchRecordBytes("Eve Evans", "Eve_4", 20, 'P', 4);
  t["work/QLBULL-A.DAT"] = BatchRecordBytes("Flo Frost", "Flo_5", 100, 'P', 5) +
                           BatchRecordBytes("Hal Baker", "Hal_7", 20, 'P', 7);
  // A trailing part of a record: the pack leaves only whole records.
  t["work/NEWUSER.DAT"] = BatchRecordBytes("Gus Adams", "Gus_6", 20, 'P', 6) +
                          BatchRecordBytes("Ann Clark", "Ann_16", 20, 'd', 16) +
                          BatchRecordBytes("Bob Doyle", "Bob_17", 20, 'P', 17) +
                          std::string(100, 'x');
  // QLBULL-B.DAT is missing: the pack creates it empty.
  return t;
}

// The pack's result: the whole records not marked "D" or "d", in order.
std::string Packed(const std::string& file) {
  std::string out;
  for (std::size_t at = 0; at + kRecord <= file.size(); at += kRecord) {
    char mark = file[at + kMarkAt];
    if (mark != 'D' && mark != 'd') out += file.substr(at, kRecord);
  }
  return out;
}

std::string MarkedDeleted(std::string file, int record) {
  file[static_cast<std::size_t>(record - 1) * kRecord + kMarkAt] = 'D';
  return file;
}

const char* const kBatchFiles[] = {"work/QLPRINT.DAT", "work/QLPHONE.DAT", "work/QLBULL-A.DAT",
                                   "work/QLBULL-B.DAT", "work/NEWUSER.DAT"};

void PackAll(Tree& t) {
  for (const char* f : kBatchFiles) t[f] = Packed(t.count(f) ? t[f] : "");
}

std::string AddedRecord() {
  const std::string users = UserFile(kUsers);
  const auto at = static_cast<std::size_t>(kAddedUser - 1) * BbsUserRecord::kSize;
  Bytes user(users.begin() + static_cast<std::ptrdiff_t>(at),
             users.begin() + static_cast<std::ptrdiff_t>(at + BbsUserRecord::kSize));
  Bytes record = MakeBatchRecord(BbsUserRecord::Decode(user), kAddedUser).Encode();
  return std::string(record.begin(), record.end());
}

// The text every start shows once the copy is made and control.dat read.
const std::string kNotice = "Maintenence Was Last Run";
// The last lines of the error screens after which the program ends: the
// general report's and the no-printer screen's wait five seconds for a key,
// the missing file's a hundred.
const std::vector<std::string> kReportEnds = {"error and send the bug report to the Autor...",
                                              "The printer must be connected to a LPT Port",
                                              "Hit a key to end..."};

std::vector<TypedStep> PackKeys() { return {{kNotice, "345"}}; }

std::vector<TypedStep> KeysFor(ManagerWork work, const ManagerPaths& paths) {
  switch (work) {
    case ManagerWork::kPack: return PackKeys();
    case ManagerWork::kMark:
      // Print queue, record 1 deleted, then quit the file.
      return {{kNotice, "31PDQ5"}};
    case ManagerWork::kAppend: return {{kNotice, "1eve_4\rBP5"}};
    case ManagerWork::kPurgeCommand:
    case ManagerWork::kPurge: {
      // A print queue already purged by an interrupted run has nothing to
      // print, so no purge question: the pack of the batch menu finishes
      // what that purge began.
      std::error_code ec;
      if (fs::file_size(paths.work / "QLPRINT.DAT", ec) == 0 && !ec) return PackKeys();
      // Labels, no test patterns, print; the labels are printed before the
      // question, and a key typed during the printing would abort it.
      return {{kNotice, "22PL0\r "}, {"Purge Printed records? (Y/N):", "Y5"}};
    }
  }
  return {};
}

// Tree `base` with file `rel` holding `bytes`: a state that file passes through.
Tree With(Tree base, const std::string& rel, const std::string& bytes) {
  base[rel] = bytes;
  return base;
}

}  // namespace

const std::vector<std::string>& ManagerCalls() {
  // Every run overwrites the user-file copy in place (ftruncate, pwrite64)
  // and replaces control.dat (fsync, rename); the pack, and the print run's
  // purge, replace the batch files they change the same way.
  static const std::vector<std::string> kCalls = {
      "openat", "write", "pwrite64", "fsync", "ftruncate", "renameat",
      // The working-directory lock, taken around the work.
      "flock"};
  return kCalls;
}

ManagerPaths ManagerLayout(const fs::path& scratch) {
  return {scratch / "bbs-root", scratch / "bbs-root" / "work", scratch / "printer.out"};
}

bool ManagerReportedError(const RunResult& r) {
  if (r.Completed() || r.exitCode == 0) return false;
  // What was shown, without the blanks that cursor moves may stand for.
  auto squeezed = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  const std::string shown = squeezed(VisibleText(r.out));
  auto showed = [&](const char* text) { return shown.find(squeezed(text)) != std::string::npos; };
  // The loader's own report, when the program could not start.
  if (showed("error while loading shared libraries")) return true;
  // A working-directory lock that cannot be had, or a working directory that
  // cannot be opened, ends the run before any change.
  if (showed("qlet: cannot lock quillet.lck:")) return true;
  if (showed("qlet: the working directory:")) return true;
  // The handler's report once the terminal is restored, then its screen.
  if (!showed("qlet: error ")) return false;
  // The no-printer and missing-file screens are cleared at once when a key
  // is waiting, often before they are drawn whole: their report must do.
  if (showed("qlet: error 68:") || showed("qlet: error 53:")) return true;
  return showed("Report Error Number to Author: ");
}

Scenario ManagerScenario(const ManagerPaths& paths, ManagerWork work, std::string& problem) {
  Scenario s;
  static const char* const kNames[] = {"qlet pack", "qlet mark", "qlet append", "qlet purge",
                                       "qlet purge, printed by a command"};
  s.name = kNames[static_cast<int>(work)];
  s.root = paths.root;
  s.before = Before();
  s.run.argv = {(BinDir() / "qlet").string()};
  s.run.cwd = paths.work;
  const bool command = work == ManagerWork::kPurgeCommand;
  s.run.env = {{"QUILLET_DRIVE_C", (paths.root / "bbs").string()},
               {"QUILLET_PRINTER",
                command ? "|cat > '" + paths.printer.string() + "'" : paths.printer.string()},
               {"QUILLET_PRINTER_WAIT", "5"}};
  s.runner = [paths, work](const RunSpec& run) {
    std::error_code ec;
    fs::remove(paths.printer, ec);
    std::vector<TypedStep> keys = KeysFor(work, paths);
    // A job that failed: give it up at the fault screen, then the purge.
    if (work == ManagerWork::kPurgeCommand && keys.size() == 2) {
      TypedStep giveUp{"", ""};
      giveUp.ready = [](e2e::PtySession& session) {
        if (session.RowText(12).find("Printer Error!") != std::string::npos) {
          session.SendBytes("\x1B");
          session.Settle();
        }
        return session.RowText(16).find("Purge Printed records?") != std::string::npos;
      };
      keys.insert(keys.begin() + 1, giveUp);
    }
    return RunTyped(run, keys, kReportEnds);
  };
  s.reportsError = ManagerReportedError;

  // Start-up: the copy renamed into place, then the count of new users cleared.
  Tree started = s.before;
  started["work/qletdata.dat"] = s.before.at("bbs/DATA/USERFILE.DAT");
  s.waypoints.push_back(started);
  started["work/control.dat"] = ControlBytes(kOldCopyUsers, 0);
  s.waypoints.push_back(started);

  Tree end = started;
  switch (work) {
    case ManagerWork::kPack: PackAll(end); break;
    case ManagerWork::kMark: end[kPrintQueue] = MarkedDeleted(end[kPrintQueue], 1); break;
    case ManagerWork::kAppend: end[kPrintQueue] += AddedRecord(); break;
    case ManagerWork::kPurgeCommand:
    case ManagerWork::kPurge: {
      // Each label marks its record once it is printed (on a command: once
      // the command has exited 0, one record after the other).
      std::string queue = end[kPrintQueue];
      for (int r = 1; r <= 3; ++r) {
        queue = MarkedDeleted(queue, r);
        s.waypoints.push_back(With(started, kPrintQueue, queue));
      }
      end[kPrintQueue] = queue;
      PackAll(end);
      break;
    }
  }
  // The pack replaces one file after the other.
  const bool purge = work == ManagerWork::kPurge || command;
  if (work == ManagerWork::kPack || purge)
    for (const char* f : kBatchFiles)
      if (end[f] != (started.count(f) ? started[f] : ""))
        s.waypoints.push_back(With(started, f, end[f]));
  s.waypoints.push_back(end);

  // A failed user-file copy is not examined: the work goes on with the old copy.
  Tree oldCopy = end;
  oldCopy["work/qletdata.dat"] = s.before.at("work/qletdata.dat");
  s.otherEnds.push_back(oldCopy);
  // A print command that failed (its write, or it was killed) delivered
  // nothing: nothing marked, and the purge removes only what was marked before.
  if (command) {
    Tree undelivered = started;
    PackAll(undelivered);
    s.otherEnds.push_back(undelivered);
    undelivered["work/qletdata.dat"] = s.before.at("work/qletdata.dat");
    s.otherEnds.push_back(undelivered);
  }

  problem = CheckCleanRun(s);
  if (problem.empty() && purge) {
    std::error_code ec;
    if (fs::file_size(paths.printer, ec) == 0 || ec) problem = "the purge printed no labels";
  }
  return s;
}

}  // namespace quillet::reliability
