// A BBS that rewrites its user file while the nights run, as a BBS does: it
// takes no lock, truncates the file and writes it back a record at a time.
// No night may take a half-written file for a shrunken one, or the next
// night counts the rest of the old users as new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bulletins/bulletin_console.h"
#include "bulletins/nightly.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"
#include "common/formats/records.h"
#include "tests/reliability/night_fixture.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet::reliability {
namespace {

constexpr int kUsers = 400;

// Child side: rewrites `file` from `bytes` for ever, with pauses between.
[[noreturn]] void RewriteForEver(const fs::path& file, const std::string& bytes) {
  for (;;) {
    int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) ::_exit(2);
    for (std::size_t at = 0; at < bytes.size(); at += 1048) {
      if (::write(fd, bytes.data() + at, 1048) != 1048) ::_exit(3);
      ::usleep(50);
    }
    ::close(fd);
    ::usleep(30000);
  }
}

TEST(BbsWriter, NightsDuringRewritesOfTheUserFileFindNoFalseNewUser) {
  ScratchRoot scratch("bbs-writer");
  const NightPaths paths = NightLayout(scratch.path());
  Tree before = NightBefore(kUsers);
  // Every user counted already: tonight has no new user, whatever is copied.
  before["work/control.dat"] = ControlRecordBytes(kUsers, 0);
  before["work/qletdata.dat"] = before.at("bbs/DATA/USERFILE.DAT");
  LayTree(paths.root, before);

  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) RewriteForEver(paths.data / "USERFILE.DAT", before.at("bbs/DATA/USERFILE.DAT"));

  int nights = 0, retried = 0, keptChanging = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < end) {
    RunResult r = RunProgram(NightRun(paths));
    ++nights;
    EXPECT_EQ(r.out.find("New Users Since Quillet Last Checked!"), std::string::npos)
        << "night " << nights << ": " << r.Describe();
    if (r.exitCode == 1 &&
        r.err.find(
            "qlbull: the user file kept changing while it was copied: C:\\DATA\\userfile.dat") !=
            std::string::npos) {
      ++keptChanging;
      continue;
    }
    EXPECT_TRUE(r.Completed()) << "night " << nights << ": " << r.Describe();
    if (r.out.find("copied again") != std::string::npos ||
        r.out.find("copies were made") != std::string::npos)
      ++retried;
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  // The count the last night left is the whole file's.
  EXPECT_EQ(quillet::testing::ReadFileBytes(paths.work / "control.dat").substr(0, 2),
            ControlRecordBytes(kUsers, 0).substr(0, 2));
  std::printf("%d nights, %d copied again, %d ended on a user file that kept changing\n", nights,
              retried, keptChanging);
}

// ---- The same, in-process, against a BBS on the test's own clock ----------
//
// Each row is one way a BBS saves its user file, driven step by step on a
// clock of the test's own: the night's waits move the clock on, and each try
// of the copy lets the BBS act between the bytes copied and the second look
// at the file. Over hundreds of nights, every user who joined is announced
// once, and no other user ever is.

constexpr int kBaseUsers = 200;
constexpr int kWriterNights = 300;
constexpr std::size_t kRecordBytes = 1048;

std::string UserRecord(const std::string& handle, int calls) {
  BbsUserRecord user;
  user.Handle.Assign(handle);
  user.Name.Assign("Name of " + handle);
  user.Calls = calls;
  const Bytes b = user.Encode();
  return std::string(b.begin(), b.end());
}

enum class Saving {
  kTruncateAndRewrite,  // the whole file: cut, 100 records, 300 ms, the rest, 700 ms
  kRandomPauses,        // the whole file: cut, then a record at a time, 0-20 ms apart
  kInPlace,             // one record rewritten where it stands every 0-20 ms
  kAppendOnly,          // nothing but the new users' records added at the end
  kRemoveInMiddle,      // a user removed and the gap closed, by a rewrite of the file
  kRemoveLast,          // the last one to three users cut off the end
};

