// The copy of the BBS user file to qletdata.dat that QLET and QLBULL make at start.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

inline constexpr std::string_view kUserCopyFile = "qletdata.dat";

// The command text as the programs spell it: verb + " " + dataDirectory +
// "\userfile.dat qletdata.dat" (verb "copy" for QLET, "Copy" for QLBULL).
std::string UserCopyCommand(std::string_view verb, std::string_view dataDirectory);

struct UserCopyOutcome {
  bool copied = false;
  // What a command processor would print: "        1 file(s) copied" or,
  // on failure, one line such as "File not found - USERFILE.DAT".
  std::string message;
};

// Carries the copy out in-process, never through a shell. The copy is written
// beside qletdata.dat and renamed into place only when complete, so a failed
// copy leaves the previous qletdata.dat as it was. Never throws.
UserCopyOutcome CopyUserFile(std::string_view dataDirectory,
                             std::string_view target = kUserCopyFile);

}  // namespace quillet
