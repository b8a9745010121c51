// bench_nightly: one qlbull night with every step on, over a 32767-user BBS,
// against copying USERFILE.DAT and reading the copy once, in the same run.
// Prints the wall times and the peak resident memory of the qlbull process.
#include <fcntl.h>
#include <sys/resource.h>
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

#include "common/control.h"
#include "common/records.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quillet;

namespace {

constexpr int kUsers = 32767;
constexpr int kNewTonight = 25;
constexpr int kRounds = 5;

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
    BbsUserRecord u;
    u.Handle.Assign("CALLER " + std::to_string(i));
    u.Name.Assign("FIRST LAST " + std::to_string(i));
    u.City.Assign("SPRINGFIELD");
    u.Security = static_cast<std::int16_t>(level(random));
    u.Uploads = zero(random) == 0 ? 0 : files(random);
    u.Downloads = files(random);
    u.Birthday = {5, 12, 70};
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

// The working files as a night finds them: a count from the night before and
// a few batch records, some marked for the pack.
void ResetWorkingFiles(const fs::path& dir) {
  ControlRecord c;
  c.CheckedUserCount = kUsers - kNewTonight;
  WriteFile(dir / "control.dat", Record(c.Encode()));
  std::string batch;
  for (int i = 0; i < 40; ++i) {
    BatchRecord r;
    r.Handle.Assign("LISTED " + std::to_string(i));
    r.Mark.Assign(i % 5 ? "P" : "D");
    batch += Record(r.Encode());
  }
  for (const char* name :
       {"qlbull-a.dat", "qlbull-b.dat", "qlprint.dat", "qlphone.dat", "newuser.dat"})
    WriteFile(dir / name, batch);
  fs::remove(dir / "qletdata.dat");
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Copy USERFILE.DAT to a file of its own, then read the copy through once.
// `flushed`: the copy is put on the disk before it is read, as the night's
// own copy is (it replaces qletdata.dat only once it is whole on the disk).
double CopyAndReadOnce(const fs::path& dir, bool flushed) {
  auto start = Clock::now();
  std::vector<char> chunk(64 * 1024);
  {
    int in = ::open((dir / "bbs" / "USERFILE.DAT").c_str(), O_RDONLY);
    int out = ::open((dir / "baseline.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t n; (n = ::read(in, chunk.data(), chunk.size())) > 0;)
      if (::write(out, chunk.data(), static_cast<std::size_t>(n)) != n) std::abort();
    if (flushed) ::fsync(out);
    ::close(in);
    ::close(out);
  }
  long sum = 0;
  int in = ::open((dir / "baseline.dat").c_str(), O_RDONLY);
  for (ssize_t n; (n = ::read(in, chunk.data(), chunk.size())) > 0;) sum += chunk[0];
  ::close(in);
  auto took = Clock::now() - start;
  if (sum == -1) std::puts("");
  return Seconds(took);
}

struct NightResult {
  double seconds;
  long maxRssKib;
  int status;
};

NightResult Night(const fs::path& qlbull, const fs::path& dir) {
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execl(qlbull.c_str(), "qlbull", "bull.cfg", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {Seconds(Clock::now() - start), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int, char** argv) {
  fs::path qlbull = fs::canonical("/proc/self/exe").parent_path() / "qlbull";
  if (!fs::exists(qlbull)) {
    std::fprintf(stderr, "bench_nightly: %s not built (build the qlbull target)\n", qlbull.c_str());
    return 1;
  }
  (void)argv;
  std::string templ = (fs::temp_directory_path() / "quillet-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return 1;
  fs::path dir = templ;
  WriteSample(dir);

  std::vector<double> nights, baselines, flushedBaselines;
  long peakKib = 0;
  for (int round = 0; round < kRounds; ++round) {
    ResetWorkingFiles(dir);
    baselines.push_back(CopyAndReadOnce(dir, false));
    flushedBaselines.push_back(CopyAndReadOnce(dir, true));
    NightResult night = Night(qlbull, dir);
    if (night.status != 0) {
      std::fprintf(stderr, "bench_nightly: qlbull ended with status %d\n", night.status);
      return 1;
    }
    nights.push_back(night.seconds);
    peakKib = std::max(peakKib, night.maxRssKib);
  }
  // QUILLET_BENCH_KEEP=1 keeps the sample BBS for a closer look.
  if (const char* keep = std::getenv("QUILLET_BENCH_KEEP"); keep && *keep == '1')
    std::printf("sample kept in %s\n", dir.c_str());
  else
    fs::remove_all(dir);

  double night = Median(nights), baseline = Median(baselines),
         flushed = Median(flushedBaselines);
  std::printf("users: %d, every step on, median of %d rounds\n", kUsers, kRounds);
  std::printf("qlbull night:                 %8.1f ms\n", night * 1000);
  std::printf("copy USERFILE.DAT, read once: %8.1f ms\n", baseline * 1000);
  std::printf("the same, copy flushed to disk: %7.1f ms\n", flushed * 1000);
  std::printf("ratio night / baseline:       %8.2f (goal: 2.00 or less)\n", night / baseline);
  std::printf("ratio night / flushed copy:   %8.2f\n", night / flushed);
  std::printf("qlbull peak resident memory:  %8.1f MiB (goal: under 16 MiB)\n",
              static_cast<double>(peakKib) / 1024.0);
  return 0;
}
