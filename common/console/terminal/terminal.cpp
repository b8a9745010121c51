#include "common/console/terminal/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console/printer.h"
#include "common/console/terminal/key_parser.h"
#include "common/console/terminal/render.h"
#include "common/files/dos_error.h"
#include "common/files/work_lock.h"
#include "common/process/environment.h"

namespace quillet {

namespace {

// What a signal handler needs to put the terminal back. It cannot reach a
// console object, so this one record is process-wide; `active` guards it so
// the restore runs once, whichever way out comes first.
struct EmergencyState {
  std::atomic<bool> active{false};
  termios saved{};
  termios raw{};
  struct sigaction previous[NSIG] {};
  sigset_t previousMask{};
  std::atomic<bool> resized{false};
  // The program's screen is up (entered, not left for a stop); entering it
  // twice would save the hidden cursor as the shell's.
  std::atomic<bool> entered{false};
};
EmergencyState gTerminal;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                               SIGBUS, SIGFPE,  SIGILL, SIGABRT};
// Colours off, line wrap on, cursor shown, the alternate screen left.
constexpr char kLeaveSequence[] = "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";
constexpr char kEnterSequence[] = "\x1B[?1049h\x1B[?7l\x1B[?25l\x1B[0m\x1B[2J";
// Signals taken only while the console waits for a key: a resize, and a stop
// or continue from outside (kill -TSTP, or the shell's job control), so none
// of them can cut into the drawing of a screen.
constexpr int kWaitSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&out, 1, 100);
        continue;
      }
      return;  // the terminal is gone; nothing more can be shown
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The saved line mode and the signal handlers of before put back.
void UndoModes() {
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &gTerminal.saved);
  for (int sig : kEndSignals) ::sigaction(sig, &gTerminal.previous[sig], nullptr);
  for (int sig : kWaitSignals) ::sigaction(sig, &gTerminal.previous[sig], nullptr);
  ::sigprocmask(SIG_SETMASK, &gTerminal.previousMask, nullptr);
}

// Async-signal-safe: only write, tcsetattr and sigaction.
void RestoreModes() {
  if (!gTerminal.active.exchange(false)) return;
  WriteAll(kLeaveSequence, sizeof kLeaveSequence - 1);
  UndoModes();
}

// True when the terminal now has the modes asked for: tcsetattr succeeds
// when any one of them was taken, so the result is read back.
bool RawModeTaken(const termios& asked) {
  termios now{};
  if (::tcgetattr(STDIN_FILENO, &now) != 0) return false;
  constexpr tcflag_t kLocal = ICANON | ECHO | ISIG | IEXTEN;
  return (now.c_lflag & kLocal) == (asked.c_lflag & kLocal) &&
         (now.c_iflag & (ICRNL | IXON)) == (asked.c_iflag & (ICRNL | IXON)) &&
         now.c_cc[VMIN] == asked.c_cc[VMIN] && now.c_cc[VTIME] == asked.c_cc[VTIME];
}

void OnEndSignal(int sig) {
  const int savedErrno = errno;
  RestoreModes();
  // A print command in its own process group hears no hang-up or Ctrl+C: it
  // goes with its unfinished job, which stays unmarked.
  EndOpenPrintCommand();
  // The handler of before (the default: the program ends) takes the signal.
  ::raise(sig);
  errno = savedErrno;
}

void OnResize(int) { gTerminal.resized.store(true); }

// Raw mode and the screen of the program again, drawn whole at the next
// refresh.
void EnterAgain() {
  if (!gTerminal.active.load()) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal.raw);
  if (!gTerminal.entered.exchange(true)) WriteAll(kEnterSequence, sizeof kEnterSequence - 1);
  gTerminal.resized.store(true);
}

// A stop from outside: the terminal goes back to the shell as it was, then
// the process stops as it would have without this handler. Where no stop
// comes (a process group without a shell to continue it), the program just
// goes on in raw mode.
void OnStop(int) {
  const int savedErrno = errno;
  if (gTerminal.active.load() && gTerminal.entered.exchange(false)) {
    WriteAll(kLeaveSequence, sizeof kLeaveSequence - 1);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &gTerminal.saved);
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock, before;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, &before);  // stopped here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  EnterAgain();
  errno = savedErrno;
}

