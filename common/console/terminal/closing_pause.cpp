#include "common/console/terminal/closing_pause.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <string_view>

#include "common/console/terminal/key_parser.h"
#include "common/files/work_lock.h"

namespace quillet {

namespace {

// Reads the bytes of one key (a letter, an escape sequence, a UTF-8
// character) one at a time, so what was typed after it stays for the shell.
void TakeOneKey() {
  KeyParser parser;
  for (;;) {
    char byte;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    parser.Feed(std::string_view(&byte, 1), KeyTimeNow());
    // Complete, or a byte that makes no key: either way the key is taken.
    if (parser.Peek() != nullptr || !parser.Deadline()) return;
    // More bytes of this key may follow (an escape sequence, a UTF-8
    // character); what does not come in time settles it.
    for (;;) {
      const auto wait = std::max(*parser.Deadline() - KeyTimeNow(), std::chrono::milliseconds{0});
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(wait.count())) > 0) break;
      parser.Settle(KeyTimeNow());
      if (parser.Peek() != nullptr || !parser.Deadline()) return;
    }
  }
}

}  // namespace

void ClosingPause(int seconds) {
  // The night's lock is let go before its closing pause.
  assert(!WorkLockHeld() && "a key wait under the working-directory lock");
  if (!::isatty(STDIN_FILENO)) return;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;

  // One key, unechoed, without waiting for Enter. The signals that end a
  // program are held back meanwhile, so the terminal is always given back
  // its mode before one of them can act.
  sigset_t hold, previous;
  sigemptyset(&hold);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&hold, sig);
  sigprocmask(SIG_BLOCK, &hold, &previous);

  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, seconds * 1000) > 0 && (in.revents & POLLIN)) TakeOneKey();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace quillet
