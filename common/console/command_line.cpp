#include "common/console/command_line.h"

#include <cstdio>
#include <limits>

#include "common/console/version.h"

namespace quillet {

namespace {

void Write(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

int UsageError(const ProgramHelp& help, std::string_view why) {
  std::fflush(stdout);
  Write(stderr, help.name);
  Write(stderr, ": ");
  Write(stderr, why);
  Write(stderr, "\nusage: ");
  Write(stderr, help.usage);
  Write(stderr, "\nTry '");
  Write(stderr, help.name);
  Write(stderr, " --help' for more information.\n");
  return kExitUsage;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramHelp& help,
                             std::size_t minOperands, std::size_t maxOperands) {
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
    } else if (arg == "--help") {
      Write(stdout, "usage: ");
      Write(stdout, help.usage);
      Write(stdout, "\n");
      Write(stdout, help.text);
      Write(stdout,
            "\nOptions:\n  --help     show this help and exit\n"
            "  --version  show the version and exit\n\nSee ");
      Write(stdout, help.name);
      Write(stdout, "(1).\n");
      line.exitStatus = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
      return line;
    } else if (arg == "--version") {
      Write(stdout, help.name);
      Write(stdout, " ");
      Write(stdout, kVersion);
      Write(stdout, "\n");
      line.exitStatus = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
      return line;
    } else {
      line.exitStatus = UsageError(help, "unknown option '" + std::string(arg) + "'");
      return line;
    }
  }
  if (line.operands.size() > maxOperands) {
    line.exitStatus =
        UsageError(help, maxOperands == 0 ? "takes no arguments" : "too many arguments");
  } else if (line.operands.size() < minOperands) {
    line.exitStatus = UsageError(help, "missing argument");
  }
  return line;
}

}  // namespace quillet
