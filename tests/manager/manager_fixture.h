// What the manager's screen tests share: a Manager on a scripted console with
// a recording printer and a fixed clock, in a scratch directory; user files
// written from records; screens read back as text and colour runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/clock.h"
#include "common/console/printer.h"
#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "common/formats/user_copy.h"
#include "common/text/cp437.h"
#include "manager/manager.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/recording_printer.h"
#include "tests/support/run_context.h"
#include "tests/support/sample_user.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace quillet::testing {

// CP437 bytes as UTF-8 for readable comparisons.
inline std::string Utf8(std::string_view cp437) { return Cp437TextToUtf8(cp437); }

// UTF-8 text as CP437 bytes; a character CP437 cannot show fails the test.
inline std::string Cp437(std::string_view utf8) {
  const std::string out = Utf8ToCp437(utf8);
  if (Utf8(out) != utf8) ADD_FAILURE() << "no CP437 form for all of \"" << utf8 << '"';
  return out;
}

// `text` repeated `times` times (for rows of blocks and box lines).
inline std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Row `row` of the screen as UTF-8, all 80 columns.
inline std::string ShownRow(const Screen& screen, int row) { return Utf8(screen.RowText(row)); }

// Row `row` as UTF-8 with trailing blanks removed.
inline std::string ShownRowTrimmed(const Screen& screen, int row) {
  std::string text = ShownRow(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The rows that begin with the number entry's "Redo from start".
inline int RedosShown(const Screen& screen) {
  int redos = 0;
  for (int row = 1; row <= Screen::kRows; ++row)
    if (ShownRow(screen, row).rfind("Redo from start", 0) == 0) ++redos;
  return redos;
}

// The colours of columns `from` to `to` of a row as runs, written as the
// screen tables write them: "18-19:7/0 20-60:15/1 61:0/7".
inline std::string ColourRuns(const Screen& screen, int row, int from = 1, int to = Screen::kCols) {
  std::string out;
  int start = from;
  for (int col = from; col <= to; ++col) {
    const Cell& here = screen.At(row, col);
    bool last = col == to;
    if (!last) {
      const Cell& next = screen.At(row, col + 1);
      if (next.fg == here.fg && next.bg == here.bg) continue;
    }
    if (!out.empty()) out += ' ';
    out += std::to_string(start);
    if (col != start) out += "-" + std::to_string(col);
    out += ":" + std::to_string(here.fg) + "/" + std::to_string(here.bg);
    start = col + 1;
  }
  return out;
}

// A scripted console that keeps the screen as it stood at every pause
// (each KeyWaiting on a changed screen), so a test can see a screen that the
// procedure clears after its pause.
class WatchedConsole : public ScriptedConsole {
 public:
  bool KeyWaiting(std::chrono::milliseconds wait) override {
    if (pauses.empty() || pauses.back() != screen()) pauses.push_back(screen());
    return ScriptedConsole::KeyWaiting(wait);
  }
  std::vector<Screen> pauses;
};

// Writes the records as a user file (qletdata.dat unless named).
inline void WriteUserFile(const std::vector<BbsUserRecord>& users,
                          std::string_view name = kUserCopyFile.text()) {
  std::string bytes;
  for (const auto& user : users) {
    Bytes encoded = user.Encode();
    bytes.append(encoded.begin(), encoded.end());
  }
  WriteFileBytes(std::string(name), bytes);
}

// Writes the records as a batch file.
inline void WriteBatchFile(std::string_view name, const std::vector<BatchRecord>& records) {
  std::string bytes;
  for (const auto& record : records) {
    Bytes encoded = record.Encode();
    bytes.append(encoded.begin(), encoded.end());
  }
  WriteFileBytes(std::string(name), bytes);
}

// The whole records of a batch file as stored (a missing file reads as none).
inline std::vector<BatchRecord> ReadBatchRecords(std::string_view name) {
  std::string bytes = ReadFileBytes(std::string(name));
  std::vector<BatchRecord> records;
  for (std::size_t at = 0; at + BatchRecord::kSize <= bytes.size(); at += BatchRecord::kSize) {
    Bytes one(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + BatchRecord::kSize));
    records.push_back(BatchRecord::Decode(one));
  }
  return records;
}

// Runs `work`, which must end the program; the ManagerExit it threw.
inline ManagerExit ExpectManagerExit(const std::function<void()>& work) {
  try {
    work();
  } catch (const ManagerExit& exit) {
    return exit;
  }
  ADD_FAILURE() << "the work returned without ending the program";
  return ManagerExit{-1};
}

// A Manager on a watched scripted console, a recording printer and a fixed
// clock, in a fresh scratch directory.
class ManagerTest : public InTempDir {
 protected:
  const Screen& screen() const { return console.screen(); }

  WatchedConsole console;
  RecordingPrinter printer;
  FixedClock clock{"03-15-1994"};
  Manager manager{console, printer, clock, ContextHere()};
};

}  // namespace quillet::testing
