// Every program's command line: --help and --version answered before any
// file or the terminal is touched, usage errors refused with status 64, and
// the terminal programs refusing to start without a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/console/version.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::InTempDir;

using Outcome = testing::CommandOutcome;

// Runs a program of ours with `args` (shell words), no terminal on either side,
// with `env` (NAME=VALUE words) added to its environment.
Outcome RunProgram(const std::string& program, const std::string& args,
                   const std::string& env = "") {
  return testing::RunCaptured("env " + env + " " + testing::ProgramPath(program) + " " + args);
}

bool DirectoryEmpty() { return std::filesystem::is_empty(std::filesystem::current_path()); }

class ProgramCommandLine : public InTempDir {};

constexpr const char* kPrograms[] = {"qlet",   "qlbull",   "qletinit",
                                     "qlview", "qlexport", "qlsample"};

TEST_F(ProgramCommandLine, HelpAndVersionGoToStandardOutputAndTouchNothing) {
  for (std::string program : kPrograms) {
    Outcome help = RunProgram(program, "--help");
    EXPECT_EQ(help.status, 0) << program;
    EXPECT_EQ(help.err, "") << program;
    EXPECT_TRUE(help.out.starts_with("usage: " + program)) << help.out;
    EXPECT_NE(help.out.find("Exit status:\n  0   "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  64  usage\n"), std::string::npos) << help.out;

    Outcome version = RunProgram(program, "--version");
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_EQ(version.out, program + " " + std::string(kVersion) + "\n");
    EXPECT_EQ(version.err, "") << program;
    EXPECT_TRUE(DirectoryEmpty()) << program;
  }
}

TEST_F(ProgramCommandLine, UsageErrorsEndWithStatus64AndTouchNothing) {
  struct Case {
    std::string program, args, why;
  } cases[] = {
      {"qlet", "-x", "unknown option '-x'"},
      {"qlet", "--helpme", "unknown option '--helpme'"},
      {"qlet", "foo", "takes no arguments"},
      {"qletinit", "--bogus", "unknown option '--bogus'"},
      {"qletinit", "-- foo", "takes no arguments"},
      {"qlbull", "", "missing argument"},
      {"qlbull", "--", "missing argument"},
      {"qlbull", "-v nightly.cfg", "unknown option '-v'"},
      {"qlsample", "", "missing argument"},
      {"qlsample", "d 10 extra", "too many arguments"},
      {"qlsample", "d 40000", "USERS must be a whole number from 1 to 32767, not 40000"},
      {"qlsample", "d 0", "USERS must be a whole number from 1 to 32767, not 0"},
  };
  for (const Case& c : cases) {
    Outcome o = RunProgram(c.program, c.args);
    EXPECT_EQ(o.status, 64) << c.program << " " << c.args;
    EXPECT_EQ(o.out, "") << c.program << " " << c.args;
    const std::string usage = "usage: " + c.program;
    EXPECT_TRUE(o.err.starts_with(c.program + ": " + c.why + "\n" + usage))
        << c.program << " " << c.args << ": " << o.err;
    EXPECT_TRUE(o.err.ends_with("\nTry '" + c.program + " --help' for more information.\n"))
        << o.err;
    EXPECT_TRUE(DirectoryEmpty()) << c.program << " " << c.args;
  }
}

TEST_F(ProgramCommandLine, TheTerminalProgramsRefuseToStartWithoutATerminal) {
  // A terminal named and a UTF-8 locale, so the refusal is the one for the
  // missing terminal alone.
  for (std::string program : {"qlet", "qletinit"}) {
    Outcome o = RunProgram(program, "", "TERM=xterm LC_ALL=C.UTF-8");
    EXPECT_EQ(o.status, 1) << program;
    EXPECT_EQ(o.err, program + ": standard input is not a terminal\n");
    EXPECT_EQ(o.out, "") << program;
    EXPECT_TRUE(DirectoryEmpty()) << program;
  }
}

}  // namespace
}  // namespace quillet
