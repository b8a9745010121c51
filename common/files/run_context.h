// What one run of a program is: its name, the working directory it works in
// (held as a descriptor, opened once) and how its privilege was settled. Each
// program's main gets it from SettlePrivilege (privilege.h) and passes it by
// reference to every open of the file layer and to what takes the
// working-directory lock; no file can be opened, and no lock had, before
// the privilege is settled.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/files/unique_fd.h"

namespace quillet {

// How a program shows that it waits for another to let go of the lock.
struct WorkLockWaitNotice {
  // Once, when the lock is found held by another run. `holder` names the
  // process that holds it ("qlbull 1234", "qlbull 1234 (a preview)"), empty
  // when that cannot be known.
  std::function<void(std::string_view holder)> begin;
  // Once, when that wait ends (the lock taken or given up).
  std::function<void()> end;
  // Between tries: waits up to `wait` for the sysop to give up the wait;
  // true when they did (WorkLockGivenUp). Without it the wait only sleeps.
  std::function<bool(std::chrono::milliseconds wait)> giveUp;
};

// What settling the privilege did.
enum class PrivilegeOutcome {
  kAsStarted,    // not root, or a tool with no working directory
  kBecameOwner,  // root became the working directory's owner
  kStayedRoot,   // root in its own directory: its reads are guarded
};

// Only the privilege settlement and the tests' factory make a run context.
class RunContextKey {
  RunContextKey() = default;
  friend class RunContextSettlement;       // common/files/privilege.cpp
  friend class RunContextFactoryForTests;  // tests/support/run_context.h
};

struct RunContext {
  RunContext(RunContextKey, std::string programName, UniqueFd directory, PrivilegeOutcome outcome)
      : program(std::move(programName)), workDir(std::move(directory)), privilege(outcome) {}

  // The name the lock file and the messages give the run ("qlet").
  std::string program;
  // The working directory (O_PATH | O_DIRECTORY); none for a tool that
  // works on no working directory, which can take no lock.
  UniqueFd workDir;
  PrivilegeOutcome privilege;
  // How a wait for the lock shows; set once the program's screen is up.
  WorkLockWaitNotice lockWait;
  // How long a take waits for another run to let go (a test gives it in
  // milliseconds); unset, WorkLockWaitBound() as a wait begins.
  std::optional<std::chrono::milliseconds> lockWaitBound;
};

}  // namespace quillet
