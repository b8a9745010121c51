/*
 * Turns a program's help table and its list of parsed options into help text, a strict
 * command-line parse and a start-up check of settings. ParseCommandLine first has CheckTable
 * compare the two lists, then walks the arguments from left to right, handing values to the
 * options' callbacks and gathering operands. Once exitStatus is set, the output or the error
 * message has already been written and the caller only has to end with that status.
 * RefuseBadNumberSettings goes through the same table for numeric environment settings, which the
 * parse itself does not look at.
 */
#include "common/console/command_line.h"

#include <cstdio>
#include <stdexcept>

#include "common/console/version.h"

namespace quillet {

namespace {

// The column of the texts in Options and Environment; a longer name stands
// on a line of its own.
constexpr std::size_t kTextColumn = 23;
constexpr std::size_t kHelpWidth = 80;

constexpr HelpEntry kBuiltInOptions[] = {{"--help", "show this help and exit"},
                                         {"--version", "show the version and exit"}};

void Write(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

bool IsOption(const HelpEntry& entry) { return entry.name.starts_with('-'); }

// The option's name on the command line: "--preview DIR" is --preview.
std::string_view OptionName(const HelpEntry& entry) {
  // With neither a blank nor "=" in the name, find_first_of gives npos and substr keeps the whole
  // name.
  return entry.name.substr(0, entry.name.find_first_of(" ="));
}

// The usage lines, each further form under the first.
std::string Usage(const ProgramHelp& help) {
  std::string out = "usage: ";
  // The seven blanks match the width of "usage: ", so the further forms line up with the first.
  for (const char c : help.usage) out += c == '\n' ? std::string("\n       ") : std::string(1, c);
  return out + "\n";
}

// "(0 to 86400, default 600)".
std::string RangeNote(const NumberSetting& setting) {
  return "(" + std::to_string(setting.lowest) + " to " + std::to_string(setting.highest) +
         ", default " + std::to_string(setting.fallback) + ")";
}

std::string EntryLines(const HelpEntry& entry) {
  const std::string indent(kTextColumn, ' ');
  std::string out = "  " + std::string(entry.name);
  // With the two leading blanks, a name of up to 20 characters is padded and keeps at least one
  // blank before its text; one of 21 makes 23 and moves the text to the next line.
  if (out.size() < kTextColumn)
    out.resize(kTextColumn, ' ');
  else
    out += "\n" + indent;
  std::string_view text = entry.text;
  std::size_t lastLine = 0;
  for (bool first = true; !text.empty(); first = false) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // An example line brings its own leading blanks, so it gets no indent; the first line already
    // stands at the text column.
    if (!first) out += line.starts_with(' ') ? "\n" : "\n" + indent;
    lastLine = line.size();
    out += line;
    // The last line has no "\n" after it, so end + 1 would pass the end of the text, which
    // remove_prefix does not allow.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  if (entry.number != nullptr) {
    const std::string note = RangeNote(*entry.number);
    // The note and the blank before it must fit in 80 columns: "(0 to 86400, default 600)" has 25
    // characters, so it joins a last line of up to 31 (23 + 31 + 1 + 25 = 80) and otherwise gets
    // its own line.
    if (kTextColumn + lastLine + 1 + note.size() <= kHelpWidth)
      out += " " + note;
    else
      out += "\n" + indent + note;
  }
  return out + "\n";
}

// Help and version end the program at once, with 1 when they could not be
// written.
int Finished() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

int ShowVersion(const ProgramHelp& help) {
  Write(stdout, help.name);
  Write(stdout, " ");
  Write(stdout, kVersion);
  Write(stdout, "\n");
  return Finished();
}

// The option of the table that `arg` is, if any.
const CommandOption* OptionOf(std::span<const CommandOption> options, std::string_view arg) {
  // A flag must match exactly, an option with a value by prefix. The first match wins, so where
  // one such name begins another, the longer one has to come first in the list.
  for (const CommandOption& option : options)
    if (option.refusal.empty() ? arg == option.name : arg.starts_with(option.name)) return &option;
  return nullptr;
}

bool InTable(const ProgramHelp& help, std::string_view name) {
  for (const HelpEntry& entry : help.table)
    if (IsOption(entry) && (OptionName(entry) == name || entry.alias == name)) return true;
  return false;
}

bool Parsed(std::span<const CommandOption> options, std::string_view name) {
  for (const CommandOption& option : options)
    if (option.name == name) return true;
  return false;
}

// A parser that takes an option the help does not show, or the other way
// round, or a numeric setting under another name, is a program whose help
// lies: it stops at its first run.
void CheckTable(const ProgramHelp& help, std::span<const CommandOption> options) {
  // Every parsed name, aliases included, must be found in the help; the loop after this one checks
  // the other direction.
  for (const CommandOption& option : options)
    if (!InTable(help, option.name))
      throw std::logic_error(std::string(help.name) + ": " + std::string(option.name) +
                             " is not in the help's table");
  for (const HelpEntry& entry : help.table) {
    if (entry.number != nullptr && entry.name != entry.number->name)
      throw std::logic_error(std::string(help.name) + ": " + std::string(entry.name) +
                             " is shown for the setting " + entry.number->name);
    // Environment variables have no parser entry, so only the setting's name is checked for them.
    if (!IsOption(entry)) continue;
    if (!Parsed(options, OptionName(entry)) ||
        (!entry.alias.empty() && !Parsed(options, entry.alias)))
      throw std::logic_error(std::string(help.name) + ": " + std::string(entry.name) +
                             " of the help's table is not parsed");
  }
}

}  // namespace

std::string HelpText(const ProgramHelp& help) {
  std::string out = Usage(help) + "\n" + std::string(help.about) + "\nOptions:\n";
  for (const HelpEntry& entry : help.table)
    if (IsOption(entry)) out += EntryLines(entry);
  for (const HelpEntry& entry : kBuiltInOptions) out += EntryLines(entry);
  if (!help.files.empty()) out += "\n" + std::string(help.files);
  // Gathered before it is added, so that a program without environment entries gets no empty
  // heading.
  std::string environment;
  for (const HelpEntry& entry : help.table)
    if (!IsOption(entry)) environment += EntryLines(entry);
  if (!environment.empty()) out += "\nEnvironment:\n" + environment;
  if (!help.closing.empty()) out += "\n" + std::string(help.closing);
  return out + "\nSee " + std::string(help.name) + "(1).\n";
}

int ReportUsageError(const ProgramHelp& help, std::string_view why) {
  // Flushing first keeps earlier standard output ahead of the message when both streams go to the
  // same place.
  std::fflush(stdout);
  Write(stderr, help.name);
  Write(stderr, ": ");
  Write(stderr, why);
  Write(stderr, "\n");
  Write(stderr, Usage(help));
  Write(stderr, "Try '");
  Write(stderr, help.name);
  Write(stderr, " --help' for more information.\n");
  return kExitUsage;
}

CommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramHelp& help,
                             std::size_t minOperands, std::size_t maxOperands,
                             std::span<const CommandOption> options) {
  // Runs before any argument is looked at, so a mismatch throws on every run, even a plain --help.
  CheckTable(help, options);
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The size test makes an empty argument and a lone "-" operands, and also guards the read of
    // arg[0].
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Answered in its turn: options before it have already been taken, and a wrong one before it
    // has already ended the parse.
    if (arg == "--help") {
      Write(stdout, HelpText(help));
      line.exitStatus = Finished();
      return line;
    }
    if (arg == "--version") {
      line.exitStatus = ShowVersion(help);
      return line;
    }
    const CommandOption* option = OptionOf(options, arg);
    if (option == nullptr) {
      line.exitStatus = ReportUsageError(help, "unknown option '" + std::string(arg) + "'");
      return line;
    }
    // Stays unset when an option lacks its value, which is not the same as an empty one:
    // "--title=" passes an empty text to take, while "--titles" matches by prefix but sets nothing
    // and is refused. A separate value is consumed whatever it looks like, so "--title --help"
    // takes "--help" as the text.
    std::optional<std::string_view> value;
    if (option->refusal.empty())
      value = std::string_view();
    else if (arg.size() > option->name.size() && arg[option->name.size()] == '=')
      value = arg.substr(option->name.size() + 1);
    else if (arg == option->name && i + 1 < argc)
      value = argv[++i];
    if (!value || !option->take(*value)) {
      line.exitStatus = ReportUsageError(help, option->refusal);
      return line;
    }
  }
  // Operands are counted only after the whole line is parsed, so a wrong option is reported ahead
  // of a wrong number of operands.
  if (line.operands.size() > maxOperands) {
    line.exitStatus =
        ReportUsageError(help, maxOperands == 0 ? "takes no arguments" : "too many arguments");
  } else if (line.operands.size() < minOperands) {
    line.exitStatus = ReportUsageError(help, "missing argument");
  }
  return line;
}

std::optional<int> RefuseBadNumberSettings(const ProgramHelp& help) {
  for (const HelpEntry& entry : help.table) {
    if (entry.number == nullptr) continue;
    const NumberReading reading = ReadEnvironmentNumber(*entry.number);
    // An empty refusal means the setting can be used; the first one that is not empty ends the
    // check, and later settings go unreported.
    if (reading.refusal.empty()) continue;
    std::fflush(stdout);
    Write(stderr, help.name);
    Write(stderr, ": ");
    Write(stderr, reading.refusal);
    Write(stderr, "\n");
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace quillet
