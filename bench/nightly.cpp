// bench_nightly: the nights a sysop runs, over a 32767-user BBS, against the
// physical floor of a night measured in the same run: a plain `cp` of
// USERFILE.DAT to a fresh name.
//
// The headline is the steady-state night, every night after the first: the
// previous night's qletdata.dat is there, the batch files hold records to
// pack and the BBS has new users to append. Beside it: the first night (no
// qletdata.dat yet), QLET's start-up up to its title box, and the peak
// resident memory of QLBULL on the largest night there can be (32766 new
// users). Everything is put on the disk before each timed step, as it is
// after a day's rest.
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
#include <vector>

#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/formats/records.h"
#include "tests/support/sample_user.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quillet;

namespace {

constexpr int kUsers = 32767;
constexpr int kNewTonight = 100;
constexpr int kBatchRecords = 40;
constexpr int kRounds = 7;
constexpr double kNightGoal = 2.0, kFirstGoal = 2.0, kStartGoal = 2.0;
constexpr double kMemoryGoalMiB = 16.0;

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Record(const Bytes& b) { return std::string(b.begin(), b.end()); }

void WriteSample(const fs::path& dir) {
  fs::create_directories(dir / "bbs");
  fs::create_directories(dir / "bull");
  std::mt19937 random(7);
  std::uniform_int_distribution<int> files(0, 5000), level(5, 255), zero(0, 3);
  std::string users;
  users.reserve(static_cast<std::size_t>(kUsers) * BbsUserRecord::kSize);
  for (int i = 1; i <= kUsers; ++i) {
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
// `fresh` users joined since, and five batch files of 40 records with one in
// five marked for the pack. qletdata.dat is left as the last run left it.
void ResetWorkingFiles(const fs::path& dir, int fresh) {
  ControlRecord c;
  c.CheckedUserCount = static_cast<std::int16_t>(kUsers - fresh);
  WriteFile(dir / "control.dat", Record(c.Encode()));
  std::string batch;
  for (int i = 0; i < kBatchRecords; ++i) {
    BatchRecord r;
    r.Handle.Assign("LISTED " + std::to_string(i));
    r.Mark.Assign(i % 5 ? "P" : "D");
    batch += Record(r.Encode());
  }
  for (std::string_view name :
       {kBulletinListA, kBulletinListB, kPrintQueue, kPhoneBook, kNewUserFile})
    WriteFile(dir / name, batch);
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

}  // namespace

int main() {
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path qlbull = bin / "qlbull", qlet = bin / "qlet";
  for (const fs::path& p : {qlbull, qlet}) {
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
  const fs::path dir = templ;
  WriteSample(dir);

  auto night = [&](int fresh) {
    ResetWorkingFiles(dir, fresh);
    ProcessResult r = Run(dir, {qlbull.string(), "bull.cfg"});
    if (r.status != 0) {
      std::fprintf(stderr, "bench_nightly: qlbull ended with status %d\n", r.status);
      std::exit(1);
    }
    return r;
  };

  night(kNewTonight);  // the first night ever: from here on a copy exists
  std::vector<double> copies, steady, first, starts;
  long steadyKib = 0;
  for (int round = 0; round < kRounds; ++round) {
    copies.push_back(PlainCopy(dir));
    ProcessResult s = night(kNewTonight);
    steady.push_back(s.ms);
    steadyKib = std::max(steadyKib, s.maxRssKib);
    starts.push_back(ManagerStart(qlet, dir));
    fs::remove(dir / "qletdata.dat");
    first.push_back(night(kNewTonight).ms);
  }
  // The largest night: every user but the first is new.
  const long largestKib = night(kUsers - 1).maxRssKib;

  // QUILLET_BENCH_KEEP=1 keeps the sample BBS for a closer look.
  if (const char* keep = std::getenv("QUILLET_BENCH_KEEP"); keep && *keep == '1')
    std::printf("sample kept in %s\n", dir.c_str());
  else
    fs::remove_all(dir);

  const double copy = Median(copies);
  std::printf(
      "users: %d, every step on, %d new users, five batch files of %d records "
      "(one in five \"D\"); median of %d rounds\n",
      kUsers, kNewTonight, kBatchRecords, kRounds);
  std::printf("file system: %s\n", FileSystemOf(base).c_str());
  std::printf("reference, cp USERFILE.DAT to a fresh name: %8.1f ms\n", copy);
  Line("qlbull steady-state night:", Median(steady), copy, kNightGoal, "2.00 or less, aim 1.50");
  Line("qlbull first night:", Median(first), copy, kFirstGoal, "2.00 or less");
  Line("qlet start-up to the title box:", Median(starts), copy, kStartGoal, "2.00 or less");
  std::printf("qlbull peak memory, steady night:    %8.1f MiB\n",
              static_cast<double>(steadyKib) / 1024);
  std::printf("qlbull peak memory, %d new users: %6.1f MiB (goal: under %.0f MiB)%s\n", kUsers - 1,
              static_cast<double>(largestKib) / 1024, kMemoryGoalMiB,
              static_cast<double>(largestKib) / 1024 < kMemoryGoalMiB ? "" : "  MISSED");
  return 0;
}
