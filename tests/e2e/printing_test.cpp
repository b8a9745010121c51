// The real manager printing labels to printers that fail: print commands
// that exit non-zero, cannot be found or never read, a FIFO nobody reads, a
// printer too slow to keep up, a missing card template. Each checks the print
// queue byte for byte (nothing marked that was not delivered, nothing
// purged), the screen the sysop sees, and that QLET ends within its bounds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "common/formats/settings.h"
#include "tests/e2e/fixture.h"
#include "tests/support/process_group.h"
#include "tests/support/wait_until.h"

namespace quillet::e2e {
namespace {

constexpr int kMarkOffset = 201;

std::string QueueBytes(int records) {
  std::string bytes;
  for (int r = 1; r <= records; ++r) {
    BatchRecord b;
    b.Name.Assign("Person " + std::to_string(r) + " Smith");
    b.Address.Assign(std::to_string(r) + " Elm Street");
    b.City.Assign("Dayton");
    b.State.Assign("OH");
    b.Zip.Assign("45402");
    b.UserNumber.Assign(std::to_string(r));
    b.Mark.Assign("P");
    Bytes e = b.Encode();
    bytes.append(e.begin(), e.end());
  }
  return bytes;
}

std::string MarkedUpTo(std::string queue, int records) {
  for (int r = 0; r < records; ++r)
    queue[static_cast<std::size_t>(r) * BatchRecord::kSize + kMarkOffset] = 'D';
  return queue;
}

int MarkedCount(const std::string& queue) {
  int marked = 0;
  for (std::size_t at = kMarkOffset; at < queue.size(); at += BatchRecord::kSize)
    marked += queue[at] == 'D';
  return marked;
}

std::size_t LineCount(const std::string& paper) {
  std::size_t lines = 0;
  for (std::size_t at = paper.find("\r\n"); at != std::string::npos;
       at = paper.find("\r\n", at + 2))
    ++lines;
  return lines;
}

class PrintingTest : public E2eBoardTest {
 protected:
  PrintingTest() {
    ManagerSettings settings;
    settings.SysopFirstName = "Pat";
    settings.BbsName = "Quill Board";
    settings.DataDirectory = "C:\\VBBS\\DATA";
    WriteFileBytes(work_ / "QLSET.CFG", EncodeManagerSettings(settings));
    WriteFileBytes(data_ / "USERFILE.DAT", "");
    WriteFileBytes(work_ / "control.dat", std::string(16, '\0'));
    SetQueue(3);
  }

  void SetQueue(int records) {
    queue_ = QueueBytes(records);
    WriteFileBytes(work_ / kPrintQueue.text(), queue_);
  }
  std::string Queue() const { return ReadFileBytes(work_ / kPrintQueue.text()); }

  PtySession::Options Qlet(const std::string& printer) const {
    PtySession::Options options = ProgramIn("qlet", work_);
    options.env = {{"QUILLET_DRIVE_C", dir_.path().string()},
                   {"QUILLET_PRINTER", printer},
                   {"QUILLET_PRINTER_WAIT", "1"}};
    return options;
  }

  // From the start to the labels of the print queue, no test patterns,
  // printing started.
  static void StartLabels(PtySession& qlet) {
    // Typed ahead: the first key ends the start-up notice's pause and is
    // taken by the main menu, the rest by the prompts after it.
    // The space ends the pause after the test patterns and is taken at the
    // re-align prompt.
    ASSERT_TRUE(Type(qlet, {{0, 0, "Maintenence Was Last Run", "22pl"},
                            {16, 22, "Number of test-patterns", "0\r "}}));
  }

  // Answers the purge question and quits from the main menu, where the run returns.
  static void PurgeAndQuit(PtySession& qlet, const char* answer) {
    ASSERT_TRUE(Type(qlet, {PurgeAnswer(answer)}));
    ASSERT_TRUE(Type(qlet, {MainMenuChoice("5")}, 20s));
  }

