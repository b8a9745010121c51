// Fixtures for QLBULL's tests: user and batch files from records, settings
// files, and the expected bytes of the bulletins written out piece by piece
// from their layout tables (deliberately not through the program's frame).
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
#include "common/clock.h"
#include "common/records.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_dir.h"

namespace quillet::testing {

}  // namespace quillet::testing

namespace quillet {
inline void PrintTo(const RankSlot& s, std::ostream* os) {
  *os << '{' << '"' << s.Handle << '"' << ", " << s.Count << '}';
}
}  // namespace quillet

namespace quillet::testing {

// ---- records and files ---------------------------------------------------

inline BbsUserRecord User(std::string_view handle, std::int32_t uploads = 0,
                          std::int32_t downloads = 0, std::int16_t security = 10) {
  BbsUserRecord u;
  u.Handle.Assign(handle);
  u.Name.Assign(std::string(handle) + " NAME");
  u.City.Assign("SPRINGFIELD");
  u.Security = security;
  u.Uploads = uploads;
  u.Downloads = downloads;
  u.Birthday = {5, 12, 70};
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
    for (const std::string* v : {&path, &pack, &newUserOn, &newUserHeader, &leechOn, &leechHeader,
                                 &level, &bestOn, &bestHeader, &statsOn, &aOn, &aHeader, &bOn,
                                 &bHeader, &trim})
      out += *v + "\r\n";
    return out;
  }
};

inline std::string ManagerLines(std::string_view dataDirectory, std::string_view firstName = "Pat") {
  std::string out;
  for (std::string_view v : {firstName, std::string_view("Quill"), std::string_view(""),
                             std::string_view("The Board"), dataDirectory,
                             std::string_view("db"), std::string_view("text"),
                             std::string_view("1 Main St"), std::string_view("Springfield"),
                             std::string_view("IL"), std::string_view("62701")})
    out += std::string(v) + "\r\n";
  return out;
}

// A run's state on a captured, colourless console.
struct RunOnTape {
  std::ostringstream tape;
  BulletinConsole console{tape, false};
  FixedClock clock{"07-04-1994"};
  NightlyRun run{console, clock, "Pat", "bbs", "BULL.CFG", {}, {}, {}, std::nullopt};

  RunOnTape() { run.settings.BulletinPath = "bull"; }
};

// ---- expected bytes from the layout tables --------------------------------

// A row is written as its table lists it: escape sequences, box characters
// by code, runs of one character.
struct Piece {
  std::string bytes;
};
inline Piece E(std::string_view sequence) { return {"\x1b" + std::string(sequence)}; }
inline Piece B(int code, int times = 1) { return {std::string(times, static_cast<char>(code))}; }
inline Piece T(std::string_view text) { return {std::string(text)}; }
inline std::string Row(std::initializer_list<Piece> pieces) {
  std::string out;
  for (const Piece& p : pieces) out += p.bytes;
  return out;
}

namespace frame {
inline std::string RowStart() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(195), B(197), E("[0;1;47m"), B(179)});
}
inline std::string TextColour() { return Row({E("[0;34;47m")}); }
inline std::string RowEnd() {
  return Row({E("[0;30;47m"), B(179), E("[0;1;30m"), B(197), E("[0;1m"), B(180), E("[0;32m"),
              B(179)});
}
inline std::string ScreenReset() { return Row({E("[40m"), E("[2J"), E("[40m")}); }
inline std::string OuterTop() {
  return Row({E("[0;1m"), E("[8C"), E("[0;32m"), B(218), B(196, 5), E("[0;1;32m"), B(196, 9),
              E("[0;1m"), B(196, 31), E("[0;1;32m"), B(196, 9), E("[0;32m"), B(196, 5), B(191)});
}
inline std::string GridTop() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(218), B(194, 57), B(191), E("[0;32m"), B(179)});
}
inline std::string PanelTop() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(195), B(197), E("[0;1;47m"), B(218), B(196, 53),
              B(191), E("[0;1m"), B(197), B(180), E("[0;32m"), B(179)});
}
inline std::string PanelBottom() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(195), B(197), E("[0;1;47m"), B(192),
              E("[0;30;47m"), B(196, 53), B(217), E("[0;1;30m"), B(197), E("[0;1m"), B(180),
              E("[0;32m"), B(179)});
}
inline std::string ShadedGrid() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(195), B(197, 2), E("[0;1;30m"), B(197, 55),
              E("[0;1m"), B(180), E("[0;32m"), B(179)});
}
inline std::string PlainGrid() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(195), B(197, 57), B(180), E("[0;32m"), B(179)});
}
inline std::string GridBottom() {
  return Row({E("[8C"), B(179), E("[0;1m"), B(192), B(193, 57), B(217), E("[0;32m"), B(179)});
}
inline std::string OuterBottom() {
  return Row({E("[8C"), B(192), B(196, 5), E("[0;1;32m"), B(196, 9), E("[0;1m"), B(196, 31),
              E("[0;1;32m"), B(196, 9), E("[0;32m"), B(196, 5), B(217)});
}
inline std::string Closing() { return Row({E("[0m"), E("[255D")}); }
}  // namespace frame

// `title` and `entries` are the 53 visible columns of their rows.
inline std::string ExpectedFramedBulletin(std::string_view title,
                                          const std::vector<std::string>& entries) {
  using namespace frame;
  std::vector<std::string> lines = {ScreenReset(), OuterTop(), GridTop(), PanelTop(),
                                    RowStart() + std::string(title) + TextColour() + RowEnd(),
                                    PanelBottom(), ShadedGrid(), PlainGrid(), PanelTop()};
  for (const std::string& e : entries) lines.push_back(RowStart() + TextColour() + e + RowEnd());
  for (const std::string& l : {PanelBottom(), ShadedGrid(), GridBottom(), OuterBottom(), Closing()})
    lines.push_back(l);
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// A top-ten entry: blanks and handle, then the count in red.
inline std::string TopTenRow(std::size_t left, std::string_view handle, std::string_view count,
                             std::size_t right) {
  return Blanks(left) + std::string(handle) + "\x1b[0;31;47m" + std::string(count) + " Files!" +
         Blanks(right);
}

}  // namespace quillet::testing
