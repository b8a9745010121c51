// The three programs on one working directory at the same time: two nights
// started together, a night that finds the directory held, and a night that
// runs while QLET packs. Files are checked byte for byte afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/formats/records.h"
#include "tests/e2e/fixture.h"
#include "tests/support/sample_user.h"

namespace quillet::e2e {
namespace {

constexpr int kUsers = 6;
constexpr int kChecked = 4;  // users 5 and 6 are new tonight

BbsUserRecord Caller(int n) {
  return testing::SampleUser("Caller " + std::to_string(n), "Handle" + std::to_string(n));
}

BatchRecord Queued(int n, const char* mark) {
  BatchRecord r = MakeBatchRecord(Caller(100 + n), 100 + n);
  r.Mark.Assign(mark);
  return r;
}

// The fifteen lines of a night with every bulletin off: the new-user
// detection runs, and the pack when `pack`.
std::string NightSettings(bool pack) {
  std::string text;
  for (const char* line : {"C:\\BULLS", pack ? "YES" : "N", "N", "NONE", "N", "NONE", " 100 ", "N",
                           "NONE", "N", "N", "NONE", "N", "NONE", "N"})
    text += std::string(line) + "\r\n";
  return text;
}

// The working files of one directory, name -> bytes (the lock file left out).
class SideBySideTest : public E2eTest {
 protected:
  // A BBS of six users and a working directory that has checked four.
  void LayOut(const fs::path& root, bool pack) {
    fs::create_directories(root / "work");
    fs::create_directories(root / "VBBS" / "DATA");
    fs::create_directories(root / "BULLS");
    std::string users;
    for (int n = 1; n <= kUsers; ++n) users += Stored(Caller(n));
    WriteFileBytes(root / "VBBS" / "DATA" / "USERFILE.DAT", users);
    const fs::path work = root / "work";
    WriteFileBytes(work / "qlset.cfg", kBoardSettings);
    ControlRecord control;
    control.CheckedUserCount = kChecked;
    WriteFileBytes(work / "control.dat", Stored(control));
    WriteFileBytes(work / "night.cfg", NightSettings(pack));
    for (std::string_view name :
         {kBulletinListALower.text(), kBulletinListBLower.text(), kPhoneBookLower.text()})
      WriteFileBytes(work / name, "");
    WriteFileBytes(work / kPrintQueueLower.text(),
                   Stored(Queued(1, "P")) + Stored(Queued(2, "D")) + Stored(Queued(3, "P")));
    WriteFileBytes(work / kNewUserFileLower.text(),
                   Stored(Queued(4, "D")) + Stored(Queued(5, " ")));
  }