  std::string queue_;
};

// A print command that fails: the fault screen with what the command said,
// Esc gives up, the purge empties nothing.
TEST_F(PrintingTest, AFailedPrintCommandMarksNothingAndEscGivesUp) {
  struct Case {
    const char* name;
    std::string command;
    const char* said;  // on row 16
  } cases[] = {
      {"exits 1 at once", "|echo 'lpr: queue labels is down' >&2; exit 1",
       "lpr: queue labels is down"},
      {"exits 1 after some lines", "|head -n 4 >/dev/null; echo 'out of labels' >&2; exit 1",
       "out of labels"},
      {"cannot be found", "|no-such-spooler -P labels", "no-such-spooler: not found"},
  };
  const fs::path runs = dir_.path() / "runs";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetQueue(3);
    fs::remove(runs);
    PtySession qlet(Qlet("|echo run >> '" + runs.string() + "'; " + c.command.substr(1)));
    StartLabels(qlet);
    ASSERT_TRUE(qlet.WaitForText(12, 30, "Printer Error!", kScreenWait)) << qlet.ScreenText();
    EXPECT_EQ(qlet.RowText(2).substr(34, 10), "Error:  25");
    EXPECT_NE(qlet.RowText(16).find(c.said), std::string::npos) << qlet.ScreenText();
    EXPECT_EQ(qlet.Cell(16, 1).ch, U' ');
    // Nothing is marked while the sysop looks at the fault.
    EXPECT_EQ(Queue(), queue_);
    // Enter sends the whole job to the command again: it fails the same way.
    qlet.SendKey(PtyKey::kEnter);
    ASSERT_TRUE(qlet.WaitUntil([&] { return ReadFileBytes(runs) == "run\nrun\n"; }, kScreenWait));
    ASSERT_TRUE(qlet.WaitForText(12, 30, "Printer Error!", kScreenWait)) << qlet.ScreenText();
    qlet.SendKey(PtyKey::kEsc);
    // The purge (slow: it shows each file) once: it finds nothing to remove.
    PurgeAndQuit(qlet, &c == &cases[0] ? "y" : "n");
    EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
    EXPECT_EQ(Queue(), queue_);
    EXPECT_EQ(ReadFileBytes(runs), "run\nrun\n");
  }
}

// A command that fails once and then prints: Enter sends the whole job again,
// it is on paper once, and every record is marked.
TEST_F(PrintingTest, ARetriedJobIsPrintedOnceWhole) {
  const fs::path out = dir_.path() / "paper.out";
  const std::string command = "|if [ -e '" + (dir_.path() / "once").string() + "' ]; then cat > '" +
                              out.string() + "'; else touch '" + (dir_.path() / "once").string() +
                              "'; cat >/dev/null; echo jammed >&2; exit 2; fi";
  PtySession qlet(Qlet(command));
  StartLabels(qlet);
  ASSERT_TRUE(qlet.WaitForText(12, 30, "Printer Error!", kScreenWait)) << qlet.ScreenText();
  EXPECT_NE(qlet.RowText(16).find("jammed"), std::string::npos) << qlet.ScreenText();
  EXPECT_NE(qlet.RowText(17).find("exit status 2"), std::string::npos) << qlet.ScreenText();
  qlet.SendKey(PtyKey::kEnter);
  PurgeAndQuit(qlet, "n");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
  EXPECT_EQ(Queue(), MarkedUpTo(queue_, 3));
  const std::string paper = ReadFileBytes(out);
  EXPECT_EQ(paper.substr(0, 40), std::string("Person 1 Smith").append(26, ' '));
  EXPECT_EQ(LineCount(paper), 18u);
}

// A command that never reads: the wait is bounded, the command is ended,
// and QLET quits at once afterwards.
TEST_F(PrintingTest, ACommandThatNeverReadsCostsOneBoundedWait) {
  const fs::path pidFile = dir_.path() / "cmd.pid";
  PtySession qlet(Qlet("|echo $$ > '" + pidFile.string() + "'; exec sleep 1000"));
  const auto start = std::chrono::steady_clock::now();
  StartLabels(qlet);
  ASSERT_TRUE(qlet.WaitForText(12, 30, "Printer Error!", kScreenWait)) << qlet.ScreenText();
  EXPECT_NE(qlet.RowText(16).find("did not finish in 1 s"), std::string::npos) << qlet.ScreenText();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  const pid_t pid = std::stoi(ReadFileBytes(pidFile));
  EXPECT_NE(::kill(pid, 0), 0) << "the command still runs";
  qlet.SendKey(PtyKey::kEsc);
  PurgeAndQuit(qlet, "n");
  EXPECT_EQ(qlet.WaitExit(3s), 0);
  EXPECT_EQ(Queue(), queue_);
}

// A spooler that hangs once it has the job, and QLET ended meanwhile by a
// hang-up, TERM or Ctrl+C: the spooler, in a process group of its own that
// none of them reaches, goes with QLET; the job's records stay unmarked.
TEST_F(PrintingTest, AHungPrintCommandGoesWithQlet) {
  struct Case {
    const char* name;
    void (*end)(PtySession&);
    int status;
  } cases[] = {
      {"hang-up", [](PtySession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP},
      {"TERM", [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
      {"Ctrl+C", [](PtySession& s) { s.SendText("\x03"); }, 128 + SIGINT},
  };
  const fs::path pidFile = dir_.path() / "cmd.pid";
  const fs::path out = dir_.path() / "out";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pidFile);
    fs::remove(out);
    PtySession::Options options = Qlet("|echo $$ > '" + pidFile.string() + "'; cat > '" +
                                       out.string() + "'; exec sleep 1000");
    options.env.emplace_back("QUILLET_PRINTER_WAIT", "60");
    PtySession qlet(options);
    StartLabels(qlet);
    // The whole job is with the command, which now hangs: the job is open.
    ASSERT_TRUE(qlet.WaitUntil([&] { return LineCount(ReadFileBytes(out)) == 18; }, kScreenWait))
        << qlet.ScreenText();
    const pid_t group = std::stoi(ReadFileBytes(pidFile));
    ASSERT_EQ(::kill(-group, 0), 0);
    c.end(qlet);
    EXPECT_EQ(qlet.WaitExit(5s), c.status) << qlet.ScreenText();
    EXPECT_EQ(testing::LiveMembers(group), 0) << "a process of the job is left";
    EXPECT_EQ(Queue(), queue_);
  }
}

// QLET killed outright while its command holds the whole job, not yet
// delivered: the command's group goes at once (TERM, which it does not
// ignore), so the job never reaches paper behind QLET's back.
TEST_F(PrintingTest, ASigkilledQletTakesItsPrintCommandWithIt) {
  const fs::path pidFile = dir_.path() / "cmd.pid";
  const fs::path spool = dir_.path() / "k9.part";
  const fs::path release = dir_.path() / "release";
  const fs::path paper = dir_.path() / "k9.txt";
  auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
  // Takes the job, then delivers it once released.
  PtySession::Options options =
      Qlet("|echo $$ > " + quoted(pidFile) + "; cat > " + quoted(spool) + "; until [ -e " +
           quoted(release) + " ]; do sleep 0.01; done; cp " + quoted(spool) + " " + quoted(paper));
  options.env.emplace_back("QUILLET_PRINTER_WAIT", "60");
  PtySession qlet(options);
  StartLabels(qlet);
  ASSERT_TRUE(qlet.WaitUntil([&] { return LineCount(ReadFileBytes(spool)) == 18; }, kScreenWait))
      << qlet.ScreenText();
  const pid_t group = std::stoi(ReadFileBytes(pidFile));
  auto groupGone = [&] { return testing::LiveMembers(group) == 0; };
  qlet.Signal(SIGKILL);
  EXPECT_EQ(qlet.WaitExit(5s), 128 + SIGKILL);
  EXPECT_TRUE(testing::WaitUntil(groupGone, 10s)) << "a process of the job is left";
  // A command still there would deliver the job now.
  WriteFileBytes(release, "");
  ASSERT_TRUE(testing::WaitUntil(groupGone, 10s));
  EXPECT_FALSE(fs::exists(paper)) << "the job was delivered after QLET had gone";
  EXPECT_EQ(Queue(), queue_);
}

TEST_F(PrintingTest, AFifoNobodyReadsIsNoPrinter) {
  const fs::path fifo = dir_.path() / "lp.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PtySession qlet(Qlet(fifo.string()));
  StartLabels(qlet);
  ASSERT_TRUE(qlet.WaitForText(10, 20, "The Output Device does not Exist...", kScreenWait))
      << qlet.ScreenText();
  qlet.SendText("x");  // ends the pause
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 3);
  EXPECT_EQ(Queue(), queue_);
}

// No printer named and no /dev/lp0: the no-printer screen as it always was,
// then a line saying what was tried and how to name a printer.
TEST_F(PrintingTest, NoPrinterNamedAndNoDevLp0SaysWhatWasTried) {
  if (fs::exists(fs::symlink_status("/dev/lp0")))
    GTEST_SKIP() << "/dev/lp0 exists here, so the default printer is not missing";
  const auto before = WorkFiles(work_);
  const fs::path err = dir_.path() / "err";
  PtySession::Options options = Qlet("");
  std::erase_if(options.env, [](const auto& var) { return var.first == "QUILLET_PRINTER"; });
  options.unset = {"QUILLET_PRINTER"};
  PtySession qlet(StderrTo(options, err));
  StartLabels(qlet);
  ASSERT_TRUE(qlet.WaitForText(10, 20, "The Output Device does not Exist...", kScreenWait))
      << qlet.ScreenText();
  qlet.SendText("x");  // ends the pause
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 3);
  EXPECT_EQ(ReadFileBytes(err),
            "qlet: error 68: Device unavailable (/dev/lp0: No such file or directory); /dev/lp0, "
            "the default; set QUILLET_PRINTER to a file, a device or |command\n");
  auto after = WorkFiles(work_);
  after.erase("qletdata.dat");  // the start-up's copy of the user file
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(fs::symlink_status("/dev/lp0")));
}

