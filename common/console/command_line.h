// The command line every program shares: --help and --version answered on
// standard output before anything else is touched, an unknown option or a
// stray operand refused with the usage line and EX_USAGE.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/environment.h"

namespace quillet {

// EX_USAGE of sysexits.h: free in every program, where 2 and 3 have meanings.
inline constexpr int kExitUsage = 64;

// How a program lays out its help and its usage errors.
enum class HelpLayout {
  // The three programs: --help is "usage: " and the usage, the text, the
  // options every program shares and the manual page; a usage error is
  // "NAME: WHY", the usage line and a pointer to --help.
  kProgram,
  // `usage` is a whole block of usage lines, shown as it is: --help shows it,
  // a blank line and the text; a usage error is "NAME: WHY" and the block.
  kUsageBlock,
  // `text` is the whole help, and a usage error shows it alone.
  kHelpAlone,
};

struct ProgramHelp {
  std::string_view name;   // "qlbull"
  std::string_view usage;  // after "usage: ", e.g. "qlbull [--] SETTINGS"
  // The rest of --help: what it does, files, environment, exit statuses; the
  // options every program shares and the manual pages follow it.
  std::string_view text;
  HelpLayout layout = HelpLayout::kProgram;
};

// One option of a program's table besides --help and --version.
struct CommandOption {
  std::string_view name;  // "--png"
  // Called when the option is given, with its value (empty for a flag);
  // false refuses the value with `refusal`.
  std::function<bool(std::string_view value)> take;
  // Empty for a flag, which is its name alone. An option with a value takes
  // it after "=" or as the next argument, and every argument that begins
  // with its name is that option ("--titles" is --title without a text);
  // this is the usage error when the value is missing or refused.
  std::string_view refusal = {};
};

struct CommandLine {
  // Set when the program is to end at once with this status (help, version,
  // or a usage error, already reported).
  std::optional<int> exitStatus;
  // The arguments that are not options, in order; "--" ends the options.
  std::vector<std::string> operands;
};

// Options are recognised anywhere before "--"; "-" alone is an operand. Each
// option is taken in its turn, so the first wrong argument is the one
// reported. `maxOperands` of 0 refuses any operand; `minOperands` of 1 asks
// for one.
CommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramHelp& help,
                             std::size_t minOperands, std::size_t maxOperands,
                             std::span<const CommandOption> options = {});

// Reports a wrong command line the way `help` lays it out; returns kExitUsage.
int ReportUsageError(const ProgramHelp& help, std::string_view why);

// The numeric settings a program reads, checked at its start-up before any
// file is touched: the first one that is not a whole number in its range is
// reported as "NAME: QUILLET_LOCK_WAIT=abc is not a whole number of 0 or
// more" and gives kExitUsage; nothing when all are good or unset.
std::optional<int> RefuseBadNumberSettings(std::string_view program,
                                           std::span<const NumberSetting> settings);

}  // namespace quillet