  // qlbull night.cfg in root/work, its output in files beside the root.
  pid_t StartNight(const fs::path& root, const std::string& tag,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string out = (dir_.path() / (tag + ".out")).string();
    const std::string err = (dir_.path() / (tag + ".err")).string();
    const std::string bin = ProgramPath("qlbull");
    const std::string work = (root / "work").string();
    const std::string drive = root.string();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(work.c_str()) != 0) ::_exit(120);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::setenv("QUILLET_DRIVE_C", drive.c_str(), 1);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      ::execl(bin.c_str(), "qlbull", "night.cfg", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  std::string Err(const std::string& tag) { return ReadFileBytes(dir_.path() / (tag + ".err")); }

  // The exit status, or nothing past the time limit (the process is killed).
  static std::optional<int> WaitNight(pid_t pid, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
      }
      std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
};

// The lock taken as another program would: flock and a write record lock on
// quillet.lck, its name and this test's pid in it.
class HeldLock {
 public:
  HeldLock(const fs::path& work, const std::string& program)
      : holder_(program + " " + std::to_string(::getpid())) {
    // O_CLOEXEC: the nights started meanwhile must not inherit the lock.
    fd_ = ::open((work / "quillet.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ::flock(fd_, LOCK_EX);
    struct ::flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    ::fcntl(fd_, F_SETLK, &record);
    (void)!::ftruncate(fd_, 0);
    (void)!::write(fd_, (holder_ + "\n").data(), holder_.size() + 1);
  }
  ~HeldLock() { Release(); }
  const std::string& holder() const { return holder_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string holder_;
  int fd_ = -1;
};

TEST_F(SideBySideTest, TwoNightsStartedTogetherRunOneAfterTheOther) {
  // What two nights leave when run one after the other.
  const fs::path alone = dir_.path() / "alone";
  LayOut(alone, true);
  ASSERT_EQ(WaitNight(StartNight(alone, "first")), 0) << Err("first");
  ASSERT_EQ(WaitNight(StartNight(alone, "second")), 0) << Err("second");
  const auto expected = WorkFiles(alone / "work");
  // The night's work is in it: two new users once, the batch files packed.
  ASSERT_EQ(expected.at("newuser.dat"), Stored(Queued(5, " ")) +
                                            Stored(MakeBatchRecord(Caller(5), 5)) +
                                            Stored(MakeBatchRecord(Caller(6), 6)));
  ASSERT_EQ(expected.at("qlprint.dat"), Stored(Queued(1, "P")) + Stored(Queued(3, "P")));

  // Both started while the directory is held, so both wait; let go, they race.
  const fs::path shared = dir_.path() / "shared";
  LayOut(shared, true);
  HeldLock held(shared / "work", "qlet");
  pid_t a = StartNight(shared, "a");
  pid_t b = StartNight(shared, "b");
  const std::string waiting = "qlbull: waiting for quillet.lck, held by " + held.holder() + "\n";
  ASSERT_TRUE(WaitFor([&] { return Err("a") == waiting && Err("b") == waiting; }))
      << Err("a") << Err("b");
  held.Release();
  EXPECT_EQ(WaitNight(a), 0) << Err("a");
  EXPECT_EQ(WaitNight(b), 0) << Err("b");
  EXPECT_EQ(WorkFiles(shared / "work"), expected);
  // Each named the holder once, however long it waited.
  EXPECT_EQ(Err("a"), waiting);
  EXPECT_EQ(Err("b"), waiting);
}

TEST_F(SideBySideTest, NightGivesUpPastTheBoundAndChangesNothing) {
  const fs::path root = dir_.path() / "bbs";
  LayOut(root, true);
  const auto before = WorkFiles(root / "work");
  HeldLock held(root / "work", "qlet");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitNight(StartNight(root, "night", {{"QUILLET_LOCK_WAIT", "1"}})), 75);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(Err("night"), "qlbull: waiting for quillet.lck, held by " + held.holder() +
                              "\nqlbull: quillet.lck is held by " + held.holder() +
                              "; gave up after 1 seconds, nothing changed\n");
  EXPECT_EQ(WorkFiles(root / "work"), before);
  EXPECT_EQ(ReadFileBytes(root / "work" / "quillet.lck"), held.holder() + "\n");
}

TEST_F(SideBySideTest, NightWithoutLocksEndsBeforeChangingAFile) {
  const fs::path root = dir_.path() / "bbs";
  LayOut(root, true);
  const auto before = WorkFiles(root / "work");
  ASSERT_EQ(::mkfifo((root / "work" / "quillet.lck").c_str(), 0666), 0);
  EXPECT_EQ(WaitNight(StartNight(root, "night")), 1);
  EXPECT_EQ(Err("night"), "qlbull: cannot lock quillet.lck: not a regular file\n");
  EXPECT_EQ(WorkFiles(root / "work"), before);
}

// QLET packs with a pause of a second before each pass; a night that appends
// new users during the last pause must not lose them to the pack.
TEST_F(SideBySideTest, NightDuringQletsPackLosesNoNewUser) {
  const fs::path root = dir_.path() / "bbs";
  LayOut(root, false);
  PtySession qlet(OnDriveC("qlet", root / "work", root));
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();
  // QLET's start-up counted the new users shown; the night starts from there.
  ControlRecord control;
  control.CheckedUserCount = kChecked;
  WriteFileBytes(root / "work" / "control.dat", Stored(control));
  qlet.SendText("3");
  ASSERT_TRUE(qlet.WaitForText(20, 33, "Select 1-5 [", kScreenWait)) << qlet.ScreenText();
  qlet.SendText("4");
  ASSERT_TRUE(qlet.WaitForText(9, 1, "Sorting NEWUSER.DAT", 20s)) << qlet.ScreenText();
  ASSERT_TRUE(qlet.WaitForText(10, 1, "Packing...", 5s)) << qlet.ScreenText();
  EXPECT_EQ(WaitNight(StartNight(root, "night")), 0) << Err("night");
  ASSERT_TRUE(AtMainMenu(qlet)) << qlet.ScreenText();

  EXPECT_EQ(ReadFileBytes(root / "work" / kNewUserFileLower.text()),
            Stored(Queued(5, " ")) + Stored(MakeBatchRecord(Caller(5), 5)) +
                Stored(MakeBatchRecord(Caller(6), 6)));
  EXPECT_EQ(ReadFileBytes(root / "work" / kPrintQueueLower.text()),
            Stored(Queued(1, "P")) + Stored(Queued(3, "P")));
  qlet.SendText("5");
  EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
}

// QLET and QLETINIT that find the directory held show one line on row 25
// while they wait, go on once it is let go, and end with the reason past the
// bound.
TEST_F(SideBySideTest, QletAndQletinitShowTheirWaitAndGiveUpPastTheBound) {
  const fs::path root = dir_.path() / "bbs";
  LayOut(root, false);
  const fs::path work = root / "work";
  for (const char* program : {"qlet", "qletinit"}) {
    SCOPED_TRACE(program);
    const auto before = WorkFiles(work);
    PtySession::Options options = OnDriveC(program, work, root);
    {
      HeldLock held(work, "qlbull");
      PtySession session(options);
      ASSERT_TRUE(session.WaitForText(25, 1, "Waiting for " + held.holder() + "... (Esc gives up)",
                                      kScreenWait))
          << session.ScreenText();
      EXPECT_EQ(session.Cell(25, 1).fg, kYellow);
      EXPECT_TRUE(WorkFiles(work) == before);
      held.Release();
      const bool qlet = std::string(program) == "qlet";
      ASSERT_TRUE(qlet ? session.WaitForText(21, 32, "Select 1-5 [", kScreenWait)
                       : session.WaitForText(10, 20, "Quillet Configuration Utility", kScreenWait))
          << session.ScreenText();
      EXPECT_EQ(session.RowText(25).find("Waiting"), std::string::npos);
      session.SendText(qlet ? "5" : "\x1b");
      EXPECT_EQ(session.WaitExit(kScreenWait), 0);
    }
    // Past the bound: exit 1 with the reason, before any change.
    const auto started = WorkFiles(work);
    HeldLock held(work, "qlbull");
    options.env.emplace_back("QUILLET_LOCK_WAIT", "1");
    PtySession session(options);
    EXPECT_EQ(session.WaitExit(kScreenWait), 1);
    EXPECT_NE(session.ScreenText().find(std::string(program) + ": quillet.lck is held by " +
                                        held.holder() + "; gave up after 1"),
              std::string::npos)
        << session.ScreenText();
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_TRUE(WorkFiles(work) == started);

    // Esc gives the wait up, still held: exit 1 with the reason, nothing
    // changed; any other key does nothing.
    PtySession esc(OnDriveC(program, work, root));
    ASSERT_TRUE(
        esc.WaitForText(25, 1, "Waiting for " + held.holder() + "... (Esc gives up)", kScreenWait))
        << esc.ScreenText();
    esc.SendText("q");
    EXPECT_FALSE(esc.WaitExit(std::chrono::milliseconds(300)).has_value());
    esc.SendText("\x1b");
    EXPECT_EQ(esc.WaitExit(kScreenWait), 1);
    EXPECT_NE(esc.ScreenText().find(std::string(program) + ": quillet.lck is held by " +
                                    held.holder() + "; gave up at Esc, nothing changed"),
              std::string::npos)
        << esc.ScreenText();
    EXPECT_TRUE(esc.ModesRestored());
    EXPECT_TRUE(WorkFiles(work) == started);
  }
}

}  // namespace
}  // namespace quillet::e2e
