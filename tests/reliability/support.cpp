/*
 * Runs programs on pipes or on a pseudo-terminal, under strace where their system calls are to be
 * counted, logged or tampered with, and lays out, snapshots and compares directory trees. A
 * RunSpec passes through RunProgram to one of two runners, which gather output until the program
 * ends or its time is up and return a RunResult. CountCalls gives the range of call numbers that
 * Injected can aim at, while TraceCalls turns a strace log into TracedCall entries whose path
 * arguments TracedPath decodes. The remaining helpers build fixed-width records and tally and
 * print sweep results.
 */
#include "tests/reliability/support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace quillet::reliability {

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as empty rather than as an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parent directory must exist: ofstream creates the file but no directories.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The limit counts bytes of input, not characters of output: an escaped byte takes four
// characters, so 200 bytes can grow to 800 before the "...".
std::string Printable(std::string_view bytes, std::size_t limit = 200) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Unsigned first: where char is signed, a byte above 0x7F would turn negative and fail the
    // range test's sense, then print as more than two hex digits.
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

// Child side of Run: the working directory, the environment, then exec.
[[noreturn]] void ExecChild(const RunSpec& run) {
  // _exit, not exit, so the forked copy neither runs the parent's exit handlers nor flushes its
  // buffered output a second time.
  if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
  // The pointers lead into run.argv, which must name at least the program and stays alive until
  // exec replaces the process.
  std::vector<char*> argv;
  for (const auto& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  // Reached only when exec fails; 127 is also what a shell returns for a command it cannot find.
  _exit(127);
}

// Sets one of the two fields from a waitpid status and leaves the other at its initial value:
// exit(3) gives exitCode 3 and no signal.
void Decode(int status, RunResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Does a single read, so callers come back for more. End of file and errors both give false,
// because on Linux a terminal's master side reports EIO, not end of file, once the other side is
// closed.
bool ReadSome(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return false;
}

// Reading goes on until both pipes reach their end, which takes every process holding a write end,
// not just the program itself. A descendant that keeps one open therefore holds the run up to its
// timeout.
RunResult RunOnPipes(const RunSpec& run) {
  RunResult result;
  int outPipe[2], errPipe[2];
  // Close-on-exec drops the original descriptors in the program, while the dup2 copies on 0, 1 and
  // 2 lack the flag and survive.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // Parent and child both call setpgid because either may run first; the group must exist before a
  // timeout signals it through -pid.
  if (pid == 0) {
    ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ExecChild(run);
  }
  ::setpgid(pid, pid);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The parent's own write ends are closed by now; left open, they would keep the pipes from ever
  // reaching their end.
  const auto deadline = Clock::now() + run.timeout;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    // Both pipes are polled together, since a program blocked on a full stderr pipe would never
    // finish its stdout. A descriptor of -1 makes poll ignore a pipe that has ended.
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                     {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and marks the pipe
    // as ended.
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)))
      outOpen = ReadSome(outPipe[0], result.out);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)))
      errOpen = ReadSome(errPipe[0], result.err);
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  // The pipes can end before the process does, so this waits for the exit and reaps it.
  int status = 0;
  ::waitpid(pid, &status, 0);
  Decode(status, result);
  return result;
}

