// Holding back the job-control stop signals while a program holds the
// working-directory lock, so a stopped program never keeps the others waiting.
#pragma once

namespace quillet {

// Blocks SIGTSTP, SIGTTIN and SIGTTOU for its lifetime; a stop that arrived
// meanwhile takes effect when the previous mask comes back.
class DeferredStop {
 public:
  DeferredStop();
  ~DeferredStop();
  DeferredStop(const DeferredStop&) = delete;
  DeferredStop& operator=(const DeferredStop&) = delete;

 private:
  alignas(8) unsigned char previous_[128];
};

}  // namespace quillet
