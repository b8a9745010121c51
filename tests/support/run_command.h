// A shell command run to its end in the current directory with no terminal
// on either side, as from a nightly job: its status and what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillet::testing {

// Where the build put one of the programs.
inline std::string ProgramPath(const std::string& name) {
  return std::string(QUILLET_BIN_DIR) + "/" + name;
}

struct CommandOutcome {
  int status;  // the exit status; -1 when a signal ended it
  std::string out, err;
};

inline CommandOutcome RunCaptured(const std::string& command) {
  const std::string full = command + " >command.out 2>command.err </dev/null";
  const int raw = std::system(full.c_str());
  CommandOutcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes("command.out"),
                   ReadFileBytes("command.err")};
  std::filesystem::remove("command.out");
  std::filesystem::remove("command.err");
  return o;
}

}  // namespace quillet::testing