RunResult RunOnTerminal(const RunSpec& run) {
  RunResult result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  // forkpty has already put the terminal on the child's 0, 1 and 2. TERM is set before ExecChild,
  // so an entry in run.env can still replace it.
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ExecChild(run);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  const auto deadline = Clock::now() + run.timeout;
  std::size_t step = 0;
  std::size_t searchFrom = 0;  // visible text before this was shown before the last keys
  bool exited = false;
  int status = 0;
  std::string visible;
  std::size_t visibleOf = 0;  // bytes of result.out turned into `visible`
  // Types as many steps as the text shown so far allows, then returns and resumes at the same step
  // on the next pass. A step without waitFor is typed at once; one without keys just waits.
  auto feedReady = [&] {
    while (step < run.feed.size()) {
      const FeedStep& s = run.feed[step];
      if (!s.waitFor.empty()) {
        // The whole output is converted again because an escape sequence may be split between two
        // reads. Longer output only extends the earlier visible text, so searchFrom stays valid.
        if (visibleOf != result.out.size()) {
          visible = VisibleText(result.out);
          visibleOf = result.out.size();
        }
        auto at = visible.find(s.waitFor, searchFrom);
        if (at == std::string::npos) return;
        // A prompt counts once: "Name:" found at 10 moves the search to 15, so a later step
        // waiting for "Name:" needs it shown again.
        searchFrom = at + s.waitFor.size();
      }
      if (!s.keys.empty() && ::write(master, s.keys.data(), s.keys.size()) < 0) return;
      ++step;
    }
  };
  for (;;) {
    feedReady();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fd{master, POLLIN, 0};
    // Waits of at most 50 ms let the loop notice an exit even if another process still holds the
    // terminal open and nothing is printed.
    int ready = ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    if (ready > 0) {
      if (!ReadSome(master, result.out)) {
        // The other side is closed: the program has ended.
        break;
      }
      continue;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      // Output written between the last poll and the exit is still in the terminal and belongs to
      // the result.
      while (ReadSome(master, result.out)) {
      }
      break;
    }
  }
  // A process already reaped by the WNOHANG call must not be waited for again; its status is in
  // hand.
  if (!exited) ::waitpid(pid, &status, 0);
  ::close(master);
  Decode(status, result);
  result.feedIncomplete = step < run.feed.size();
  return result;
}

// mkstemp creates the file and fills in the X's of templ, which reserves the name. strace later
// reopens it by path, and the caller removes it.
std::string StraceLogPath() {
  char templ[] = "/tmp/quillet-strace-XXXXXX";
  int fd = ::mkstemp(templ);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return templ;
}

// Copies the run, so its other settings hold, and puts strace in front: {"prog", "x"} with options
// {"-o", "log"} becomes strace -f -qq -e signal=none -o log -- prog x.
RunSpec UnderStrace(const RunSpec& run, std::vector<std::string> options) {
  RunSpec traced = run;
  // A full path: the terminal harness starts programs without a PATH search.
  const std::string strace = fs::exists("/usr/bin/strace") ? "/usr/bin/strace" : "strace";
  traced.argv = {strace, "-f", "-qq", "-e", "signal=none"};
  traced.argv.insert(traced.argv.end(), options.begin(), options.end());
  traced.argv.push_back("--");
  traced.argv.insert(traced.argv.end(), run.argv.begin(), run.argv.end());
  // LeakSanitizer cannot run under ptrace; the sanitizer build's other checks stay on.
  std::string asan = "detect_leaks=0";
  // Among repeated sanitizer options the last one wins, so detect_leaks=0 goes after whatever was
  // set before.
  if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
  traced.env.emplace_back("ASAN_OPTIONS", asan);
  return traced;
}

}  // namespace

// Keys are paths relative to root, which must exist. A directory gets a trailing "/" and empty
// contents, so even an empty one takes part in a comparison. A link to a regular file is read
// through, but a link to a directory is not entered.
Tree SnapshotTree(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Lexically: a symlink stands under its own name, not its target's.
    std::string rel = it->path().lexically_relative(root).generic_string();
    // The working-directory lock names its last holder; it holds no data.
    if (it->path().filename() == "quillet.lck") continue;
    if (it->is_directory()) {
      tree[rel + "/"] = "";
    } else if (it->is_regular_file()) {
      tree[rel] = ReadFile(it->path());
    } else {
      tree[rel] = kSpecialFile;  // a FIFO or a device is never read: it would block or never end
    }
  }
  return tree;
}

