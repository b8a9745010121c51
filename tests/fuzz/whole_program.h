// What the whole-program fuzz targets share: a console that plays the
// fuzzer's keys within a fixed budget and checks every screen it is asked to
// show, the input split into one data file and the key stream, and the checks
// on the working directory after a run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/scripted_console.h"

namespace quillet::fuzz {

// The step budget of one run: at most this many keys, and this many screen
// updates and key polls. A program that keeps drawing or polling past them
// without taking a key is in a loop of its own.
inline constexpr std::size_t kMaxKeys = 512;
inline constexpr int kMaxRefreshes = 200000;
// Polls that find no key once the fuzzer's keys are used up: the program is
// waiting for a key, so the run is over.
inline constexpr int kIdlePollsAtEnd = 50;

// A cell the console model can show: a CP437 byte in one of 16 foreground
// and 8 background colours (the text mode has no brighter background).
inline bool Showable(const Cell& c) { return c.fg <= 15 && c.bg <= 7; }

class BudgetConsole : public ScriptedConsole {
 public:
  void Refresh() override {
    ScriptedConsole::Refresh();
    FUZZ_CHECK(Refreshes() <= kMaxRefreshes);
    const Screen& s = screen();
    FUZZ_CHECK(s.CursorRow() >= 1 && s.CursorRow() <= Screen::kRows);
    FUZZ_CHECK(s.CursorCol() >= 1 && s.CursorCol() <= Screen::kCols);
    for (int row = 1; row <= Screen::kRows; ++row)
      for (int col = 1; col <= Screen::kCols; ++col) FUZZ_CHECK(Showable(s.At(row, col)));
  }
  bool KeyWaiting(std::chrono::milliseconds wait) override {
    if (PendingKeys() == 0 && ++idleAtEnd_ > kIdlePollsAtEnd) throw OutOfKeys();
    return ScriptedConsole::KeyWaiting(wait);
  }

 private:
  int idleAtEnd_ = 0;
};

// The input: byte 0 picks the data file the fuzzer fills, bytes 1 and 2 give
// its length (little-endian, cut to what is there), then its bytes; the rest
// are keys, one byte each, a zero byte taking the next as a scan code.
struct FuzzInput {
  std::size_t file = 0;  // index into the target's list of data files
  std::string contents;
  std::string keys;
};

inline FuzzInput SplitInput(const std::uint8_t* data, std::size_t size, std::size_t files) {
  FuzzInput in;
  if (size < 3) return in;
  in.file = data[0] % files;
  std::size_t length = data[1] | (static_cast<std::size_t>(data[2]) << 8);
  length = std::min(length, size - 3);
  in.contents.assign(reinterpret_cast<const char*>(data) + 3, length);
  in.keys.assign(reinterpret_cast<const char*>(data) + 3 + length, size - 3 - length);
  if (in.keys.size() > kMaxKeys) in.keys.resize(kMaxKeys);
  return in;
}

inline void QueueKeys(ScriptedConsole& console, std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      console.Press(Key::Extended(static_cast<unsigned char>(keys[++i])));
    } else {
      console.Type(keys.substr(i, 1));
    }
  }
}

inline std::string UpperName(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// A scratch file left by a save, a pack or a trim.
inline bool IsScratchName(const std::string& name) {
  const std::string upper = UpperName(name);
  return upper.starts_with(".QUILLET-") || upper == "TEMPFILE.TMP" || upper == "QLTEMP.DAT";
}

inline bool IsBatchName(const std::string& name) {
  const std::string upper = UpperName(name);
  for (std::string_view batch : {kPrintQueue.text(), kPhoneBook.text(), kNewUserFile.text(),
                                 kBulletinListA.text(), kBulletinListB.text()})
    if (upper == batch) return true;
  return false;
}

// After a run: no scratch file is left, and every batch file that was whole
// records before (`wholeBefore`, upper-case names) still is. A file whose
// name was typed (it stands in `keys`) is the sysop's own, whatever its name.
inline void CheckDirectory(const std::filesystem::path& dir,
                           const std::vector<std::string>& wholeBefore, std::string_view keys) {
  const std::string typed = UpperName(std::string(keys));
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(!IsScratchName(name) || typed.find(UpperName(name)) != std::string::npos);
    if (!IsBatchName(name) || !entry.is_regular_file()) continue;
    const bool wasWhole =
        std::find(wholeBefore.begin(), wholeBefore.end(), UpperName(name)) != wholeBefore.end();
    if (wasWhole) FUZZ_CHECK(entry.file_size() % 207 == 0);
  }
}

// Empties the directory (the fixture is laid afresh for every run).
inline void EmptyDirectory(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    std::filesystem::remove_all(entry.path());
}

}  // namespace quillet::fuzz
