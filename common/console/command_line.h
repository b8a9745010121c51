// The command line every program shares: --help and --version answered on
// standard output before anything else is touched, an unknown option or a
// stray operand refused with the usage line and EX_USAGE.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// EX_USAGE of sysexits.h: free in every program, where 2 and 3 have meanings.
inline constexpr int kExitUsage = 64;

struct ProgramHelp {
  std::string_view name;   // "qlbull"
  std::string_view usage;  // after "usage: ", e.g. "qlbull [--] SETTINGS"
  // The rest of --help: what it does, files, environment, exit statuses; the
  // options every program shares and the manual pages follow it.
  std::string_view text;
};

struct CommandLine {
  // Set when the program is to end at once with this status (help, version,
  // or a usage error, already reported).
  std::optional<int> exitStatus;
  // The arguments that are not options, in order; "--" ends the options.
  std::vector<std::string> operands;
};

// Options are recognised anywhere before "--"; "-" alone is an operand.
// `maxOperands` of 0 refuses any operand; `minOperands` of 1 asks for one.
CommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramHelp& help,
                             std::size_t minOperands, std::size_t maxOperands);

}  // namespace quillet