// Clears the path first, as neither mkfifo nor create_symlink replaces an existing entry. Any kind
// other than "fifo" gives the /dev/zero link, which needs no privilege, unlike making a device
// node; its reads never end.
void PlantSpecialFile(const fs::path& path, std::string_view kind) {
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path.parent_path());
  if (kind == "fifo") {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

// Empties root before laying the tree, so nothing from an earlier run is left to show up as extra.
// A key ending in "/" makes a directory, as in SnapshotTree.
void LayTree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  for (const auto& [rel, bytes] : tree) {
    if (!rel.empty() && rel.back() == '/') {
      fs::create_directories(root / rel);
      continue;
    }
    // A tree may list a file without listing its directories.
    fs::create_directories((root / rel).parent_path());
    WriteFile(root / rel, bytes);
  }
}

// An empty result means the trees are equal. The first pass finds missing and differing entries,
// the second those only in actual; files of equal size can still differ, as in "5 bytes, expected
// 5".
std::string DescribeDifference(const Tree& expected, const Tree& actual) {
  std::ostringstream out;
  for (const auto& [rel, bytes] : expected) {
    auto it = actual.find(rel);
    if (it == actual.end()) {
      out << "  missing: " << rel << "\n";
    } else if (it->second != bytes) {
      out << "  differs: " << rel << " (" << it->second.size() << " bytes, expected "
          << bytes.size() << ")\n";
    }
  }
  for (const auto& [rel, bytes] : actual)
    if (!expected.count(rel)) out << "  extra: " << rel << " (" << bytes.size() << " bytes)\n";
  return out.str();
}

// The timeout is tested first because the runner ends such a program with SIGKILL, which would
// otherwise be reported as a plain signal.
std::string RunResult::Describe() const {
  std::ostringstream text;
  if (timedOut)
    text << "timed out";
  else if (signal)
    text << "signal " << signal;
  else
    text << "exit " << exitCode;
  if (feedIncomplete) text << ", keys not all typed";
  text << "; stderr: " << Printable(err) << "; output: " << Printable(VisibleText(out));
  return text.str();
}

RunResult RunProgram(const RunSpec& run) {
  return run.terminal ? RunOnTerminal(run) : RunOnPipes(run);
}

// Strips escape sequences without modelling a screen: text stays in the order it was sent, not
// where the cursor put it. "Hi", ESC "[2;5H", "Bob" becomes "Hi Bob". Line ends turn into blanks
// and other control bytes vanish.
std::string VisibleText(std::string_view s) {
  std::string text;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\x1B') {
      if (c == '\r' || c == '\n')
        text += ' ';
      else if (static_cast<unsigned char>(c) >= 32)
        text += c;
      continue;
    }
    if (i + 1 >= s.size()) break;
    char kind = s[i + 1];
    if (kind == '[') {
      // Parameters run up to a final byte from 0x40 to 0x7E, here "H" in "[2;5H". The "[" is
      // itself in that range, so the scan starts behind it.
      std::size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
      i = j;
    } else if (kind == ']') {
      // This kind ends at BEL or at ESC and a backslash; the second form is two bytes long, so i
      // must land on the backslash.
      std::size_t j = i + 2;
      while (j < s.size() && s[j] != '\x07' &&
             !(s[j] == '\x1B' && j + 1 < s.size() && s[j + 1] == '\\'))
        ++j;
      i = (j < s.size() && s[j] == '\x1B') ? j + 1 : j;
    } else if (kind == '(' || kind == ')') {
      // A character set choice has one more byte, as in ESC "(B".
      i += 2;
    } else {
      i += 1;
    }
    // A cursor move separates words that were not written side by side.
    text += ' ';
  }
  return text;
}

const std::vector<std::string>& WriteSyscalls() {
  static const std::vector<std::string> kCalls = {"openat",    "write",     "pwrite64",  "fsync",
                                                  "fdatasync", "ftruncate", "unlink",    "unlinkat",
                                                  "rename",    "renameat",  "renameat2", "flock"};
  return kCalls;
}

