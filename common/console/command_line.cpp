#include "common/console/command_line.h"

#include <cstdio>

#include "common/console/version.h"

namespace quillet {

namespace {

void Write(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// Help and version end the program at once, with 1 when they could not be
// written.
int Finished() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

int ShowHelp(const ProgramHelp& help) {
  switch (help.layout) {
    case HelpLayout::kProgram:
      Write(stdout, "usage: ");
      Write(stdout, help.usage);
      Write(stdout, "\n");
      Write(stdout, help.text);
      Write(stdout,
            "\nOptions:\n  --help     show this help and exit\n"
            "  --version  show the version and exit\n\nSee ");
      Write(stdout, help.name);
      Write(stdout, "(1).\n");
      break;
    case HelpLayout::kUsageBlock:
      Write(stdout, help.usage);
      Write(stdout, "\n");
      Write(stdout, help.text);
      break;
    case HelpLayout::kHelpAlone: Write(stdout, help.text); break;
  }
  return Finished();
}

int ShowVersion(const ProgramHelp& help) {
  Write(stdout, help.name);
  Write(stdout, " ");
  Write(stdout, kVersion);
  Write(stdout, "\n");
  return Finished();
}

int UnknownOption(const ProgramHelp& help, std::string_view arg) {
  const std::string shown =
      help.layout == HelpLayout::kProgram ? "'" + std::string(arg) + "'" : std::string(arg);
  return ReportUsageError(help, "unknown option " + shown);
}

// The option of the table that `arg` is, if any.
const CommandOption* OptionOf(std::span<const CommandOption> options, std::string_view arg) {
  for (const CommandOption& option : options)
    if (option.refusal.empty() ? arg == option.name : arg.starts_with(option.name)) return &option;
  return nullptr;
}

}  // namespace

int ReportUsageError(const ProgramHelp& help, std::string_view why) {
  std::fflush(stdout);
  if (help.layout == HelpLayout::kHelpAlone) {
    Write(stderr, help.text);
    return kExitUsage;
  }
  Write(stderr, help.name);
  Write(stderr, ": ");
  Write(stderr, why);
  Write(stderr, "\n");
  if (help.layout == HelpLayout::kUsageBlock) {
    Write(stderr, help.usage);
    return kExitUsage;
  }
  Write(stderr, "usage: ");
  Write(stderr, help.usage);
  Write(stderr, "\nTry '");
  Write(stderr, help.name);
  Write(stderr, " --help' for more information.\n");
  return kExitUsage;
}

CommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramHelp& help,
                             std::size_t minOperands, std::size_t maxOperands,
                             std::span<const CommandOption> options) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help") {
      line.exitStatus = ShowHelp(help);
      return line;
    }
    if (arg == "--version") {
      line.exitStatus = ShowVersion(help);
      return line;
    }
    const CommandOption* option = OptionOf(options, arg);
    if (option == nullptr) {
      line.exitStatus = UnknownOption(help, arg);
      return line;
    }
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
  if (line.operands.size() > maxOperands) {
    line.exitStatus =
        ReportUsageError(help, maxOperands == 0 ? "takes no arguments" : "too many arguments");
  } else if (line.operands.size() < minOperands) {
    line.exitStatus = ReportUsageError(help, "missing argument");
  }
  return line;
}

std::optional<int> RefuseBadNumberSettings(std::string_view program,
                                           std::span<const NumberSetting> settings) {
  for (const NumberSetting& setting : settings) {
    const NumberReading reading = ReadEnvironmentNumber(setting);
    if (reading.refusal.empty()) continue;
    std::fflush(stdout);
    Write(stderr, program);
    Write(stderr, ": ");
    Write(stderr, reading.refusal);
    Write(stderr, "\n");
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace quillet