// The BBS: its users in file order, the file it saves them to, and what it
// has still to do, by the time it is due.
class SimulatedBbs {
 public:
  SimulatedBbs(fs::path file, Saving saving, unsigned seed)
      : file_(std::move(file)), saving_(saving), random_(seed) {
    for (int i = 1; i <= kBaseUsers; ++i)
      users_.push_back(UserRecord("USER " + std::to_string(i), i));
    WriteWhole(users_.size());
    if (saving_ == Saving::kTruncateAndRewrite || saving_ == Saving::kRandomPauses)
      StartRewrite(Uniform(0, 1000));
    if (saving_ == Saving::kInPlace) At(Uniform(0, 20), [this] { RewriteOne(); });
  }

  void AdvanceTo(double ms) {
    while (!due_.empty() && due_.begin()->first <= ms) {
      auto action = std::move(due_.begin()->second);
      now_ = due_.begin()->first;
      due_.erase(due_.begin());
      action();
    }
    now_ = ms;
  }

  // A caller joins at `ms`; a loop that rewrites the file takes the new
  // user in at its next rewrite.
  void Join(double ms) {
    At(ms, [this] {
      const std::string handle = "NEW " + std::to_string(joined_.size() + 1);
      joined_.push_back(handle);
      users_.push_back(UserRecord(handle, 0));
      // A rewrite under way takes the new user in as it ends.
      if (!Looping() && !rewriting_) Append(users_.back());
    });
  }

  // The sysop removes users at `ms`.
  void Remove(double ms) {
    At(ms, [this] {
      if (saving_ == Saving::kRemoveLast) {
        users_.resize(users_.size() - static_cast<std::size_t>(Uniform(1, 4)));
        Truncate(users_.size());
      } else {
        const auto at =
            static_cast<std::size_t>(Uniform(1, static_cast<double>(users_.size() - 1)));
        users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(at));
        WriteWhole(100);
        rewriting_ = true;
        At(now_ + 300, [this] {
          WriteRange(users_, 100, users_.size());
          rewriting_ = false;
        });
      }
    });
  }

  // The BBS stops writing and leaves the file whole.
  void Settle() {
    due_.clear();
    WriteWhole(users_.size());
  }

  double Uniform(double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random_);
  }
  const std::vector<std::string>& joined() const { return joined_; }
  std::size_t records() const { return users_.size(); }

 private:
  bool Looping() const {
    return saving_ == Saving::kTruncateAndRewrite || saving_ == Saving::kRandomPauses;
  }
  void At(double ms, std::function<void()> action) { due_.emplace(ms, std::move(action)); }

  void StartRewrite(double ms) {
    At(ms, [this] {
      const auto saved = std::make_shared<const std::vector<std::string>>(users_);
      if (saving_ == Saving::kTruncateAndRewrite) {
        WriteWhole(100, *saved);
        At(now_ + 300, [this, saved] { WriteRange(*saved, 100, saved->size()); });
        StartRewrite(now_ + 1000);
        return;
      }
      WriteWhole(0, *saved);
      double t = now_;
      for (std::size_t i = 0; i < saved->size(); ++i) {
        // Now and then the BBS is held up for seconds (a busy machine).
        t += Uniform(0, 1) < 0.002 ? Uniform(1000, 5000) : Uniform(0, 20);
        At(t, [this, saved, i] { WriteRange(*saved, i, i + 1); });
      }
      StartRewrite(t + Uniform(0, 500));
    });
  }

  void RewriteOne() {
    const std::size_t i = next_++ % users_.size();
    // The caller's statistics change; the handle and the name stay.
    const std::uint32_t calls = calls_++;
    for (std::size_t k = 0; k < 4; ++k)
      users_[i][kUserCallsAt + k] = static_cast<char>((calls >> (8 * k)) & 0xFF);
    WriteRange(users_, i, i + 1);
    At(now_ + Uniform(0, 20), [this] { RewriteOne(); });
  }

  // The file cut, then its first `count` records written.
  void WriteWhole(std::size_t count) { WriteWhole(count, users_); }
  void WriteWhole(std::size_t count, const std::vector<std::string>& from) {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    WriteRange(from, 0, std::min(count, from.size()));
  }
  void WriteRange(const std::vector<std::string>& from, std::size_t first, std::size_t end) {
    const int fd = ::open(file_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (std::size_t i = first; i < end; ++i)
      ASSERT_EQ(::pwrite(fd, from[i].data(), kRecordBytes, static_cast<off_t>(i * kRecordBytes)),
                static_cast<ssize_t>(kRecordBytes));
    ::close(fd);
  }
  void Append(const std::string& record) {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, record.data(), kRecordBytes), static_cast<ssize_t>(kRecordBytes));
    ::close(fd);
  }
  void Truncate(std::size_t records) {
    ASSERT_EQ(::truncate(file_.c_str(), static_cast<off_t>(records * kRecordBytes)), 0);
  }

  fs::path file_;
  Saving saving_;
  std::mt19937 random_;
  std::vector<std::string> users_;
  std::vector<std::string> joined_;
  std::multimap<double, std::function<void()>> due_;
  double now_ = 0;
  bool rewriting_ = false;
  std::size_t next_ = 0;
  std::uint32_t calls_ = 1000;
};