// Returns the highest useful `when` for Injected. With three fsyncs in thread 100 and one in
// thread 101 the answer is 3, not 4. An empty runner means RunProgram.
int CountCalls(const RunSpec& run, const std::string& syscall,
               const std::function<RunResult(const RunSpec&)>& runner) {
  std::string log = StraceLogPath();
  RunSpec traced = UnderStrace(run, {"-e", "trace=" + syscall, "-o", log});
  RunResult r = runner ? runner(traced) : RunProgram(traced);
  // The log is read and removed before the result is checked, so a failed run leaves no file
  // behind.
  std::string text = ReadFile(log);
  ::unlink(log.c_str());
  if (!r.Completed()) throw std::runtime_error("the counting run failed: " + r.Describe());
  // strace counts a call per thread for its when=: a save group's flushes
  // come from threads of their own, so the points are those of the thread
  // that makes the most (every when= up to it fires in some thread).
  std::map<std::string, int> counts;
  std::istringstream lines(text);
  std::string line;
  // The parenthesis keeps "rename" from matching "renameat". A call split over two lines is
  // counted by its first, which holds the name and the parenthesis.
  const std::string call = syscall + "(";
  while (std::getline(lines, line))
    if (line.find(call) != std::string::npos && line.find("resumed>") == std::string::npos)
      ++counts[line.substr(0, line.find(' '))];
  int count = 0;
  for (const auto& [thread, n] : counts) count = std::max(count, n);
  return count;
}

