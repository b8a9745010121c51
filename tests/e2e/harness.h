// Runs one of our programs in a pseudo-terminal of 80x25, with libvterm as
// the terminal, so a test can type at it and read its screen.
//
//   quillet::e2e::PtySession::Options options;
//   options.program = std::string(QUILLET_BIN_DIR) + "/qletinit";
//   options.workDir = dir_.path();                 // tests/support/temp_dir.h
//   options.env = {{"QUILLET_PRINTER", "printer.out"}};
//   quillet::e2e::PtySession session(options);
//   ASSERT_TRUE(session.WaitForText(10, 18, "Select 1-3"));   // rows and columns from 1
//   session.SendText("1");
//   session.SendKey(quillet::e2e::PtyKey::kEsc);
//   EXPECT_EQ(session.Cell(10, 17).fg, quillet::kYellow);
//   EXPECT_EQ(session.WaitExit(), 0);
//   EXPECT_TRUE(session.ModesRestored());
//
// Wait for what the screen settles on (WaitForText and friends, with a time
// limit) rather than sleeping. A whole screen arrives in several pieces, its
// rows top to bottom: wait for the last thing drawn before reading the rest. Text given to and read
// from the session is UTF-8; Cell() also gives the CP437 byte of the glyph. Colours come back as
// the PC colour numbers. A session still running at its end is killed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace quillet::e2e {

using namespace std::chrono_literals;

enum class PtyKey {
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct ScreenCell {
  char32_t ch = U' ';        // as Unicode (a blank for an empty cell)
  std::uint8_t cp437 = ' ';  // the CP437 byte of that glyph (0 when it has none)
  int fg = 7;                // PC colours: 0 to 15
  int bg = 0;                // 0 to 7 (or 8 to 15 for a bright background)
};

class PtySession {
 public:
  struct Options {
    std::string program;  // path of the binary
    std::vector<std::string> args;
    std::filesystem::path workDir;                         // empty: the current directory
    std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing) ours
    std::vector<std::string> unset;                        // taken out of the environment
    int rows = 25;
    int cols = 80;
  };

  explicit PtySession(const Options& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Typed text (UTF-8) and raw bytes, as a terminal sends them.
  void SendText(std::string_view utf8);
  void SendBytes(std::string_view bytes);
  // A key as an xterm sends it (Enter CR, Backspace DEL, arrows ESC [ A...).
  void SendKey(PtyKey key);

  // True once `utf8` stands at row, col (from 1) within the time limit.
  bool WaitForText(int row, int col, std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  bool WaitForTextAnywhere(std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  // True once `condition` holds within the time limit.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
  // Takes in whatever the program has written until it has been quiet for `quiet`.
  void Settle(std::chrono::milliseconds quiet = 100ms);

  ScreenCell Cell(int row, int col);
  std::string RowText(int row);  // UTF-8, the full width
  std::string ScreenText();      // every row, each ended by "\n"
  std::pair<int, int> Cursor();  // row, col from 1
  bool CursorVisible();
  bool AltScreen();

  // The exit status (128 + n for a program ended by signal n), or nothing
  // when it is still running at the time limit.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 5s);
  bool Running();
  void Signal(int sig);
  void Resize(int rows, int cols);

  // The pty's modes now and as they were before the program started.
  termios Modes() const;
  const termios& ModesAtStart() const { return startModes_; }
  // The terminal as it was left: line mode and echo back as at the start, the
  // alternate screen left and the cursor shown.
  bool ModesRestored();

  // Everything the program has written so far, as bytes.
  const std::string& Output() const { return output_; }

 private:
  void Pump(std::chrono::milliseconds wait);
  void Reap(bool block);
  friend struct VtermCallbacks;

  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read after the program ends
  pid_t child_ = -1;
  std::optional<int> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int rows_ = 25;
  int cols_ = 80;
  termios startModes_{};
  std::string output_;
};

}  // namespace quillet::e2e
