// A program's help made from its table of what it reads, and the parser
// held to that table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/console/command_line.h"

namespace quillet {
namespace {

// Runs one sample table through both HelpText and ParseCommandLine. Entries named with dashes
// become the Options section and the others the Environment section, each in table order, and the
// same entries decide which options the parser must be given. A disagreement between table and
// parser is thrown as std::logic_error, so a change to the sample table touches both tests.
constexpr NumberSetting kShortWait = {"SHORT_WAIT", 0, 9, 5};
// The numbers are least, greatest and default: 1, 86400, 60 is printed as "(1 to 86400, default
// 60)".
constexpr NumberSetting kLongWait = {"LONG_WAIT", 1, 86400, 60};

// Descriptions start at column 23, so a longer name takes its own line. A description line that
// begins with spaces, like "    A=1", keeps its own indent. The alias "--color" is not printed.
constexpr HelpEntry kSampleReads[] = {
    {"--to DIR", "where it goes"},
    {"A_VARIABLE_OF_MANY_LETTERS", "stands on a line of its own,\nwith its example:\n    A=1"},
    {"SHORT_WAIT", "seconds to wait", &kShortWait},
    {"LONG_WAIT", "seconds a printer may take without progress\nbefore it is a fault", &kLongWait},
    {"--colour=WHEN", "colours", nullptr, "--color"},
};

constexpr ProgramHelp kSampleHelp = {"tool",
                                     "tool [--to DIR] FILE\ntool --other",
                                     "What it does.\n",
                                     kSampleReads,
                                     "Files:\n  FILE  read\n",
                                     "Exit status:\n  0   done\n"};

TEST(HelpTable, TheHelpIsMadeFromTheTable) {
  // --help, --version and the closing "See tool(1)." come from no entry; HelpText adds them.
  EXPECT_EQ(HelpText(kSampleHelp),
            "usage: tool [--to DIR] FILE\n"
            "       tool --other\n"
            "\n"
            "What it does.\n"
            "\n"
            "Options:\n"
            "  --to DIR             where it goes\n"
            "  --colour=WHEN        colours\n"
            "  --help               show this help and exit\n"
            "  --version            show the version and exit\n"
            "\n"
            "Files:\n"
            "  FILE  read\n"
            "\n"
            "Environment:\n"
            "  A_VARIABLE_OF_MANY_LETTERS\n"
            "                       stands on a line of its own,\n"
            "                       with its example:\n"
            "    A=1\n"
            "  SHORT_WAIT           seconds to wait (0 to 9, default 5)\n"
            "  LONG_WAIT            seconds a printer may take without progress\n"
            "                       before it is a fault (1 to 86400, default 60)\n"
            "\n"
            "Exit status:\n"
            "  0   done\n"
            "\n"
            "See tool(1).\n");
}

TEST(HelpTable, TheParserTakesExactlyTheOptionsOfTheTable) {
  // The line uses no option, so a throw below comes from comparing the options with the table, not
  // from parsing.
  const char* argv[] = {"tool", "f"};
  auto take = [](std::string_view) { return true; };
  const CommandOption all[] = {
      {"--to", take, "--to needs a directory"}, {"--colour", take, "no"}, {"--color", take, "no"}};
  EXPECT_NO_THROW(ParseCommandLine(2, argv, kSampleHelp, 1, 1, all));
  // An alias counts as an option of its own: leaving out "--color" is a mismatch although the help
  // never shows it.
  const CommandOption noAlias[] = {{"--to", take, "no"}, {"--colour", take, "no"}};
  EXPECT_THROW(ParseCommandLine(2, argv, kSampleHelp, 1, 1, noAlias), std::logic_error);
  // The other direction: "--secret" is handled but stands in no entry.
  const CommandOption unshown[] = {
      {"--to", take, "no"}, {"--colour", take, "no"}, {"--color", take, "no"}, {"--secret", take}};
  EXPECT_THROW(ParseCommandLine(2, argv, kSampleHelp, 1, 1, unshown), std::logic_error);

  // The entry says OTHER_WAIT but its setting is named SHORT_WAIT, and the two must match. The
  // array is static so that the constexpr help can refer to its address.
  static constexpr HelpEntry kMisnamed[] = {{"OTHER_WAIT", "seconds", &kShortWait}};
  constexpr ProgramHelp kMisnamedHelp = {"tool", "tool", "What it does.\n", kMisnamed};
  EXPECT_THROW(ParseCommandLine(1, argv, kMisnamedHelp, 0, 0), std::logic_error);
}

}  // namespace
}  // namespace quillet