struct NightTally {
  int nights = 0;
  int keptChanging = 0;        // nights ended by a user file that never held still
  int countsLowered = 0;       // nights whose short copies all agreed
  std::int64_t announced = 0;  // new users said, over all nights
};

// The settings of a night that only counts: every bulletin, the pack and
// the trim off, the BBS data directory "bbs".
void LayWorkingDirectory() {
  fs::create_directories("bbs");
  fs::create_directories("bull");
  quillet::testing::WriteFileBytes(
      "qlset.cfg", CrLfLines({"Pat", "Sample", "", "Quillet Test BBS", "bbs", "db", "text",
                              "100 Main Street", "Springfield", "IL", "62701"}));
  std::vector<std::string> settings = NightSettingsLines();
  settings[0] = "bull";
  for (int i : {1, 2, 4, 7, 9, 10, 12, 14}) settings[static_cast<std::size_t>(i)] = "NO";
  quillet::testing::WriteFileBytes("NIGHT.CFG", CrLfLines(settings));
}

// One whole night in-process, its copies and waits moving `now` on.
void RunNight(SimulatedBbs& bbs, double& now, NightTally& tally) {
  std::ostringstream tape, errors;
  BulletinConsole console(tape, false);
  FixedClock clock("07-04-1994");
  UserCopyTiming timing;
  timing.sleep = [&](std::chrono::milliseconds wait) {
    now += static_cast<double>(wait.count());
    bbs.AdvanceTo(now);
  };
  timing.betweenStats = [&] {
    now += 2;
    bbs.AdvanceTo(now);
  };
  ChangingLock lock(quillet::testing::ContextHere());
  ++tally.nights;
  try {
    NightlyRun run = StartNightlyRun("NIGHT.CFG", console, clock, errors, lock, timing);
    RunNightlySequence(run, lock);
    tally.announced += run.summary.newUsers;
  } catch (const UserFileKeptChanging&) {
    ++tally.keptChanging;
  }
  if (tape.str().find("the count follows it down") != std::string::npos) ++tally.countsLowered;
}

// The handles in newuser.dat, in file order.
std::vector<std::string> NewUserHandles() {
  const std::string bytes = quillet::testing::ReadFileBytes("newuser.dat");
  std::vector<std::string> handles;
  for (std::size_t at = 0; at + 207 <= bytes.size(); at += 207)
    handles.emplace_back(TrimBlanks(std::string_view(bytes).substr(at + 40, 40)));
  return handles;
}

