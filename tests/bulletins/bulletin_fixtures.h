// Fixtures for QLBULL's tests: user and batch files from records, settings
// files, and the checked-in bytes the bulletins must come out as.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bulletins/bulletin_console.h"
#include "bulletins/nightly.h"
#include "bulletins/top_ten.h"
#include "common/console/clock.h"
#include "common/files/atomic_save.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/run_context.h"
#include "tests/support/sample_user.h"
#include "tests/support/temp_dir.h"

namespace quillet::testing {}  // namespace quillet::testing

namespace quillet {
inline void PrintTo(const RankSlot& s, std::ostream* os) {
  *os << '{' << '"' << s.Handle << '"' << ", " << s.Count << '}';
}
}  // namespace quillet

namespace quillet::testing {

// ---- records and files ---------------------------------------------------

inline BbsUserRecord User(std::string_view handle, std::int32_t uploads = 0,
                          std::int32_t downloads = 0, std::int16_t security = 10) {
  BbsUserRecord u = SampleUser(std::string(handle) + " NAME", handle);
  u.Security = security;
  u.Uploads = uploads;
  u.Downloads = downloads;
  return u;
}

inline std::string UserBytes(const std::vector<BbsUserRecord>& users) {
  std::string bytes;
  for (const auto& u : users) {
    Bytes b = u.Encode();
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

inline void WriteUsers(const std::filesystem::path& path, const std::vector<BbsUserRecord>& users) {
  WriteFileBytes(path, UserBytes(users));
}

inline BatchRecord Batch(std::string_view handle, std::string_view mark = "P") {
  BatchRecord r;
  r.Name.Assign(std::string(handle) + " NAME");
  r.Handle.Assign(handle);
  r.Mark.Assign(mark);
  r.UserNumber.Assign(" 1");
  return r;
}

inline std::string BatchBytes(const std::vector<BatchRecord>& records) {
  std::string bytes;
  for (const auto& r : records) {
    Bytes b = r.Encode();
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

inline void WriteBatch(const std::filesystem::path& path, const std::vector<BatchRecord>& records) {
  WriteFileBytes(path, BatchBytes(records));
}

inline std::vector<std::string> SplitRecords(const std::string& bytes, std::size_t length) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + length <= bytes.size(); at += length)
    out.push_back(bytes.substr(at, length));
  return out;
}

// The fifteen lines of a bulletin settings file, as QLETINIT writes them.
struct SettingsLines {
  std::string path = "bull";
  std::string pack = "N";
  std::string newUserOn = "N";
  std::string newUserHeader = "New Users";
  std::string leechOn = "N";
  std::string leechHeader = "Leeches";
  std::string level = " 100 ";
  std::string bestOn = "N";
  std::string bestHeader = "Best Uploaders";
  std::string statsOn = "N";
  std::string aOn = "N";
  std::string aHeader = "List A";
  std::string bOn = "N";
  std::string bHeader = "List B";
  std::string trim = "N";

  std::string Bytes() const {
    std::string out;
    for (const std::string* v :
         {&path, &pack, &newUserOn, &newUserHeader, &leechOn, &leechHeader, &level, &bestOn,
          &bestHeader, &statsOn, &aOn, &aHeader, &bOn, &bHeader, &trim})
      out += *v + "\r\n";
    return out;
  }
};

inline std::string ManagerLines(std::string_view dataDirectory,
                                std::string_view firstName = "Pat") {
  std::string out;
  for (std::string_view v :
       {firstName, std::string_view("Quill"), std::string_view(""), std::string_view("The Board"),
        dataDirectory, std::string_view("db"), std::string_view("text"),
        std::string_view("1 Main St"), std::string_view("Springfield"), std::string_view("IL"),
        std::string_view("62701")})
    out += std::string(v) + "\r\n";
  return out;
}

// A run's state on a captured, colourless console.
struct RunOnTape {
  std::ostringstream tape;
  BulletinConsole console{tape, false};
  FixedClock clock{"07-04-1994"};
  NightlyRun run{console, clock, testing::ContextHere(), "Pat", "bbs", "BULL.CFG", {},
                 {},      {},    std::nullopt,           false, {}};

  RunOnTape() { run.settings.BulletinPath = "bull"; }

  // One step of the night as the night runs it: under the lock, its saves
  // added to a group committed after it.
  void Run(void (*step)(NightlyRun&, SaveGroup&)) {
    ChangingLock lock(testing::ContextHere());
    SaveGroup saves(lock);
    step(run, saves);
    saves.Commit();
  }
};

// ---- expected bytes --------------------------------------------------------

// A bulletin file as checked in under tests/bulletins/golden, reviewed once
// against the layout tables; a test compares the program's bytes with it.
inline std::string Golden(std::string_view name) {
  return ReadFileBytes(std::filesystem::path(QUILLET_TEST_SOURCE_DIR) / "bulletins" / "golden" /
                       name);
}

inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// A framed bulletin with any title (53 columns) and entries (53 visible
// columns each), its frame cut from a checked-in one: qlbull-a-no-title.ans,
// which has a blank title and the one entry "ANN".
inline std::string ExpectedFramedBulletin(std::string_view title,
                                          const std::vector<std::string>& entries) {
  std::vector<std::string> lines;
  const std::string golden = Golden("qlbull-a-no-title.ans");
  for (std::size_t at = 0; at < golden.size();) {
    const std::size_t end = golden.find("\r\n", at);
    lines.push_back(golden.substr(at, end - at));
    at = end + 2;
  }
  const std::string& titleRow = lines.at(4);
  const std::size_t titleAt = titleRow.find(Blanks(53));
  const std::string ann = Blanks(25) + "ANN" + Blanks(25);
  const std::string& entryRow = lines.at(9);
  const std::size_t entryAt = entryRow.find(ann);
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) out += lines[i] + "\r\n";
  out += titleRow.substr(0, titleAt) + std::string(title) + titleRow.substr(titleAt + 53) + "\r\n";
  for (std::size_t i = 5; i < 9; ++i) out += lines[i] + "\r\n";
  for (const std::string& e : entries)
    out += entryRow.substr(0, entryAt) + e + entryRow.substr(entryAt + ann.size()) + "\r\n";
  for (std::size_t i = 10; i < lines.size(); ++i) out += lines[i] + "\r\n";
  return out;
}

// A top-ten entry: blanks and handle, then the count in red.
inline std::string TopTenRow(std::size_t left, std::string_view handle, std::string_view count,
                             std::size_t right) {
  return Blanks(left) + std::string(handle) + "\x1b[0;31;47m" + std::string(count) + " Files!" +
         Blanks(right);
}

}  // namespace quillet::testing