// Continued after a stop that no handler sees (SIGSTOP): the shell may have
// put the terminal in line mode meanwhile.
void OnContinue(int) {
  const int savedErrno = errno;
  EnterAgain();
  errno = savedErrno;
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndSignals) ::sigaction(sig, &action, &gTerminal.previous[sig]);
  struct sigaction wait {};
  sigemptyset(&wait.sa_mask);
  for (int sig : kWaitSignals) sigaddset(&wait.sa_mask, sig);
  wait.sa_handler = OnResize;
  ::sigaction(SIGWINCH, &wait, &gTerminal.previous[SIGWINCH]);
  wait.sa_handler = OnStop;
  ::sigaction(SIGTSTP, &wait, &gTerminal.previous[SIGTSTP]);
  wait.sa_handler = OnContinue;
  ::sigaction(SIGCONT, &wait, &gTerminal.previous[SIGCONT]);
  // Taken only while waiting for a key, so a resize cannot slip in between
  // the check and the wait, and a stop never lands in the middle of a screen.
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kWaitSignals) sigaddset(&block, sig);
  ::sigprocmask(SIG_BLOCK, &block, &gTerminal.previousMask);
}

// A full-screen program needs cursor addressing: TERM must name a terminal.
void RefuseDumbTerminal() {
  const char* term = ReadEnvironment("TERM");
  if (term == nullptr)
    throw NotATerminal("TERM is unset: the full screen needs a terminal named in TERM");
  if (*term == '\0')
    throw NotATerminal("TERM is empty: the full screen needs a terminal named in TERM");
  if (std::string_view(term) == "dumb")
    throw NotATerminal("TERM=dumb cannot show the full screen: it needs cursor addressing");
}

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(TerminalCharset charset) : charset_(charset) {
    if (!::isatty(STDIN_FILENO)) throw NotATerminal("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) throw NotATerminal("standard output is not a terminal");
    if (gTerminal.active.load()) throw DosError(kDeviceUnavailable);
    if (::tcgetattr(STDIN_FILENO, &gTerminal.saved) != 0)
      throw NotATerminal("standard input is not a terminal");
    termios raw = gTerminal.saved;
    ::cfmakeraw(&raw);
    raw.c_lflag |= ISIG;                // Ctrl+C ends the program, as Ctrl+Break did
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // no job control: Ctrl+Z is a key
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gTerminal.raw = raw;
    InstallHandlers();
    gTerminal.active.store(true);
    static const bool atExitSet = std::atexit(RestoreModes) == 0;
    (void)atExitSet;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0 || !RawModeTaken(raw)) {
      // Nothing was shown yet: put back what was changed and say so.
      if (gTerminal.active.exchange(false)) UndoModes();
      throw NotATerminal("standard input is not a terminal: it refused raw mode");
    }
    gTerminal.entered.store(true);
    WriteAll(kEnterSequence, sizeof kEnterSequence - 1);
    MeasureSize();
  }
  ~TerminalConsole() override { RestoreModes(); }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // No key is waited for under the working-directory lock: the other
  // programs would wait on the sysop.
  std::optional<Key> ReadKey(std::chrono::milliseconds wait) override {
    assert(!WorkLockHeld() && "a key wait under the working-directory lock");
    Refresh();
    if (!AwaitKey(wait)) return std::nullopt;
    return parser_.Take();
  }

  bool KeyWaiting(std::chrono::milliseconds wait) override {
    assert(!WorkLockHeld() && "a key wait under the working-directory lock");
    Refresh();
    return AwaitKey(wait);
  }

  void Refresh() override {
    if (!gTerminal.active.load()) return;
    if (gTerminal.resized.exchange(false)) MeasureSize();
    std::string out;
    if (tooSmall_) {
      if (!smallShown_) out = SmallMessage();
      smallShown_ = true;
    } else {
      out = RenderScreen(screen_, shown_, charset_);
    }
    WriteAll(out.data(), out.size());
  }

 private:
  void MeasureSize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
      size.ws_col = Screen::kCols;  // a terminal that does not say is taken as large enough
      size.ws_row = Screen::kRows;
    }
    cols_ = size.ws_col;
    rows_ = size.ws_row;
    tooSmall_ = cols_ < Screen::kCols || rows_ < Screen::kRows;
    smallShown_ = false;
    shown_.known = false;  // after any resize the screen is drawn whole
    shown_.cursorVisible = -1;
  }

  // Short lines, so the message shows on the smallest terminal. The first
  // time, an xterm-like terminal is also asked for the size (the xterm
  // window-size request; one that does not allow it ignores it), and the
  // screen is drawn as soon as the size is right.
  std::string SmallMessage() {
    std::string out;
    const char* term = ReadEnvironment("TERM");
    if (!resizeAsked_ && term != nullptr && std::string_view(term).starts_with("xterm")) {
      resizeAsked_ = true;
      out += "\x1B[8;" + std::to_string(std::max(rows_, Screen::kRows)) + ";" +
             std::to_string(std::max(cols_, Screen::kCols)) + "t";
    }
    return out + "\x1B[0m\x1B[2J\x1B[?25l\x1B[1;1HPlease make this terminal" +
           "\x1B[2;1Hat least 80 x 25." + "\x1B[3;1H(Now " + std::to_string(cols_) + " x " +
           std::to_string(rows_) + ".)" + "\x1B[5;1HEnlarge the window, or give" +
           "\x1B[6;1Hthe terminal's profile 25 rows" + "\x1B[7;1H(xterm: xterm -geometry 80x25)." +
           "\x1B[9;1HCtrl+C leaves.";
  }

  // Waits up to `wait` until a whole key is there (left in the parser).
  bool AwaitKey(std::chrono::milliseconds wait) {
    const auto deadline = KeyTimeNow() + wait;
    bool lookedOnce = false;
    for (;;) {
      auto now = KeyTimeNow();
      parser_.Settle(now);
      if (gTerminal.resized.load()) Refresh();
      // Keys typed blind at a screen too small to show are not taken.
      if (tooSmall_) {
        while (parser_.Take()) {
        }
      }
      if (parser_.Peek() != nullptr) return true;
      if (now >= deadline) {
        // A look without waiting still takes in what the terminal holds: the
        // printing loops look between forms while the printer keeps them busy.
        if (lookedOnce || !TakeWaitingBytes()) return false;
        lookedOnce = true;
        continue;
      }
      auto until = deadline;
      if (const auto settle = parser_.Deadline()) until = std::min(until, *settle);
      const auto timeout = std::max(until - now, std::chrono::milliseconds{0});
      const timespec span{static_cast<time_t>(timeout.count() / 1000),
                          static_cast<long>((timeout.count() % 1000) * 1000000)};
      pollfd in{STDIN_FILENO, POLLIN, 0};
      const int ready = ::ppoll(&in, 1, &span, &gTerminal.previousMask);
      if (ready < 0 && errno != EINTR) HangUp();
      if (ready <= 0) continue;
      char bytes[256];
      const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) HangUp();
      parser_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), KeyTimeNow());
    }
  }

  // Reads what the terminal has already sent, without waiting; true when
  // there was something.
  bool TakeWaitingBytes() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) return false;
    char bytes[256];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got <= 0) HangUp();
    parser_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), KeyTimeNow());
    return true;
  }

  // The terminal has gone: end as a hang-up does.
  [[noreturn]] static void HangUp() {
    RestoreModes();
    EndOpenPrintCommand();
    ::raise(SIGHUP);
    std::_Exit(129);
  }

  KeyParser parser_;
  TerminalImage shown_;
  TerminalCharset charset_;
  int cols_ = Screen::kCols;
  int rows_ = Screen::kRows;
  bool tooSmall_ = false;
  bool smallShown_ = false;
  bool resizeAsked_ = false;
};

}  // namespace

std::unique_ptr<Console> OpenTerminalConsole() {
  RefuseDumbTerminal();
  TerminalCharset charset = TerminalCharset::kUtf8;
  try {
    charset = ChooseTerminalCharset();
  } catch (const NoTerminalCharset& e) {
    throw NotATerminal(e.what());
  }
  return std::make_unique<TerminalConsole>(charset);
}

}  // namespace quillet
