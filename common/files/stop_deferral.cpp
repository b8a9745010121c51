/*
 * Blocks three stop signals on construction and puts the saved signal mask back on destruction.
 */
#include "common/files/stop_deferral.h"

#include <signal.h>

#include <cstring>
#include <initializer_list>

namespace quillet {

static_assert(sizeof(sigset_t) <= 128, "DeferredStop keeps the previous mask in place");

DeferredStop::DeferredStop() {
  sigset_t hold, previous;
  sigemptyset(&hold);
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&hold, sig);
  sigprocmask(SIG_BLOCK, &hold, &previous);
  std::memcpy(previous_, &previous, sizeof previous);
}

DeferredStop::~DeferredStop() {
  sigset_t previous;
  std::memcpy(&previous, previous_, sizeof previous);
  // SIG_SETMASK rather than SIG_UNBLOCK, so a signal already blocked before construction stays
  // blocked.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace quillet
