// Tools of the reliability suites: run a real binary (on pipes or on a
// pseudo-terminal fed with keys), optionally under strace with a fault
// injected at one system call, and compare whole file trees before and after.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::reliability {

namespace fs = std::filesystem;

// Every regular file under a root: path relative to the root -> bytes.
// Directories show as "dir/" with empty contents, so a directory where a file
// should be is seen too.
using Tree = std::map<std::string, std::string>;

Tree SnapshotTree(const fs::path& root);
// What a snapshot holds for a FIFO, a device or a socket (after symlinks).
inline constexpr std::string_view kSpecialFile = "<special file>";
// Puts a FIFO (`kind` "fifo") or a symlink to /dev/zero ("zero") at `path`.
void PlantSpecialFile(const fs::path& path, std::string_view kind);
// Empties `root` and lays `tree` down under it.
void LayTree(const fs::path& root, const Tree& tree);
// A short account of how two trees differ ("" when equal), for messages.
std::string DescribeDifference(const Tree& expected, const Tree& actual);

// One step of a feed into a pseudo-terminal: wait until `waitFor` has been
// shown (empty: do not wait), then type `keys`.
struct FeedStep {
  std::string waitFor;
  std::string keys;
};

struct RunSpec {
  std::vector<std::string> argv;
  fs::path cwd;
  std::vector<std::pair<std::string, std::string>> env;  // added to the environment
  std::chrono::milliseconds timeout{20000};
  // Without a terminal: standard input is /dev/null. With one: an 80x25
  // pseudo-terminal, fed with these steps.
  bool terminal = false;
  std::vector<FeedStep> feed;
};

struct RunResult {
  int exitCode = -1;  // when the process exited
  int signal = 0;     // when a signal ended it (SIGKILL after an injection)
  bool timedOut = false;
  bool feedIncomplete = false;  // a waited-for text never came
  std::string out;              // standard output (on a terminal: everything shown)
  std::string err;              // standard error (on a terminal: mixed into out)
  bool Completed() const { return !timedOut && signal == 0 && exitCode == 0; }
  std::string Describe() const;
};

RunResult RunProgram(const RunSpec& run);

// The text shown on a terminal stream: escape sequences dropped, the rest kept.
std::string VisibleText(std::string_view stream);

// Every writing system call a step may make. A sweep takes the ones its step
// makes (a sweep that meets no call fails), one at a time.
const std::vector<std::string>& WriteSyscalls();

// The run under strace, counting how often `syscall` is called.
// `runner` runs the traced step (default RunProgram).
int CountCalls(const RunSpec& run, const std::string& syscall,
               const std::function<RunResult(const RunSpec&)>& runner = {});
// The run under strace with `action` ("signal=SIGKILL", "error=ENOSPC") on
// call number `when` of `syscall`.
RunSpec Injected(const RunSpec& run, const std::string& syscall, const std::string& action,
                 int when);

// True when strace can trace here (ptrace may be denied in a sandbox).
bool StraceWorks();

// One completed system call of a traced run, in the order the calls ended.
struct TracedCall {
  std::string pid;                // the process that made it, as strace -f shows it
  std::string name;               // "fsync"
  std::vector<std::string> args;  // as strace shows them, a file descriptor as 3</its/path>
  long long result = -1;          // the return value (-1 for a failed call)
  std::string returned;  // all strace shows after the "= " (an opened file as 3</its/path>)
};

// The run under strace -f -y, tracing `syscalls`: every call that returned.
// `runner` runs the traced step (default RunProgram). Throws when the run fails.
std::vector<TracedCall> TraceCalls(const RunSpec& run, const std::vector<std::string>& syscalls,
                                   const std::function<RunResult(const RunSpec&)>& runner = {});

// The path strace -y shows for a file descriptor argument ("3</a/b>" -> "/a/b"),
// or the text of a quoted string argument, escapes undone; "" for anything else.
std::string TracedPath(std::string_view arg);

// Bytes of a batch record (207 bytes), built field by field at the
// offsets of the record layout, independent of the production codec.
std::string BatchRecordBytes(std::string_view name, std::string_view handle, std::int16_t security,
                             char mark, int userNumber);
// The same for a BBS user record (1048 bytes) with the fields the system reads.
struct UserFields {
  std::string handle, name, address, city, state, zip, homePhone, dataPhone;
  std::int16_t birthday[3] = {1, 2, 70};
  std::string flags;
  std::int16_t security = 10;
  std::int32_t calls = 0, uploads = 0, downloads = 0, posts = 0, credits = 0;
};
std::string UserRecordBytes(const UserFields& user);

// The 16 bytes of control.dat's record: the two counts, then zero bytes.
std::string ControlRecordBytes(int checked, int fresh);

// CR LF joined lines, as the settings files are written.
std::string CrLfLines(const std::vector<std::string>& lines);

// The text with each CR LF replaced by `end`.
inline std::string WithLineEnds(const std::string& crlf, const std::string& end) {
  std::string out;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
      out += end;
      ++i;
    } else {
      out += crlf[i];
    }
  }
  return out;
}

// Where the binaries are.
fs::path BinDir();

// A scratch root directory, removed when the object goes.
class ScratchRoot {
 public:
  explicit ScratchRoot(std::string_view tag);
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The result of a sweep over one system call, for the report line.
struct SweepCount {
  int points = 0;
  int alike = 0;  // points not tried: they leave the files as an earlier point tried does
  int faults = 0;
  std::vector<std::string> findings;  // the first few faults, described
  void Add(const SweepCount& other);
  void Fault(std::string what);
};

void PrintSweep(std::string_view what, const SweepCount& count);
// The same with the time the sweep took.
void PrintSweep(std::string_view what, const SweepCount& count,
                std::chrono::steady_clock::duration took);

}  // namespace quillet::reliability
