/*
 * Starts a program on the slave side of a pseudo-terminal and plays the terminal on the master
 * side. Pump is the one place that reads the program's output: it keeps the raw bytes in output_
 * and feeds them to libvterm, whose screen the query methods then read. The waiting methods go
 * through WaitUntil, which alternates Pump with a condition, so the program's output keeps
 * draining while a test waits. Reap records the exit status once in status_, and the methods that
 * signal or wait for the child depend on it.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/console/screen.h"
#include "common/text/cp437.h"

namespace quillet::e2e {

namespace {

std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

// libvterm's palette is in ANSI order; the screens' colours are PC ones.
int PcColour(const VTermColor& colour, int fallback) {
  // A cell left in the default colour has no palette number, so the caller supplies one: 7 for
  // text, 0 for background.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return fallback;
  // True-colour values and palette entries above 15 have no PC number; -1 equals none of 0 to 15,
  // so a comparison with a PC colour fails.
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
  const int ansi = colour.indexed.idx;
  // ANSI counts red as 1 and blue as 4, the PC the other way round; green is 2 in both.
  return SwapRedAndBlue(ansi);
}

// The arrows, Home and End are sent in their normal-mode form, whether or not the program has
// asked for application cursor keys.
const char* KeyBytes(PtyKey key) {
  switch (key) {
    case PtyKey::kEnter: return "\r";
    case PtyKey::kEsc: return "\x1B";
    case PtyKey::kBackspace: return "\x7F";
    case PtyKey::kTab: return "\t";
    case PtyKey::kUp: return "\x1B[A";
    case PtyKey::kDown: return "\x1B[B";
    case PtyKey::kRight: return "\x1B[C";
    case PtyKey::kLeft: return "\x1B[D";
    case PtyKey::kHome: return "\x1B[H";
    case PtyKey::kEnd: return "\x1B[F";
    case PtyKey::kPgUp: return "\x1B[5~";
    case PtyKey::kPgDn: return "\x1B[6~";
    case PtyKey::kIns: return "\x1B[2~";
    case PtyKey::kDel: return "\x1B[3~";
    case PtyKey::kF1: return "\x1BOP";
    case PtyKey::kF2: return "\x1BOQ";
    case PtyKey::kF3: return "\x1BOR";
    case PtyKey::kF4: return "\x1BOS";
    case PtyKey::kF5: return "\x1B[15~";
    case PtyKey::kF6: return "\x1B[17~";
    case PtyKey::kF7: return "\x1B[18~";
    case PtyKey::kF8: return "\x1B[19~";
    case PtyKey::kF9: return "\x1B[20~";
    case PtyKey::kF10: return "\x1B[21~";
    case PtyKey::kF11: return "\x1B[23~";
    case PtyKey::kF12: return "\x1B[24~";
  }
  // Reached only by a value outside the enum; SendKey then writes nothing.
  return "";
}

}  // namespace

// Stays outside the unnamed namespace because PtySession names it as a friend, which lets it set
// private members. `user` is the session the constructor registered.
struct VtermCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) session->altScreen_ = value->boolean != 0;
    return 1;
  }
  // Answers to the program's queries go back down the pty.
  static void Output(const char* bytes, size_t length, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (session->master_ >= 0) {
      ssize_t ignored = ::write(session->master_, bytes, length);
      (void)ignored;
    }
  }
};

PtySession::PtySession(const Options& options) : rows_(options.rows), cols_(options.cols) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pty");
  const std::string slaveName = ::ptsname(master_);
  // With this descriptor open, reading the master after the program ends finds no data instead of
  // failing with a hang-up error.
  slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open " + slaveName);
  // Set before the fork, so the program's first size query already gets these rows and columns.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  ::ioctl(master_, TIOCSWINSZ, &size);
  ::tcgetattr(slave_, &startModes_);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy, so the table must outlive every
  // session.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &VtermCallbacks::SetTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Gives libvterm a second buffer, so leaving the alternate screen brings the main screen's text
  // back.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is made before the fork.
  std::vector<std::string> argStrings{options.program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers lead into argStrings, which must not change from here until the exec.
  for (auto& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string workDir = options.workDir.string();

  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  // The child needs a session of its own before it can take the pty as controlling terminal; that
  // is what makes typed control keys and size changes reach it as signals.
  if (child_ == 0) {
    ::setsid();
    const int tty = ::open(slaveName.c_str(), O_RDWR);
    if (tty < 0) ::_exit(126);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    // If the test itself ran with a standard stream closed, tty may already be 0, 1 or 2 and must
    // stay open.
    if (tty > 2) ::close(tty);
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    // The programs follow the locale's character set; the terminal here is UTF-8.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Applied after TERM and LC_ALL, so a test can replace either; removals come last and win over
    // additions.
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unset) ::unsetenv(name.c_str());
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once status_ is set the process id may belong to another process, so no signal is sent.
  if (child_ > 0 && !status_) {
    ::kill(child_, SIGKILL);
    Reap(true);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

// Handles partial writes: if 3 of 5 bytes are accepted, the next turn sends the other 2.
void PtySession::SendBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Pump(10ms);  // let the program read before sending more
        continue;
      }
      throw std::runtime_error("cannot write to the pty");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::SendText(std::string_view utf8) { SendBytes(utf8); }

void PtySession::SendKey(PtyKey key) { SendBytes(KeyBytes(key)); }

// Waits up to `wait` for the first bytes, then takes what is there without waiting again; the loop
// ends because the master is non-blocking.
void PtySession::Pump(std::chrono::milliseconds wait) {
  pollfd in{master_, POLLIN, 0};
  if (::poll(&in, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
  }
  vterm_screen_flush_damage(screen_);
}

// output_ only grows, so an unchanged size after a Pump means nothing arrived during `quiet`.
void PtySession::Settle(std::chrono::milliseconds quiet) {
  for (;;) {
    const std::size_t before = output_.size();
    Pump(quiet);
    if (output_.size() == before) return;
  }
}

bool PtySession::WaitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
  const auto deadline = Now() + timeout;
  for (;;) {
    Pump(0ms);
    // Tested before the deadline, so even a zero timeout gets one check.
    if (condition()) return true;
    if (Now() >= deadline) return false;
    Pump(20ms);
  }
}

bool PtySession::WaitForText(int row, int col, std::string_view utf8,
                             std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        const std::string line = RowText(row);
        // Find the byte offset of column `col` in the UTF-8 row.
        std::size_t offset = 0;
        // Each turn skips one character with its continuation bytes. In a row starting "é│X",
        // column 3 moves the offset from 0 to 2 to 5, where X stands.
        for (int c = 1; c < col && offset < line.size(); ++c) {
          ++offset;
          while (offset < line.size() && (static_cast<unsigned char>(line[offset]) & 0xC0) == 0x80)
            ++offset;
        }
        return line.compare(offset, utf8.size(), utf8) == 0;
      },
      timeout);
}

bool PtySession::WaitForTextAnywhere(std::string_view utf8, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeout);
}

ScreenCell PtySession::Cell(int row, int col) {
  Pump(0ms);
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  ScreenCell out;
  out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  out.cp437 = UnicodeToCp437(out.ch).value_or(0);
  out.fg = PcColour(cell.fg, 7);
  out.bg = PcColour(cell.bg, 0);
  // A reversed cell in default colours therefore reads as 0 on 7.
  if (cell.attrs.reverse) std::swap(out.fg, out.bg);
  return out;
}

// Does not pump, so ScreenText gets all its rows from the same moment; a direct caller sees the
// screen as of the last Pump.
std::string PtySession::RowText(int row) {
  std::string text;
  for (int col = 1; col <= cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    AppendUtf8(text, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
  }
  return text;
}

std::string PtySession::ScreenText() {
  Pump(0ms);
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += RowText(row) + "\n";
  return text;
}

std::pair<int, int> PtySession::Cursor() {
  Pump(0ms);
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

bool PtySession::CursorVisible() {
  Pump(0ms);
  return cursorVisible_;
}

bool PtySession::AltScreen() {
  Pump(0ms);
  return altScreen_;
}

void PtySession::Reap(bool block) {
  if (status_ || child_ <= 0) return;
  int raw = 0;
  pid_t done;
  do {
    // Without blocking, waitpid gives 0 for a live child, which leaves status_ empty.
    done = ::waitpid(child_, &raw, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != child_) return;
  // A program killed by signal 9 is reported as 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// A stopped program still counts as running, since waitpid is not asked to report stops.
bool PtySession::Running() {
  Reap(false);
  return !status_;
}

std::optional<int> PtySession::WaitExit(std::chrono::milliseconds timeout) {
  // The result can be ignored: on a timeout status_ is still empty, which is the answer wanted.
  WaitUntil([&] { return !Running(); }, timeout);
  Settle(20ms);  // the last bytes it wrote
  return status_;
}

void PtySession::Signal(int sig) {
  // Running reaps first, so an ended child's process id is not signalled.
  if (Running()) ::kill(child_, sig);
}

void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the program is told, so the redraw lands on a screen of the
  // new size.
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

termios PtySession::Modes() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

bool PtySession::ModesRestored() {
  const termios now = Modes();
  // Only these four local flags are compared; a difference in another one does not count.
  const tcflag_t lineModes = ICANON | ECHO | ISIG | IEXTEN;
  return (now.c_lflag & lineModes) == (startModes_.c_lflag & lineModes) &&
         now.c_iflag == startModes_.c_iflag && now.c_oflag == startModes_.c_oflag &&
         now.c_cc[VSUSP] == startModes_.c_cc[VSUSP] && !AltScreen() && CursorVisible();
}

}  // namespace quillet::e2e
