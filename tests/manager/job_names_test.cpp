// A print command is told what each job is: QUILLET_JOB and, for forms of
// one length, QUILLET_JOB_LINES, seen in the environment of a real command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>

#include "manager/screens.h"
#include "manager/user_record.h"
#include "tests/manager/print_fixture.h"
#include "tests/support/run_context.h"

namespace quillet::testing {
namespace {

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back("line " + std::to_string(k));
  return lines;
}

class JobNamesTest : public PrintTest {
 protected:
  JobNamesTest() {
    // Whatever qlet was started with, each job says its own.
    ::setenv("QUILLET_JOB", "stale", 1);
    ::setenv("QUILLET_JOB_LINES", "99", 1);
    commandManager.settings = manager.settings;
    WriteBatchFile(kPrintQueue.text(), {Person("1", "Ann Lee", "Annie")});
    WriteBatchFile(kPhoneBook.text(), {Person("1", "Ann Lee", "Annie")});
    // Longer than a form's fill: the job's form length is the template's.
    WriteFileBytes("qltext.dat", JoinLines(Numbered(70)));
    WriteFileBytes("qlcard.dat", JoinLines(Numbered(20)));
  }
  ~JobNamesTest() override {
    ::unsetenv("QUILLET_JOB");
    ::unsetenv("QUILLET_JOB_LINES");
  }

  std::unique_ptr<Printer> command = OpenCommandPrinter(
      R"(printf '%s %s\n' "${QUILLET_JOB-unset}" "${QUILLET_JOB_LINES-unset}" >>jobs.txt; )"
      "cat >/dev/null",
      std::chrono::seconds(20));
  Manager commandManager{console, *command, clock, ContextHere()};
};

TEST_F(JobNamesTest, EveryKindOfJobNamesItselfToTheCommand) {
  Script({Keys("P"), Keys("L"), Keys("1\r"), Keys(" "), Keys("N")});
  FormPrinting(commandManager);
  Script({Keys("P"), Keys("C"), Keys("1\r"), Keys("Y"), Keys("D"), Keys("\r"), Keys("N")});
  FormPrinting(commandManager);
  Script({Keys("P"), Keys("T"), Keys("D"), Keys("\r"), Keys("N")});
  FormPrinting(commandManager);
  Script({Keys("1"), Keys("N")});
  PhoneListPrint(commandManager);
  commandManager.currentUser = SampleUser("Ann Lee", "annie");
  commandManager.currentUserNumber = 1;
  console.Type("\r");
  PrintUserRecord(commandManager);

  EXPECT_EQ(ReadFileBytes("jobs.txt"),
            "label-test 6\n"
            "labels 6\n"
            "card-test 24\n"
            "cards 24\n"
            "card-backs 23\n"  // 3 + 20 template lines: no fill
            "letters 73\n"     // 3 + 70
            "phone-list unset\n"
            "user-record unset\n");
}

}  // namespace
}  // namespace quillet::testing
