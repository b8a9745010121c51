// bench_nightly: the nights a sysop runs, each against its physical floor:
// bench_floor doing the same night's durable work and nothing more, run
// alternately with the night in the same run, with a plain `cp` of
// USERFILE.DAT to a fresh name beside them for reference.
//
// The headline is the steady-state night, every night after the first: the
// previous night's qletdata.dat is there, the batch files hold records to
// pack and the BBS has new users to append. Beside it: the first night (no
// qletdata.dat yet), the largest night there can be (32766 new users), a
// small BBS of 1000 users (the fixed cost), five batch files of 30000
// records, and QLET's start-up up to its title box. Everything is put on the
// disk before each timed step, as it is after a day's rest.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/formats/records.h"
#include "tests/support/sample_user.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quillet;

namespace {

constexpr int kUsers = 32767, kSmallUsers = 1000;
constexpr int kNewTonight = 100;
constexpr int kBatchRecords = 40, kLargeBatchRecords = 30000;
constexpr int kRounds = 11;
constexpr double kStartGoal = 2.0;
constexpr double kMemoryGoalMiB = 16.0;

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Record(const Bytes& b) { return std::string(b.begin(), b.end()); }

void WriteSample(const fs::path& dir, int count) {
  fs::create_directories(dir / "bbs");
  fs::create_directories(dir / "bull");
  std::mt19937 random(7);
  std::uniform_int_distribution<int> files(0, 5000), level(5, 255), zero(0, 3);
  std::string users;
  users.reserve(static_cast<std::size_t>(count) * BbsUserRecord::kSize);
  for (int i = 1; i <= count; ++i) {
    BbsUserRecord u =
        testing::SampleUser("FIRST LAST " + std::to_string(i), "CALLER " + std::to_string(i));
    u.Security = static_cast<std::int16_t>(level(random));
    u.Uploads = zero(random) == 0 ? 0 : files(random);
    u.Downloads = files(random);
    users += Record(u.Encode());
  }
  WriteFile(dir / "bbs" / "USERFILE.DAT", users);
  WriteFile(dir / "bbs" / "statvbbs.dat", std::string(76, '\x01'));
  WriteFile(
      dir / "qlset.cfg",
      "Pat\r\nQuill\r\n\r\nThe Board\r\nbbs\r\ndb\r\ntext\r\n1 Main\r\nTown\r\nIL\r\n62701\r\n");
  WriteFile(
      dir / "bull.cfg",
      "bull\r\nYES\r\nYES\r\nNew Users\r\nYES\r\nLeeches\r\n 100 \r\nYES\r\nBest Uploaders\r\n"
      "YES\r\nYES\r\nList A\r\nYES\r\nList B\r\nYES\r\n");
}

// The working files as a night finds them: the count of the night before,
// `fresh` users joined since, and five batch files of `records` records with
// one in five marked for the pack. qletdata.dat is left as the last run left
// it.
void ResetWorkingFiles(const fs::path& dir, int users, int fresh, int records) {
  ControlRecord c;
  c.CheckedUserCount = static_cast<std::int16_t>(users - fresh);
  WriteFile(dir / "control.dat", Record(c.Encode()));
  std::string batch;
  batch.reserve(static_cast<std::size_t>(records) * BatchRecord::kSize);
  for (int i = 0; i < records; ++i) {
    BatchRecord r;
    r.Handle.Assign("LISTED " + std::to_string(i));
    r.Mark.Assign(i % 5 ? "P" : "D");
    batch += Record(r.Encode());
  }
  for (const DosName* name :
       {&kBulletinListA, &kBulletinListB, &kPrintQueue, &kPhoneBook, &kNewUserFile})
    WriteFile(dir / name->text(), batch);
  ::sync();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct ProcessResult {
  double ms;
  long maxRssKib;
  int status;
};

// Runs argv in `dir` with its output thrown away; the wall time to its end.
ProcessResult Run(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {Ms(Clock::now() - start), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A child's peak memory as the kernel keeps it includes what its parent had
// resident when it forked: the peak of `args` is measured in a grandchild,
// forked by this program started afresh ("--peak-of"), whose own few pages
// are all it inherits. KiB, read back through a pipe.
long PeakKib(const fs::path& self, const fs::path& dir, std::vector<std::string> args) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  args.insert(args.begin(), {self.string(), "--peak-of", std::to_string(fds[1])});
  ProcessResult r = Run(dir, args);
  ::close(fds[1]);
  char text[32] = {};
  const ssize_t n = ::read(fds[0], text, sizeof text - 1);
  ::close(fds[0]);
  if (r.status != 0 || n <= 0) {
    std::fprintf(stderr, "bench_nightly: the peak-memory run failed\n");
    std::exit(1);
  }
  return std::atol(text);
}

// The other half of PeakKib: runs argv, writes its peak to `fd`.
int PeakOf(int fd, char** argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const std::string text = std::to_string(usage.ru_maxrss);
  if (::write(fd, text.data(), text.size()) < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The floor of a night: the user file copied by `cp` to a name that is free.
double PlainCopy(const fs::path& dir) {
  ::sync();
  ProcessResult r = Run(dir, {"cp", "bbs/USERFILE.DAT", "fresh.dat"});
  if (r.status != 0) std::exit(1);
  fs::remove(dir / "fresh.dat");
  ::sync();
  return r.ms;
}

// QLET started on a terminal of 80 x 25, timed until its title box is on
// the screen ("Version 1.7" is drawn in one run of cells); then ended.
double ManagerStart(const fs::path& qlet, const fs::path& dir) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::exit(1);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::string slave = ::ptsname(master);
  ::sync();
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0) ::_exit(126);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::ioctl(tty, TIOCSWINSZ, &size);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(qlet.c_str(), "qlet", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  double took = -1;
  const auto deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char bytes[4096];
    ssize_t n = ::read(master, bytes, sizeof bytes);
    if (n <= 0) break;
    seen.append(bytes, static_cast<std::size_t>(n));
    if (seen.find("Version 1.7") != std::string::npos) {
      took = Ms(Clock::now() - start);
      break;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  if (took < 0) {
    std::fprintf(stderr, "bench_nightly: qlet showed no title box\n");
    std::exit(1);
  }
  return took;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string FileSystemOf(const fs::path& dir) {
  struct statfs st {};
  if (::statfs(dir.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53: return "ext4 (or ext2/3)";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(st.f_type));
      return text;
    }
  }
}

void Line(const char* what, double ms, double reference, double goal, const char* goalText) {
  std::printf("%-36s %8.1f ms  ratio %5.2f  (goal: %s)%s\n", what, ms, ms / reference, goalText,
              ms / reference <= goal ? "" : "  MISSED");
}

// One kind of night: where it runs, the state it finds, its goal.
struct Night {
  const char* what;
  const fs::path* dir;
  int users, fresh, records;
  bool first;  // no qletdata.dat yet
  double goal;
  const char* goalText;
};

// What the rounds measured of it.
struct Measured {
  std::vector<double> ms, floor;
  long peakKib = 0;
};

// The floor's arguments for `night`: the sizes its saves took in the warm-up
// night, control.dat and the bulletins in one group, the batch files in the
// next.
std::vector<std::string> FloorArgs(const fs::path& floorBin, const fs::path& dir,
                                   const Night& night) {
  std::vector<std::string> args = {floorBin.string(),  "bbs/USERFILE.DAT",          "qletdata.dat",
                                   kNewUserFile.str(), std::to_string(night.fresh), "--"};
  auto add = [&](const fs::path& file) {
    args.push_back(fs::relative(file, dir).string() + ":" + std::to_string(fs::file_size(file)));
  };
  add(dir / "control.dat");
  std::vector<fs::path> bulletins;
  for (const auto& entry : fs::directory_iterator(dir / "bull")) bulletins.push_back(entry.path());
  std::sort(bulletins.begin(), bulletins.end());
  for (const fs::path& b : bulletins) add(b);
  args.push_back("--");
  for (const DosName* name :
       {&kBulletinListA, &kBulletinListB, &kPrintQueue, &kPhoneBook, &kNewUserFile})
    add(dir / name->text());
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string_view(argv[1]) == "--peak-of")
    return PeakOf(std::atoi(argv[2]), argv + 3);
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path qlbull = bin / "qlbull", qlet = bin / "qlet", floorBin = bin / "bench_floor";
  for (const fs::path& p : {qlbull, qlet, floorBin}) {
    if (!fs::exists(p)) {
      std::fprintf(stderr, "bench_nightly: %s not built\n", p.c_str());
      return 1;
    }
  }
  // QUILLET_BENCH_DIR puts the sample on the file system to be measured
  // (default: the temporary directory).
  const char* where = std::getenv("QUILLET_BENCH_DIR");
  fs::path base = where && *where ? fs::path(where) : fs::temp_directory_path();
  std::string templ = (base / "quillet-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path top = templ, large = top / "large", small = top / "small";
  WriteSample(large, kUsers);
  WriteSample(small, kSmallUsers);

  std::vector<Night> nights = {
      {"steady-state night", &large, kUsers, kNewTonight, kBatchRecords, false, 1.25,
       "1.25 or less, aim 1.10"},
      {"first night", &large, kUsers, kNewTonight, kBatchRecords, true, 1.5, "1.50 or less"},
      {"32766 new users", &large, kUsers, kUsers - 1, kBatchRecords, false, 1.5, "1.50 or less"},
      {"1000 users", &small, kSmallUsers, kNewTonight, kBatchRecords, false, 2.0, "2.00 or less"},
      {"five batch files of 30000", &large, kUsers, kNewTonight, kLargeBatchRecords, false, 1.25,
       "1.25 or less"},
  };
  std::vector<Measured> got(nights.size());
  auto prepare = [](const Night& n) {
    ResetWorkingFiles(*n.dir, n.users, n.fresh, n.records);
    if (n.first) fs::remove(*n.dir / "qletdata.dat");
    ::sync();
  };
  auto runNight = [&](std::size_t i) {
    const Night& n = nights[i];
    prepare(n);
    ProcessResult r = Run(*n.dir, {qlbull.string(), "bull.cfg"});
    if (r.status != 0) {
      std::fprintf(stderr, "bench_nightly: qlbull ended with status %d (%s)\n", r.status, n.what);
      std::exit(1);
    }
    return r.ms;
  };
  std::vector<std::vector<std::string>> floorArgs;
  for (std::size_t i = 0; i < nights.size(); ++i) {
    runNight(i);  // the warm-up: a copy exists, and the saves' sizes are known
    floorArgs.push_back(FloorArgs(floorBin, *nights[i].dir, nights[i]));
  }
  auto runFloor = [&](std::size_t i) {
    prepare(nights[i]);
    ProcessResult r = Run(*nights[i].dir, floorArgs[i]);
    if (r.status != 0) {
      std::fprintf(stderr, "bench_nightly: bench_floor ended with status %d\n", r.status);
      std::exit(1);
    }
    return r.ms;
  };

  // Peak memory, in runs of their own.
  const fs::path self = fs::canonical("/proc/self/exe");
  for (std::size_t i = 0; i < nights.size(); ++i) {
    prepare(nights[i]);
    got[i].peakKib = PeakKib(self, *nights[i].dir, {qlbull.string(), "bull.cfg"});
  }

  std::vector<double> copies, starts;
  for (int round = 0; round < kRounds; ++round) {
    copies.push_back(PlainCopy(large));
    for (std::size_t i = 0; i < nights.size(); ++i) {
      // Which goes first alternates, so neither always finds the disk rested.
      if (round % 2 == 0) {
        got[i].floor.push_back(runFloor(i));
        got[i].ms.push_back(runNight(i));
      } else {
        got[i].ms.push_back(runNight(i));
        got[i].floor.push_back(runFloor(i));
      }
    }
    starts.push_back(ManagerStart(qlet, large));
  }

  // QUILLET_BENCH_KEEP=1 keeps the sample BBS for a closer look.
  if (const char* keep = std::getenv("QUILLET_BENCH_KEEP"); keep && *keep == '1')
    std::printf("sample kept in %s\n", top.c_str());
  else
    fs::remove_all(top);

  const double copy = Median(copies);
  std::printf(
      "users: %d (and %d), every step on, %d new users, five batch files of %d records "
      "(one in five \"D\") unless named; median of %d alternated rounds\n",
      kUsers, kSmallUsers, kNewTonight, kBatchRecords, kRounds);
  std::printf("file system: %s\n", FileSystemOf(base).c_str());
  std::printf("cp USERFILE.DAT to a fresh name: %8.1f ms\n", copy);
  bool memoryMet = true;
  for (std::size_t i = 0; i < nights.size(); ++i) {
    const Night& n = nights[i];
    const double ms = Median(got[i].ms), floor = Median(got[i].floor);
    const auto [lo, hi] = std::minmax_element(got[i].floor.begin(), got[i].floor.end());
    const double mib = static_cast<double>(got[i].peakKib) / 1024;
    memoryMet = memoryMet && mib < kMemoryGoalMiB;
    std::printf(
        "night %-26s %7.1f ms  floor %7.1f ms (%.1f to %.1f)  ratio %5.2f  cp ratio %5.2f  "
        "peak %5.1f MiB  (goal: %s)%s\n",
        (std::string(n.what) + ":").c_str(), ms, floor, *lo, *hi, ms / floor, ms / copy, mib,
        n.goalText, ms / floor <= n.goal ? "" : "  MISSED");
  }
  Line("qlet start-up to the title box:", Median(starts), copy, kStartGoal, "2.00 or less of cp");
  std::printf("qlbull peak memory: every night %s %.0f MiB\n", memoryMet ? "under" : "NOT under",
              kMemoryGoalMiB);
  return 0;
}
