#include "common/terminal/closing_pause.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

namespace quillet {

void ClosingPause(int seconds) {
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
    if (::poll(&in, 1, seconds * 1000) > 0 && (in.revents & POLLIN)) {
      char key[16];
      (void)!::read(STDIN_FILENO, key, sizeof key);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace quillet
