// Root as a guest of the working directory. A program started with effective
// uid 0 in a directory another user owns becomes that user, for good, before
// it opens a file; one started by root in root's own directory stays root but
// reads and writes nothing in a place a user or group other than root can
// write, walking every name outside one checked directory at a time
// (checked_directory.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "common/files/checked_directory.h"
#include "common/files/dos_name.h"
#include "common/files/run_context.h"

namespace quillet {

// What a run with effective uid `euid` does in a working directory of status `dir`.
enum class PrivilegeStep {
  kAsStarted,     // not root: nothing changes
  kBecomeOwner,   // root in another user's directory
  kStayRoot,      // root in its own directory: the guard watches what it reads
  kRefuseAsRoot,  // root in its own directory, which others can write
};
PrivilegeStep StepFor(uid_t euid, const struct stat& dir);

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
// for, or a directory on the way to it from "/" (a link's target included),
// can be written by others (checked_directory.h walks it). A name that does
// not resolve, or a walk that ends early, is left to the step that uses it.
void RefuseUntrustedDirectory(const RunContext& context, const DosName& dosDirectory);

// Whether this run stayed root by SettlePrivilege (and so guards its reads).
bool GuardingRootReads();

}  // namespace quillet
