// The order check behind every system-call-log test of whole-file saves, on
// small made-up logs: it must pass saves flushed one by one or side by side,
// and fail as soon as any one flush is missing or comes too late.
#include <gtest/gtest.h>

#include "tests/reliability/sweep.h"

namespace quillet::reliability {
namespace {

const fs::path kRoot = "/r";
const fs::path kWork = "/r/work";
const fs::path kBulls = "/r/bulls";

// A log as strace -f -y shows it, one call at a time.
class Log {
 public:
  Log& Make(const fs::path& p) {
    Add("openat", {"AT_FDCWD", Quoted(p), "O_WRONLY|O_CREAT|O_EXCL"}, 3, "3<" + p.string() + ">");
    return *this;
  }
  Log& Write(const fs::path& p) {
    Add("pwrite64", {Fd(p), "\"...\"", "7", "0"}, 7, "7");
    return *this;
  }
  Log& Sync(const fs::path& p) {
    Add("fsync", {Fd(p)}, 0, "0");
    return *this;
  }
  Log& Rename(const fs::path& from, const fs::path& to) {
    Add("rename", {Quoted(from), Quoted(to)}, 0, "0");
    return *this;
  }
  // Made, written and flushed: ready to be renamed.
  Log& Ready(const fs::path& p) { return Make(p).Write(p).Sync(p); }

  std::string Problems() const { return CheckSaveOrder(calls_, kRoot, kWork).problems; }

 private:
  static std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }
  static std::string Fd(const fs::path& p) { return "3<" + p.string() + ">"; }
  void Add(std::string name, std::vector<std::string> args, long long result,
           std::string returned) {
    TracedCall call;
    call.pid = "100";
    call.name = std::move(name);
    call.args = std::move(args);
    call.result = result;
    call.returned = std::move(returned);
    calls_.push_back(std::move(call));
  }
  std::vector<TracedCall> calls_;
};

const fs::path kNewUsersScratch = kWork / ".s.1.NEWUSER.DAT", kNewUsers = kWork / "NEWUSER.DAT";
const fs::path kControlScratch = kWork / ".s.2.control.dat", kControl = kWork / "control.dat";
const fs::path kLeechScratch = kBulls / ".s.3.qlleech.ans", kLeech = kBulls / "qlleech.ans";
const fs::path kStatsScratch = kBulls / ".s.4.qlstats.ans", kStats = kBulls / "qlstats.ans";

// control.dat with two bulletins, written side by side and renamed together.
Log Grouped(bool flushStats, bool flushBulls) {
  Log log;
  log.Ready(kControlScratch).Make(kLeechScratch).Write(kLeechScratch).Make(kStatsScratch);
  log.Write(kStatsScratch).Sync(kLeechScratch);
  if (flushStats) log.Sync(kStatsScratch);
  log.Rename(kControlScratch, kControl)
      .Rename(kLeechScratch, kLeech)
      .Rename(kStatsScratch, kStats)
      .Sync(kWork);
  if (flushBulls) log.Sync(kBulls);
  return log;
}

// The new users saved, then control.dat made and saved after them.
Log Dependent(bool flushBetween) {
  Log log;
  log.Ready(kNewUsersScratch).Rename(kNewUsersScratch, kNewUsers);
  if (flushBetween) log.Sync(kWork);
  log.Ready(kControlScratch).Rename(kControlScratch, kControl).Sync(kWork);
  return log;
}

TEST(SaveOrder, PassesEveryFlushInItsPlaceAndNamesTheOneMissing) {
  struct Case {
    const char* what;
    Log log;
    std::string problem;  // a part of what is reported; "" for none
  };
  const Case cases[] = {
      {"grouped, every flush there", Grouped(true, true), ""},
      {"grouped, one scratch not flushed", Grouped(false, true),
       "save of bulls/qlstats.ans (call 11 of the log): renamed without a flush after its last "
       "write"},
      {"grouped, one directory not flushed", Grouped(true, false),
       "save of bulls/qlleech.ans (call 11 of the log): its directory is not flushed"},
      {"one after the other, flushed between", Dependent(true), ""},
      {"one after the other, the first directory flushed only at the end", Dependent(false),
       "save of work/NEWUSER.DAT (call 4 of the log): its directory is flushed only after the save "
       "of work/control.dat (call 8 of the log), made after it"},
  };
  for (const Case& c : cases) {
    const std::string problems = c.log.Problems();
    if (c.problem.empty())
      EXPECT_EQ(problems, "") << c.what;
    else
      EXPECT_NE(problems.find(c.problem), std::string::npos) << c.what << ":\n" << problems;
  }
}

}  // namespace
}  // namespace quillet::reliability
