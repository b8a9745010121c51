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

#include "common/process/environment.h"

namespace quillet {

// EX_USAGE of sysexits.h: free in every program, where 2 and 3 have meanings.
inline constexpr int kExitUsage = 64;

// One entry of a program's table of what it reads: an option (a name that
// begins with "-") or an environment variable, as its help shows it. The
// help's Options and Environment are made from the table, the parser takes
// exactly its options, and the program refuses a bad numeric setting of it
// at its start-up, so the help says what the program reads.
struct HelpEntry {
  // "--preview DIR", "-o FILE", "QUILLET_LOCK_WAIT", "LC_ALL, LC_CTYPE, LANG".
  std::string_view name;
  // Its lines, "\n" between them, shown in the column of the texts; a line
  // that begins with a blank is an example, shown as it stands.
  std::string_view text;
  // The numeric setting the variable holds: its range and default follow
  // the text.
  const NumberSetting* number = nullptr;
  // Another name the parser takes for the option ("--colour").
  std::string_view alias = {};
};

struct ProgramHelp {
  std::string_view name;  // "qlbull"
  // After "usage: ", e.g. "qlbull [--] SETTINGS"; each further form of the
  // command on a line of its own.
  std::string_view usage;
  // What the program does: the paragraphs after the usage.
  std::string_view about;
  // Its options besides --help and --version, and the environment variables
  // it reads.
  std::span<const HelpEntry> table = {};
  // The Files section, after the options; the Environment follows it.
  std::string_view files = {};
  // The rest, after the Environment: the output, the exit statuses.
  std::string_view closing = {};
};

// The whole --help: the usage, what the program does, the options (--help and
// --version last), the files, the environment, the rest and its manual page.
std::string HelpText(const ProgramHelp& help);

// One option of the help's table, as the parser takes it.
struct CommandOption {
  std::string_view name;  // "--png", "-o"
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
// for one. `options` are those of the help's table, each under its name up
// to a blank or "=" (or its alias); std::logic_error when the two differ.
CommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramHelp& help,
                             std::size_t minOperands, std::size_t maxOperands,
                             std::span<const CommandOption> options = {});

// Reports a wrong command line: "NAME: WHY", the usage and a pointer to
// --help on standard error; returns kExitUsage.
int ReportUsageError(const ProgramHelp& help, std::string_view why);

// The numeric settings of the program's table, checked at its start-up
// before any file is touched: the first one that is not a whole number in
// its range is reported as "NAME: QUILLET_LOCK_WAIT=abc is not a whole
// number from 0 to 86400" and gives kExitUsage; nothing when all are good or
// unset.
std::optional<int> RefuseBadNumberSettings(const ProgramHelp& help);

}  // namespace quillet
