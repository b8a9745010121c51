// Root as a guest of the working directory. A program started with effective
// uid 0 in a directory another user owns becomes that user, for good, before
// it opens a file; one started by root in root's own directory stays root but
// reads nothing from a place a user or group other than root can write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "common/files/dos_name.h"
#include "common/files/run_context.h"

namespace quillet {

// A directory a user or group other than root can write: its owner is not
// root, or its group is not root and may write, or anyone may write (a
// sticky directory too: anyone can put a new name there).
bool WritableByOthers(const struct stat& dir);

// What a run with effective uid `euid` does in a working directory of status `dir`.
enum class PrivilegeStep {
  kAsStarted,     // not root: nothing changes
  kBecomeOwner,   // root in another user's directory
  kStayRoot,      // root in its own directory: the guard watches what it reads
  kRefuseAsRoot,  // root in its own directory, which others can write
};
PrivilegeStep StepFor(uid_t euid, const struct stat& dir);

// A place a root run must not read from; what() says which and the two ways out.
class UntrustedDirectory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first thing each program of the working directory does after its
// command line: decides by the working directory and acts. Prints
// "<program>: running as <user>, the owner of <dir>" after a drop, or the
// reason it cannot go on, on standard error. Returns the run's context, or
// the exit status when the program must end (1).
std::variant<RunContext, int> SettlePrivilege(std::string_view program);

// The context of a tool that works on no working directory (the sample
// maker): privilege as started, no lock to be had, every file outside.
RunContext RunWithoutWorkingDirectory(std::string_view program);

// In a root run that stayed root (nothing otherwise): throws
// UntrustedDirectory when the directory the DOS name `dosDirectory` stands
// for can be written by others. A name that does not resolve is left to the
// step that uses it.
void RefuseUntrustedDirectory(const RunContext& context, const DosName& dosDirectory);

// In a root run that stayed root (nothing otherwise): throws
// UntrustedDirectory when `p` is reached through a symbolic link (at any of
// its components) and a directory from a link's target up to "/" can be
// written by others. Called before each file is opened for reading.
void RefuseUntrustedLink(const RunContext& context, const std::filesystem::path& p);

// Whether this run stayed root by SettlePrivilege (and so guards its reads).
bool GuardingRootReads();

}  // namespace quillet
