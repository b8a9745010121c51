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

#include "common/batch.h"
#include "common/clock.h"
#include "common/printer.h"
#include "common/records.h"
#include "common/screen.h"
#include "common/scripted_console.h"
#include "common/user_copy.h"
#include "manager/manager.h"
#include "tests/support/temp_dir.h"

namespace quillet::testing {

// The box and block glyphs the manager's screens draw, CP437 against Unicode.
struct GlyphPair {
  std::uint8_t cp437;
  char32_t unicode;
};
inline constexpr GlyphPair kScreenGlyphs[] = {
    {218, U'┌'}, {196, U'─'}, {191, U'┐'}, {179, U'│'}, {192, U'└'}, {217, U'┘'},
    {213, U'╒'}, {205, U'═'}, {184, U'╕'}, {212, U'╘'}, {190, U'╛'}, {181, U'╡'},
    {198, U'╞'}, {219, U'█'},
};

// UTF-8 text (ASCII and the glyphs above) as CP437 bytes; anything else fails the test.
inline std::string Cp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = (b >= 0xF0) ? 4 : (b >= 0xE0) ? 3 : 2;
    cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    bool found = false;
    for (const auto& g : kScreenGlyphs)
      if (g.unicode == cp) {
        out += static_cast<char>(g.cp437);
        found = true;
      }
    if (!found) ADD_FAILURE() << "no CP437 glyph for U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
  return out;
}

// CP437 bytes as UTF-8 for readable comparisons; bytes outside ASCII and the
// glyph table show as "¿".
inline std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
      continue;
    }
    char32_t cp = U'¿';
    for (const auto& g : kScreenGlyphs)
      if (g.cp437 == b) cp = g.unicode;
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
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
    if (pauses.empty() || pauseVersion_ != screen().Version()) {
      pauses.push_back(screen());
      pauseVersion_ = screen().Version();
    }
    return ScriptedConsole::KeyWaiting(wait);
  }
  std::vector<Screen> pauses;

 private:
  std::uint64_t pauseVersion_ = 0;
};

// A user record with the fields the manager shows.
inline BbsUserRecord TestUser(std::string_view name, std::string_view handle) {
  BbsUserRecord user;
  user.Name.Assign(name);
  user.Handle.Assign(handle);
  user.Address.Assign("12 Elm Street");
  user.City.Assign("Springfield");
  user.State.Assign("IL");
  user.Zip.Assign("62701");
  user.HomePhone.Assign("217-555-0101");
  user.DataPhone.Assign("217-555-0199");
  user.Birthday = {5, 12, 70};
  user.Security = 10;
  user.Calls = 42;
  user.Uploads = 7;
  user.Downloads = 30;
  user.Posts = 3;
  user.Credits = 100;
  return user;
}

// Writes the records as a user file (qletdata.dat unless named).
inline void WriteUserFile(const std::vector<BbsUserRecord>& users,
                          std::string_view name = kUserCopyFile) {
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
  Manager manager{console, printer, clock};
};

}  // namespace quillet::testing