// Tampers with the call numbered `when`, counted from 1 in each thread: "fsync", "error=EIO" and 2
// give inject=fsync:error=EIO:when=2.
RunSpec Injected(const RunSpec& run, const std::string& syscall, const std::string& action,
                 int when) {
  return UnderStrace(run, {"-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                           "inject=" + syscall + ":" + action + ":when=" + std::to_string(when)});
}

namespace {

// Splits the text between a call's parentheses at its top-level commas.
std::vector<std::string> SplitArgs(std::string_view text) {
  // Commas inside quotes or brackets do not split: 3<a,b>, "x,y", 7 gives three arguments, with
  // quotes and brackets kept for TracedPath.
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      current += c;
      if (c == '\\' && i + 1 < text.size())
        current += text[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  // Empty text gives no arguments rather than one empty one.
  if (!current.empty()) args.push_back(current);
  return args;
}

// "name(args) = result" -> the call; false for a line of another shape.
// strace pads short calls with blanks before the "=".
bool ParseCall(std::string_view line, TracedCall& call) {
  std::size_t open = line.find('(');
  // The last " = " is taken, since a quoted argument may contain one too.
  std::size_t eq = line.rfind(" = ");
  if (open == std::string_view::npos || eq == std::string_view::npos || eq < open) return false;
  // eq is the blank before "=", so searching back from it skips the padding and must arrive at the
  // closing parenthesis.
  std::size_t close = line.find_last_not_of(' ', eq);
  if (close == std::string_view::npos || close <= open || line[close] != ')') return false;
  call.name = std::string(line.substr(0, open));
  call.args = SplitArgs(line.substr(open + 1, close - open - 1));
  call.returned = std::string(line.substr(eq + 3));
  // Only the leading number counts: "3</r/a>" gives 3 and "-1 ENOENT (...)" gives -1, while
  // `returned` keeps the full text.
  call.result = std::strtoll(call.returned.c_str(), nullptr, 10);
  return true;
}

}  // namespace

// Calls come back in log order, and one that was interrupted stands where it finished, not where
// it began. The -y option adds the path to each descriptor, which is what TracedPath reads.
std::vector<TracedCall> TraceCalls(const RunSpec& run, const std::vector<std::string>& syscalls,
                                   const std::function<RunResult(const RunSpec&)>& runner) {
  std::string log = StraceLogPath();
  std::string list;
  for (const std::string& s : syscalls) list += (list.empty() ? "" : ",") + s;
  RunSpec traced = UnderStrace(run, {"-y", "-e", "trace=" + list, "-o", log});
  RunResult r = runner ? runner(traced) : RunProgram(traced);
  std::string text = ReadFile(log);
  ::unlink(log.c_str());
  if (!r.Completed()) throw std::runtime_error("the traced run failed: " + r.Describe());
  // With -f each line starts with the process id; a call another process
  // interrupted is shown as "name(args <unfinished ...>", then "<... name resumed>rest".
  std::vector<TracedCall> calls;
  std::map<std::string, std::string> unfinished;  // pid -> the call's first part
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The process id is padded to a width of its own: "6427  openat(...".
    std::size_t space = line.find(' ');
    std::size_t start = line.find_first_not_of(' ', space);
    if (space == std::string::npos || start == std::string::npos) continue;
    std::string pid = line.substr(0, space);
    std::string rest = line.substr(start);
    const std::string kUnfinished = " <unfinished ...>";
    if (rest.size() > kUnfinished.size() &&
        rest.compare(rest.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
      // A thread is in one call at a time, so one stored part per id is enough.
      unfinished[pid] = rest.substr(0, rest.size() - kUnfinished.size());
      continue;
    }
    if (rest.rfind("<... ", 0) == 0) {
      std::size_t resumed = rest.find(" resumed>");
      if (resumed == std::string::npos) continue;
      // Joins the halves, 9 being the length of " resumed>": "fsync(3</r/a>" and ") = 0" make a
      // line ParseCall can read.
      rest = unfinished[pid] + rest.substr(resumed + 9);
      unfinished.erase(pid);
    }
    TracedCall call;
    call.pid = pid;
    if (ParseCall(rest, call)) calls.push_back(std::move(call));
  }
  return calls;
}

// Takes a quoted path or a descriptor with its path, and gives "" for arguments of neither form,
// such as "7".
std::string TracedPath(std::string_view arg) {
  if (!arg.empty() && arg.front() == '"') {
    std::string text;
    for (std::size_t i = 1; i < arg.size() && arg[i] != '"'; ++i) {
      if (arg[i] != '\\' || i + 1 >= arg.size()) {
        text += arg[i];
        continue;
      }
      char e = arg[++i];
      if (e == 'x' && i + 2 < arg.size()) {
        text += static_cast<char>(std::stoi(std::string(arg.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else if (e >= '0' && e <= '7') {
        int value = 0;
        int digits = 0;
        // Up to three octal digits: \303 is 3*64 + 0*8 + 3 = 195. The loop stops one past the last
        // digit, so i steps back for the outer loop's own increment.
        while (digits < 3 && i < arg.size() && arg[i] >= '0' && arg[i] <= '7') {
          value = value * 8 + (arg[i++] - '0');
          ++digits;
        }
        --i;
        text += static_cast<char>(value);
      } else {
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    }
    return text;
  }
  std::size_t open = arg.find('<');
  // An empty argument has no "<", so back() is not reached for it.
  if (open == std::string_view::npos || arg.back() != '>') return "";
  // Quoting the inner text reuses the decoding above: "3</r/work>" has 10 characters with "<" at
  // 1, leaving the 7 of /r/work.
  return TracedPath("\"" + std::string(arg.substr(open + 1, arg.size() - open - 2)) + "\"");
}

// Probes once and remembers the answer. Tracing a trivial program also shows whether tracing is
// permitted here, not just whether strace is installed.
bool StraceWorks() {
  static const bool works = [] {
    RunSpec probe;
    probe.argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "true"};
    RunResult r = RunProgram(probe);
    return r.Completed();
  }();
  return works;
}

namespace {
// Cuts longer text and pads shorter text with blanks: "IL" in a width of 3 becomes "IL ". The
// record must already reach at + width, as nothing here makes it grow.
void PutText(std::string& record, std::size_t at, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) record[at + i] = i < text.size() ? text[i] : ' ';
}
// Low byte first whatever the host's byte order: 300 is stored as 2C 01.
void PutI16(std::string& record, std::size_t at, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  record[at] = static_cast<char>(u & 0xFF);
  record[at + 1] = static_cast<char>(u >> 8);
}
// Shifting the unsigned form keeps negative values well defined: -1 becomes four FF bytes.
void PutI32(std::string& record, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    record[at + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
}  // namespace

// The fields fill all 207 bytes, the last taking 5 from 202. It holds a blank and the number, so
// 42 is stored as " 42  " and digits past the fourth are cut.
std::string BatchRecordBytes(std::string_view name, std::string_view handle, std::int16_t security,
                             char mark, int userNumber) {
  std::string r(207, ' ');
  PutText(r, 0, 40, name);
  PutText(r, 40, 40, handle);
  PutI16(r, 80, security);
  PutText(r, 82, 12, "555-0100");
  PutText(r, 94, 12, "555-0199");
  PutText(r, 106, 40, "1 Elm Street");
  PutText(r, 146, 32, "Springfield");
  PutText(r, 178, 3, "IL");
  PutText(r, 181, 10, "62701");
  PutText(r, 191, 10, " 1/ 2/ 70");
  r[201] = mark;
  std::string number = " " + std::to_string(userNumber);
  PutText(r, 202, 5, number);
  return r;
}

// Starts from zeros, so the gaps between fields stay zero while text fields are padded with
// blanks.
std::string UserRecordBytes(const UserFields& u) {
  std::string r(1048, '\0');
  PutText(r, 0, 40, u.handle);
  PutText(r, 40, 40, u.name);
  PutText(r, 80, 40, u.address);
  PutText(r, 120, 32, u.city);
  PutText(r, 152, 3, u.state);
  PutText(r, 155, 10, u.zip);
  PutText(r, 165, 12, u.homePhone);
  PutText(r, 177, 12, u.dataPhone);
  // Three 16-bit values at 337, 339 and 341, ending where the flags begin at 343.
  for (std::size_t i = 0; i < 3; ++i) PutI16(r, 337 + 2 * i, u.birthday[i]);
  PutText(r, 343, 26, u.flags);
  PutI16(r, 373, u.security);
  PutI32(r, 385, u.calls);
  PutI32(r, 822, u.uploads);
  PutI32(r, 830, u.downloads);
  PutI32(r, 838, u.posts);
  PutI32(r, 852, u.credits);
  return r;
}

// Two 16-bit numbers at 0 and 2; the other 12 bytes stay zero.
std::string ControlRecordBytes(int checked, int fresh) {
  std::string c(16, '\0');
  PutI16(c, 0, static_cast<std::int16_t>(checked));
  PutI16(c, 2, static_cast<std::int16_t>(fresh));
  return c;
}

// The last line gets its CR LF too, and an empty list gives an empty string.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

fs::path BinDir() { return QUILLET_BIN_DIR; }

ScratchRoot::ScratchRoot(std::string_view tag) {
  std::string templ =
      (fs::temp_directory_path() / ("quillet-" + std::string(tag) + "-XXXXXX")).string();
  // mkdtemp writes the final name into templ itself, so path_ is taken from it afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchRoot::~ScratchRoot() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Totals add up in full, but at most ten findings are kept, so faults can exceed the number of
// texts listed.
void SweepCount::Add(const SweepCount& other) {
  points += other.points;
  alike += other.alike;
  faults += other.faults;
  for (const auto& f : other.findings)
    if (findings.size() < 10) findings.push_back(f);
}

void SweepCount::Fault(std::string what) {
  ++faults;
  if (findings.size() < 10) findings.push_back(std::move(what));
}

void PrintSweep(std::string_view what, const SweepCount& count) {
  std::cout << "[ sweep ] " << what << ": " << count.points << " points tried";
  if (count.alike > 0) std::cout << " (" << count.alike << " more alike one tried)";
  std::cout << ", " << count.faults << " faults found\n";
  for (const auto& f : count.findings) std::cout << "          " << f << "\n";
  std::cout.flush();
}

void PrintSweep(std::string_view what, const SweepCount& count,
                std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  // A stream of its own keeps the fixed, one-digit format from sticking to std::cout; 12.34
  // seconds prints as "(12.3 s)".
  std::ostringstream line;
  line << what << " (" << std::fixed << std::setprecision(1) << seconds << " s)";
  PrintSweep(line.str(), count);
}

}  // namespace quillet::reliability