TEST(BbsWriter, EveryWayOfSavingTheUserFileAnnouncesEachNewUserOnceAndNoOtherUser) {
  struct Row {
    const char* what;
    Saving saving;
    bool lowers;  // some nights see a short file hold still and lower the count
  } rows[] = {
      {"truncate and rewrite", Saving::kTruncateAndRewrite, true},
      {"random pauses", Saving::kRandomPauses, true},
      {"in-place record rewrite", Saving::kInPlace, false},
      {"append only", Saving::kAppendOnly, false},
      {"a user removed in the middle", Saving::kRemoveInMiddle, true},
      {"the last users removed", Saving::kRemoveLast, true},
  };
  // The flushes cost a disk's time and prove nothing here: the night's
  // order of saves is the same without them.
  ReplacedSyscall<int (*)(int)> noFsync(&Syscalls::fsync, [](int) { return 0; });
  ReplacedSyscall<int (*)(int, off64_t, off64_t, unsigned)> noWriteback(
      &Syscalls::sync_file_range, [](int, off64_t, off64_t, unsigned) { return 0; });
  unsigned seed = 35;
  for (const Row& row : rows) {
    quillet::testing::TempDir dir;
    LayWorkingDirectory();
    SimulatedBbs bbs("bbs/USERFILE.DAT", row.saving, ++seed);
    // Every user counted by the nights before, which left their copy.
    quillet::testing::WriteFileBytes("control.dat", ControlRecordBytes(kBaseUsers, 0));
    fs::copy_file("bbs/USERFILE.DAT", "qletdata.dat");

    const bool removes = row.saving == Saving::kRemoveInMiddle || row.saving == Saving::kRemoveLast;
    NightTally tally;
    double now = 0;
    for (int night = 1; night <= kWriterNights; ++night) {
      const double gap = bbs.Uniform(200, 6000);
      // A removal is seen by a night before anyone joins after it (within
      // one gap the two could leave the length as it was, and no count
      // could tell), but a caller may join while that night copies the
      // file, or just after it.
      if (!removes) {
        if (bbs.Uniform(0, 1) < 0.3) bbs.Join(now + bbs.Uniform(0, gap));
      } else if (night % 3 == 1) {
        bbs.Remove(now + bbs.Uniform(0, gap));
        if (bbs.Uniform(0, 1) < 0.5) bbs.Join(now + gap + bbs.Uniform(0, 3000));
      } else if (night % 3 == 2 && bbs.Uniform(0, 1) < 0.5) {
        bbs.Join(now + bbs.Uniform(0, gap));
      }
      now += gap;
      bbs.AdvanceTo(now);
      RunNight(bbs, now, tally);
    }
    // The BBS at rest: the last night counts every user it holds.
    bbs.Settle();
    RunNight(bbs, now, tally);

    EXPECT_EQ(NewUserHandles(), bbs.joined()) << row.what;
    EXPECT_EQ(tally.announced, static_cast<std::int64_t>(bbs.joined().size())) << row.what;
    EXPECT_GT(bbs.joined().size(), 10u) << row.what;
    EXPECT_EQ(quillet::testing::ReadFileBytes("control.dat").substr(0, 2),
              ControlRecordBytes(static_cast<int>(bbs.records()), 0).substr(0, 2))
        << row.what;
    if (row.lowers) {
      EXPECT_GT(tally.countsLowered, 0) << row.what;
    }
    std::printf("%s: %d nights, %d lowered the count, %d ended on a changing file, %zu joined\n",
                row.what, tally.nights, tally.countsLowered, tally.keptChanging,
                bbs.joined().size());
  }
}

std::string UsersFile(int from, int to, const std::vector<std::string>& joined = {}) {
  std::string bytes;
  for (int i = from; i <= to; ++i) bytes += UserRecord("USER " + std::to_string(i), i);
  for (const std::string& handle : joined) bytes += UserRecord(handle, 0);
  return bytes;
}

// A night on a BBS at rest, in-process: the new users it said.
std::int64_t QuietNight() {
  std::ostringstream tape, errors;
  BulletinConsole console(tape, false);
  FixedClock clock("07-04-1994");
  UserCopyTiming timing;
  timing.sleep = [](std::chrono::milliseconds) {};
  ChangingLock lock(quillet::testing::ContextHere());
  NightlyRun run = StartNightlyRun("NIGHT.CFG", console, clock, errors, lock, timing);
  RunNightlySequence(run, lock);
  return run.summary.newUsers;
}