// A printer slower than QLET: a key pressed while printing is read between
// two labels, the run ends there, and exactly the printed labels are marked.
TEST_F(PrintingTest, TheAbortKeyWorksWhileThePrinterIsBusy) {
  constexpr int kLabels = 200;
  SetQueue(kLabels);
  const fs::path fifo = dir_.path() / "slow.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> linesRead{0};
  std::string paper;
  // About 10 KB a second: 200 labels take several seconds.
  std::thread slow([&] {
    char buffer[200];
    while (!stop.load()) {
      const ssize_t got = ::read(reader, buffer, sizeof buffer);
      if (got > 0) {
        paper.append(buffer, static_cast<std::size_t>(got));
        linesRead += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
      }
      ::usleep(20000);  // the printer's pace, not a wait for QLET
    }
  });
  PtySession qlet(Qlet(fifo.string()));
  StartLabels(qlet);
  ASSERT_TRUE(qlet.WaitForText(16, 25, "Printing... Hit any key to Abort...", kScreenWait))
      << qlet.ScreenText();
  // The key once the first label is on paper.
  ASSERT_TRUE(qlet.WaitUntil([&] { return linesRead.load() >= 6; }, kScreenWait));
  qlet.SendText("x");
  ASSERT_TRUE(Type(qlet, {PurgeAnswer("n")}));
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();
  // QLET has written all it prints: what the reader has not read yet is in the FIFO.
  stop = true;
  slow.join();
  char buffer[4096];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
    paper.append(buffer, static_cast<std::size_t>(got));
  qlet.SendText("5");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
  ::close(reader);
  const int marked = MarkedCount(Queue());
  EXPECT_GT(marked, 0);
  EXPECT_LT(marked, kLabels);
  EXPECT_EQ(Queue(), MarkedUpTo(queue_, marked));
  EXPECT_EQ(LineCount(paper), static_cast<std::size_t>(marked) * 6);
}

// Card backs with QLCARD.DAT missing: the fronts stay printed and marked,
// no greeting is sent, and the missing-file screen names the template.
TEST_F(PrintingTest, AMissingCardTemplateIsReportedBeforeAnyBack) {
  const fs::path out = dir_.path() / "printer.out";
  PtySession qlet(Qlet(out.string()));
  ASSERT_TRUE(Type(qlet, {{0, 0, "Maintenence Was Last Run", "22pc"}}));
  ASSERT_TRUE(Type(qlet, kCardsWithDefaultBacks));
  ASSERT_TRUE(qlet.WaitForText(23, 1, "Hit a key to end...", kScreenWait)) << qlet.ScreenText();
  EXPECT_EQ(qlet.RowText(6).substr(0, 54),
            "        the filename is: QLPRINT.DAT, or : qlcard.dat ");
  qlet.SendText("x");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 2);
  EXPECT_EQ(Queue(), MarkedUpTo(queue_, 3));
  const std::string paper = ReadFileBytes(out);
  EXPECT_EQ(LineCount(paper), 3u * 24);
  EXPECT_EQ(paper.find("Person,"), std::string::npos);
}

}  // namespace
}  // namespace quillet::e2e
