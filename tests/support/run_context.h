// A run context for a test, made directly: the current directory as the
// working directory, the privilege as started. No program may make one this
// way (the layout test refuses this header and this factory outside tests/).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/run_context.h"
#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"
#include "common/files/work_lock.h"

namespace quillet {

class RunContextFactoryForTests {
 public:
  static RunContext Make(std::string_view program, WorkLockWaitNotice lockWait,
                         PrivilegeOutcome privilege = PrivilegeOutcome::kAsStarted) {
    UniqueFd here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here) throw std::runtime_error("cannot open the current directory");
    RunContext context({}, std::string(program), std::move(here), privilege);
    context.lockWait = std::move(lockWait);
    return context;
  }
};

namespace testing {

// Made after the test has gone into its scratch directory: the lock is that
// directory's, whatever the current one becomes later.
inline RunContext TestRunContext(std::string_view program = "quillet",
                                 WorkLockWaitNotice lockWait = {}) {
  return RunContextFactoryForTests::Make(program, std::move(lockWait));
}

// The context of a root run that stayed root in the current directory: its
// names outside are walked (checked_directory.h).
inline RunContext StayedRootContext() {
  return RunContextFactoryForTests::Make("quillet", {}, PrivilegeOutcome::kStayedRoot);
}

// One context for the current directory, shared by every use in it, so that
// the locks a test takes and those its screens or steps take nest as one
// program's do. A new scratch directory gets a context of its own.
inline RunContext& ContextHere() {
  struct Entry {
    dev_t device;
    ino_t inode;
    std::unique_ptr<RunContext> context;
  };
  static std::vector<Entry> contexts;
  struct stat here {};
  if (::stat(".", &here) != 0) throw std::runtime_error("cannot look at the current directory");
  // A removed directory's context goes: its inode may come back as another.
  std::erase_if(contexts, [](const Entry& entry) {
    struct stat st {};
    return ::fstat(entry.context->workDir.get(), &st) != 0 || st.st_nlink == 0;
  });
  for (Entry& entry : contexts)
    if (entry.device == here.st_dev && entry.inode == here.st_ino) return *entry.context;
  contexts.push_back({here.st_dev, here.st_ino, std::make_unique<RunContext>(TestRunContext())});
  return *contexts.back().context;
}

// The changing lock of the current directory, for one step of a test (nested
// in one the test or its program already holds).
inline ChangingLock LockHere() { return ChangingLock(ContextHere()); }

}  // namespace testing
}  // namespace quillet