// The night killed (the process ends at once, as by SIGKILL) instead of its
// rename number `killAt`; true when it ran to its end before that one.
bool NightKilledAtRename(int killAt) {
  const pid_t child = ::fork();
  if (child < 0) return true;
  if (child == 0) {
    static int renames = 0;
    static int killing = 0;
    killing = killAt;
    ReplacedSyscall<int (*)(int, const char*, int, const char*)> killedAtRename(
        &Syscalls::renameat, [](int fromDir, const char* from, int toDir, const char* to) {
          if (++renames == killing) ::_exit(9);
          return ::renameat(fromDir, from, toDir, to);
        });
    try {
      QuietNight();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(BbsWriter, ANightKilledAtEachOfItsSavesLosesNoNewUserAndMakesNoOldOneNew) {
  struct Case {
    const char* what;
    std::string shortFile;  // the night before the killed one copies this
    std::string killedOn;   // the user file of the killed night and of the night after
    std::vector<std::string> joined;
  } cases[] = {
      {"caught short by a rewrite, then whole again with a caller more",
       UsersFile(1, 100),
       UsersFile(1, 200, {"NEW 1"}),
       {"NEW 1"}},
      {"the last users removed, then callers join in their places",
       UsersFile(1, 197),
       UsersFile(1, 197, {"NEW 1", "NEW 2", "NEW 3"}),
       {"NEW 1", "NEW 2", "NEW 3"}},
      {"killed on the short night itself, then whole again",
       UsersFile(1, 200),
       UsersFile(1, 200),
       {}},
  };
  ReplacedSyscall<int (*)(int)> noFsync(&Syscalls::fsync, [](int) { return 0; });
  ReplacedSyscall<int (*)(int, off64_t, off64_t, unsigned)> noWriteback(
      &Syscalls::sync_file_range, [](int, off64_t, off64_t, unsigned) { return 0; });
  for (const Case& c : cases) {
    const bool killShortNight = c.shortFile == c.killedOn;
    int killAt = 1;
    for (bool ranToEnd = false; !ranToEnd; ++killAt) {
      quillet::testing::TempDir dir;
      LayWorkingDirectory();
      quillet::testing::WriteFileBytes("control.dat", ControlRecordBytes(kBaseUsers, 0));
      quillet::testing::WriteFileBytes("qletdata.dat", UsersFile(1, kBaseUsers));
      quillet::testing::WriteFileBytes("bbs/USERFILE.DAT",
                                       killShortNight ? UsersFile(1, 100) : c.shortFile);
      if (killShortNight) {
        ranToEnd = NightKilledAtRename(killAt);
      } else {
        ASSERT_EQ(QuietNight(), 0) << c.what;
      }
      quillet::testing::WriteFileBytes("bbs/USERFILE.DAT", c.killedOn);
      if (!killShortNight) ranToEnd = NightKilledAtRename(killAt);
      const std::string where = std::string(c.what) + ", killed at rename " +
                                std::to_string(killAt) + (ranToEnd ? " (none)" : "");
      // The night after finds again exactly the users control.dat does not
      // count yet: those of a night ended before it saved control.dat.
      const bool counted =
          quillet::testing::ReadFileBytes("control.dat").substr(0, 2) ==
          ControlRecordBytes(static_cast<int>(c.killedOn.size() / kRecordBytes), 0).substr(0, 2);
      EXPECT_EQ(QuietNight(), counted ? 0 : static_cast<std::int64_t>(c.joined.size())) << where;
      EXPECT_EQ(NewUserHandles(), c.joined) << where;
      EXPECT_EQ(
          quillet::testing::ReadFileBytes("control.dat").substr(0, 2),
          ControlRecordBytes(static_cast<int>(c.killedOn.size() / kRecordBytes), 0).substr(0, 2))
          << where;
      // A night after it has nothing more to say.
      EXPECT_EQ(QuietNight(), 0) << where;
    }
    EXPECT_GT(killAt, 3) << c.what;
  }
}

}  // namespace
}  // namespace quillet::reliability
