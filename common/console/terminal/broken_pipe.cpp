/*
 * Sets SIGPIPE to ignored for the whole process, leaving write errors to the caller.
 */
#include "common/console/terminal/broken_pipe.h"

#include <signal.h>

namespace quillet {

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace quillet
