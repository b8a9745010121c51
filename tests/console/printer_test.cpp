#include "common/console/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "common/console/terminal/broken_pipe.h"
#include "common/files/dos_error.h"
#include "common/files/work_lock.h"
#include "tests/support/error_of.h"
#include "tests/support/process_group.h"
#include "tests/support/recording_printer.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace quillet {
namespace {

using testing::ErrorOf;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Sets an environment variable (QUILLET_PRINTER unless named) for one test
// and puts the old value back.
class PrinterEnv {
 public:
  explicit PrinterEnv(const std::string& value, std::string name = "QUILLET_PRINTER")
      : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~PrinterEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

using Clock = std::chrono::steady_clock;

class LinePrinterTest : public InTempDir {};

TEST_F(LinePrinterTest, AppendsLinesWithCrLfToANamedFile) {
  const auto path = (dir_.path() / "printer.out").string();
  WriteFileBytes(path, "earlier\r\n");
  PrinterEnv env(path);
  {
    auto printer = OpenLinePrinter();
    printer->PrintLine("Name\xB3Phone");
    printer->Send("\f");
  }
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\nName\xB3Phone\r\n\f");
}

TEST_F(LinePrinterTest, OpensOnlyWhenSomethingIsSent) {
  const auto path = (dir_.path() / "never.out").string();
  PrinterEnv env(path);
  { auto printer = OpenLinePrinter(); }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LinePrinterTest, PipesThroughACommand) {
  const auto path = (dir_.path() / "piped.out").string();
  PrinterEnv env("|cat > '" + path + "'");
  {
    auto printer = OpenLinePrinter();
    printer->PrintLine("one");
    printer->PrintLine("two");
    printer->EndJob();  // waits for the command to finish
    EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
  }
}

// Exit status 0 delivers a job only when the command read all of it.
TEST_F(LinePrinterTest, ACommandThatStopsReadingIsAFaultSayingHowFarItRead) {
  struct Case {
    std::string command;
    std::size_t bytes;
    std::string said;
  } cases[] = {
      {"|exit 0", 3, "The print command stopped reading after 0 of 3 bytes"},
      {"|dd bs=1000 count=1 iflag=fullblock of=/dev/null 2>/dev/null", 96000,
       "The print command stopped reading after 1,000 of 96,000 bytes"},
  };
  for (const Case& c : cases) {
    PrinterEnv env(c.command);
    auto printer = OpenLinePrinter();
    int error = ErrorOf([&] { printer->Send(std::string(c.bytes - 2, 'x') + "\r\n"); });
    if (error == 0) error = ErrorOf([&] { printer->EndJob(); });
    EXPECT_EQ(error, kDeviceFault) << c.command;
    EXPECT_EQ(printer->FaultDetails(), std::vector<std::string>{c.said}) << c.command;
    printer->AbandonJob();
  }
}

TEST_F(LinePrinterTest, ACommandThatQuitsIsADeviceFaultNotACrash) {
  PrinterEnv env("|exit 0");
  auto printer = OpenLinePrinter();
  const std::string block(1 << 16, 'x');
  int error = 0;
  for (int i = 0; i < 50 && error == 0; ++i) error = ErrorOf([&] { printer->Send(block); });
  EXPECT_EQ(error, kDeviceFault);
}

TEST_F(LinePrinterTest, AFailedJobIsAFaultWithTheCommandsWordsAndIsSentWholeAgain) {
  const auto flag = (dir_.path() / "tried").string();
  const auto paper = (dir_.path() / "paper.out").string();
  // The first run reads part of the job, complains and fails; the second prints.
  PrinterEnv env("|if [ -e '" + flag + "' ]; then cat > '" + paper + "'; else touch '" + flag +
                 "'; head -c 3 >/dev/null; printf 'lp: queue "
                 "\\033[2Jdown\\n\\nsecond\\nthird\\nfourth\\n' >&2; exit 1; fi");
  auto printer = OpenLinePrinter();
  EXPECT_FALSE(printer->DeliversOnWrite());
  printer->PrintLine("one");
  printer->PrintLine("two");
  EXPECT_EQ(ErrorOf([&] { printer->EndJob(); }), kDeviceFault);
  // Three lines of its error output, blank lines left out, control bytes blanked.
  EXPECT_EQ(printer->FaultDetails(),
            (std::vector<std::string>{"lp: queue  [2Jdown", "second", "third"}));
  EXPECT_FALSE(std::filesystem::exists(paper));
  printer->EndJob();
  EXPECT_EQ(ReadFileBytes(paper), "one\r\ntwo\r\n");
  // The next job goes to a run of its own.
  printer->PrintLine("three");
  printer->EndJob();
  EXPECT_EQ(ReadFileBytes(paper), "three\r\n");
}

// A name with accents, a box line, a DEL and a no-break blank (255), then a
// form feed and a template's printer code: in UTF-8 the glyphs are converted,
// every byte below 128 is kept.
constexpr char kCp437Job[] = "Zo\x89 Br\x84uer \xB3\xC4\xDA \x7F\xFF\r\n\f\x1B(s3B\r\n";
constexpr char kUtf8Job[] =
    "Zo\xC3\xAB Br\xC3\xA4uer \xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C \x7F\xC2\xA0\r\n\f"
    "\x1B(s3B\r\n";

TEST_F(LinePrinterTest, AUtf8CommandGetsTheGlyphsAFileTheBytes) {
  const auto piped = (dir_.path() / "piped.out").string();
  const auto file = (dir_.path() / "file.out").string();
  PrinterEnv charset("utf-8", "QUILLET_PRINTER_CHARSET");
  for (const auto& [destination, expected] :
       {std::pair<std::string, std::string>{"|cat > '" + piped + "'", kUtf8Job},
        {file, kCp437Job}}) {
    SCOPED_TRACE(destination);
    PrinterEnv env(destination);
    auto printer = OpenLinePrinter();
    printer->Send(kCp437Job);
    printer->EndJob();
  }
  EXPECT_EQ(ReadFileBytes(piped), kUtf8Job);
  EXPECT_EQ(ReadFileBytes(file), kCp437Job);
}

// The first run quits in the middle of the job, often in the middle of a
// character's UTF-8; the job sent again is the whole job converted once.
TEST_F(LinePrinterTest, AUtf8JobSentAgainAfterAFaultIsConvertedWhole) {
  const auto flag = (dir_.path() / "tried").string();
  const auto paper = (dir_.path() / "paper.out").string();
  std::string job, expected;
  for (int i = 0; job.size() < 300000; ++i) {
    job += "Zo\x89 " + std::to_string(i) + " \xC4\xC4\r\n";
    expected += "Zo\xC3\xAB " + std::to_string(i) + " \xE2\x94\x80\xE2\x94\x80\r\n";
  }
  PrinterEnv charset("UTF-8", "QUILLET_PRINTER_CHARSET");
  PrinterEnv env("|if [ -e '" + flag + "' ]; then cat > '" + paper + "'; else touch '" + flag +
                 "'; head -c 70001 >/dev/null; exit 1; fi");
  auto printer = OpenLinePrinter();
  std::string_view rest = job;
  int faults = 0;
  for (;;) {
    const int error = ErrorOf([&] {
      printer->SendRest(rest);
      printer->EndJob();
    });
    if (error == 0) break;
    ASSERT_EQ(error, kDeviceFault);
    ASSERT_LT(++faults, 3);
  }
  EXPECT_EQ(faults, 1);
  EXPECT_EQ(ReadFileBytes(paper), expected);
}

TEST(PrinterCharsetTest, ExactlyCp437OrUtf8InAnyCase) {
  const std::pair<const char*, std::optional<PrinterCharset>> cases[] = {
      {"cp437", PrinterCharset::kCp437},
      {"CP437", PrinterCharset::kCp437},
      {"", PrinterCharset::kCp437},
      {"utf-8", PrinterCharset::kUtf8},
      {"UTF-8", PrinterCharset::kUtf8},
      {"Utf-8", PrinterCharset::kUtf8},
      {"utf8", std::nullopt},
      {"latin1", std::nullopt},
      {" utf-8", std::nullopt},
      {"cp437 ", std::nullopt},
      {"cp850", std::nullopt}};
  for (const auto& [text, charset] : cases) {
    PrinterEnv env(text, "QUILLET_PRINTER_CHARSET");
    EXPECT_EQ(PrinterCharsetSetting(), charset) << '"' << text << '"';
  }
}

TEST_F(LinePrinterTest, HowAFailedCommandEndedIsSaid) {
  struct Case {
    std::string command;
    std::string said;
  } cases[] = {
      {"|cat >/dev/null; exit 3", "The print command ended with exit status 3"},
      {"|cat >/dev/null; kill -9 $$", "The print command was ended by signal 9"},
      {"|no-such-print-command", "no-such-print-command: not found"},
  };
  for (const Case& c : cases) {
    PrinterEnv env(c.command);
    auto printer = OpenLinePrinter();
    // A command that never reads may be gone before the line is sent.
    int error = ErrorOf([&] { printer->PrintLine("x"); });
    if (error == 0) error = ErrorOf([&] { printer->EndJob(); });
    EXPECT_EQ(error, kDeviceFault) << c.command;
    const auto details = printer->FaultDetails();
    ASSERT_FALSE(details.empty()) << c.command;
    EXPECT_NE(details[0].find(c.said), std::string::npos) << details[0];
    printer->AbandonJob();
  }
}

// A copy of this program started with this variable set prints one job
// through the printer it names as QLET does: SIGPIPE ignored and the working
// directory held (its stop signals held back), then ends.
constexpr const char* kLockedPrintVariable = "QUILLET_TEST_PRINT_UNDER_LOCK";

[[maybe_unused]] const bool kLockedPrintChild = [] {
  const char* printer = std::getenv(kLockedPrintVariable);
  if (printer == nullptr) return false;
  ::setenv("QUILLET_PRINTER", printer, 1);
  IgnoreBrokenPipe();
  try {
    ChangingLock lock(testing::ContextHere());
    auto job = OpenLinePrinter();
    job->PrintLine("x");
    job->EndJob();
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(0);
}();

// The print command begins as a fresh program: nothing blocked at its exec,
// SIGPIPE at its default, no stop signal ignored; so a spooler can be stopped
// and ends on a broken pipe as it expects. The shell clears its own mask on
// start (dash does), so the mask is read from the trace of the exec.
TEST_F(LinePrinterTest, ACommandInheritsNoHeldBackOrIgnoredSignal) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const std::string report = (dir_.path() / "signals").string();
  const std::string trace = (dir_.path() / "trace").string();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = std::string(kLockedPrintVariable) +
                              "=\"|cat >/dev/null; grep -E '^Sig(Blk|Ign):' /proc/self/status >'" +
                              report + "'\" strace -f -qq -o '" + trace +
                              "' -e trace=execve,rt_sigprocmask '" + self + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // The last mask set in the process that became the shell, before its exec.
  std::istringstream calls(ReadFileBytes(trace));
  std::map<std::string, std::string> lastMask;
  std::string maskAtExec;
  for (std::string line; std::getline(calls, line);) {
    const std::string pid = line.substr(0, line.find(' '));
    const std::string call =
        line.substr(std::min(line.find_first_not_of(' ', pid.size()), line.size()));
    if (call.starts_with("rt_sigprocmask(SIG_SETMASK, "))
      lastMask[pid] = call.substr(28, call.find(']') - 27);
    if (call.starts_with("execve(\"/bin/sh\"")) maskAtExec = lastMask[pid];
  }
  EXPECT_EQ(maskAtExec, "[]") << ReadFileBytes(trace);

  // Each line of the command's own report is a mask in hex, bit n-1 for signal n.
  std::istringstream lines(ReadFileBytes(report));
  std::map<std::string, unsigned long long> masks;
  for (std::string name, hex; lines >> name >> hex;) masks[name] = std::stoull(hex, nullptr, 16);
  ASSERT_EQ(masks.size(), 2u) << ReadFileBytes(report);
  EXPECT_EQ(masks["SigBlk:"], 0u);
  for (int sig : {SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    EXPECT_EQ(masks["SigIgn:"] & (1ull << (sig - 1)), 0u) << "signal " << sig << " ignored";
}

TEST_F(LinePrinterTest, ACommandThatNeverEndsIsEndedAfterTheBound) {
  PrinterEnv wait("1", "QUILLET_PRINTER_WAIT");
  const auto pidFile = (dir_.path() / "pid").string();
  PrinterEnv env("|echo $$ > '" + pidFile + "'; exec sleep 1000");
  auto printer = OpenLinePrinter();
  printer->PrintLine("x");
  const auto start = Clock::now();
  EXPECT_EQ(ErrorOf([&] { printer->EndJob(); }), kDeviceFault);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(printer->FaultDetails(),
            (std::vector<std::string>{"The print command did not finish in 1 s and was ended"}));
  EXPECT_NE(::kill(std::stoi(ReadFileBytes(pidFile)), 0), 0);

  printer->AbandonJob();
}

// A job still open when the session ends is unfinished: its command goes at
// once, TERM to its whole process group, KILL 2 s later to what ignores TERM,
// and the printer says so for the program to show under its name.
TEST_F(LinePrinterTest, AJobOpenAtTheEndOfTheSessionTakesItsCommandWithIt) {
  const auto pidFile = (dir_.path() / "pid").string();
  struct Case {
    std::string command;
    std::chrono::milliseconds atLeast, below;
  } cases[] = {
      {"|echo $$ > '" + pidFile + "'; exec sleep 1000", std::chrono::milliseconds(0),
       std::chrono::milliseconds(1500)},
      {"|trap '' TERM; echo $$ > '" + pidFile + "'; sleep 1000 & sleep 1000",
       std::chrono::milliseconds(1900), std::chrono::milliseconds(4000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove(pidFile);
    PrinterEnv env(c.command);
    auto printer = OpenLinePrinter();
    printer->PrintLine("y");
    ASSERT_TRUE(testing::WaitUntil([&] { return !ReadFileBytes(pidFile).empty(); }))
        << "the print command did not start";
    const pid_t group = std::stoi(ReadFileBytes(pidFile));
    ::testing::internal::CaptureStderr();
    const auto end = Clock::now();
    const std::string said = printer->EndSession();
    EXPECT_GE(Clock::now() - end, c.atLeast);
    EXPECT_LT(Clock::now() - end, c.below);
    EXPECT_EQ(said, "the print command of an unfinished job was ended");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::LiveMembers(group), 0) << "a process of the job is left";
  }
}

TEST_F(LinePrinterTest, AStalledDeviceIsAFaultAndTheRetrySendsOnlyTheRest) {
  const auto fifo = dir_.path() / "lp.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Nobody reads while a send waits: each stall is the whole bound.
  auto printer = OpenDevicePrinter(fifo.string(), std::chrono::milliseconds(100));
  std::string job;
  for (int i = 0; job.size() < 150000; ++i) job += "line " + std::to_string(i) + " of the job\r\n";
  std::string_view rest = job;
  const auto start = Clock::now();
  EXPECT_EQ(ErrorOf([&] { printer->SendRest(rest); }), kDeviceFault);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  ASSERT_FALSE(rest.empty());
  ASSERT_LT(rest.size(), job.size());
  // The printer takes what it had, then the retry goes on mid-line.
  std::string paper;
  char buffer[65536];
  auto drain = [&] {
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
      paper.append(buffer, static_cast<std::size_t>(got));
  };
  while (!rest.empty()) {
    drain();
    const std::size_t before = rest.size();
    const int error = ErrorOf([&] { printer->SendRest(rest); });
    if (error != 0) {
      ASSERT_EQ(error, kDeviceFault);
      ASSERT_LT(rest.size(), before) << "a retry that took nothing";
    }
  }
  drain();
  ::close(reader);
  EXPECT_EQ(paper, job);
}

TEST_F(LinePrinterTest, AFifoNobodyReadsIsDeviceUnavailableAtOnce) {
  const auto fifo = dir_.path() / "lp.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PrinterEnv env(fifo.string());
  auto printer = OpenLinePrinter();
  const auto start = Clock::now();
  EXPECT_EQ(ErrorOf([&] { printer->PrintLine("x"); }), kDeviceUnavailable);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(LinePrinterTest, UnopenableDestinationIsDeviceUnavailable) {
  PrinterEnv env((dir_.path() / "no-such-dir" / "lp").string());
  auto printer = OpenLinePrinter();
  EXPECT_EQ(ErrorOf([&] { printer->PrintLine("x"); }), kDeviceUnavailable);
}

TEST_F(LinePrinterTest, FullDeviceIsOutOfPaper) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PrinterEnv env("/dev/full");
  auto printer = OpenLinePrinter();
  EXPECT_EQ(ErrorOf([&] { printer->PrintLine("x"); }), kOutOfPaper);
}

TEST(RecordingPrinterTest, KeepsOutputAndSplitsLines) {
  RecordingPrinter printer;
  printer.PrintLine("first");
  printer.PrintLine("");
  printer.Send("\fpartial");
  EXPECT_EQ(printer.Output(), "first\r\n\r\n\fpartial");
  EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"first", "", "\fpartial"}));
  EXPECT_EQ(printer.Sends(), 3);
}

TEST(PrinterWaitBoundTest, WholeSecondsAboveZeroOrSixty) {
  const std::pair<const char*, long long> cases[] = {{"5", 5},   {"1", 1},   {"0", 60},
                                                     {"-3", 60}, {"2s", 60}, {"", 60}};
  for (const auto& [text, seconds] : cases) {
    PrinterEnv env(text, "QUILLET_PRINTER_WAIT");
    EXPECT_EQ(PrinterWaitBound(), std::chrono::seconds(seconds)) << '"' << text << '"';
  }
}

TEST(RecordingPrinterTest, FailsTheChosenSendsAndRecordsNothingForThem) {
  RecordingPrinter printer;
  printer.FailSends(2, kOutOfPaper, 2);
  printer.PrintLine("a");
  EXPECT_EQ(ErrorOf([&] { printer.PrintLine("b"); }), kOutOfPaper);
  EXPECT_EQ(ErrorOf([&] { printer.PrintLine("b"); }), kOutOfPaper);
  printer.PrintLine("b");
  EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(printer.Sends(), 4);
}

}  // namespace
}  // namespace quillet
