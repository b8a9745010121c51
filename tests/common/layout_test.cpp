// The rooms of the source tree and what each may include: common/ is layered
// (text and process at the bottom, files above them, formats and console
// above files and never each other), and no program includes another. Read from the include
// lines of the sources themselves, so a new include that breaks a rule fails
// here, naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quillet {
namespace {

namespace fs = std::filesystem;

struct Include {
  std::string from;  // the including file, relative to the source directory
  std::string to;    // the included one, as written
  int line;
};

std::vector<Include> IncludesUnder(const std::string& room) {
  std::vector<Include> found;
  const fs::path top = QUILLET_SOURCE_DIR;
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(top / room)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      std::smatch m;
      if (std::regex_search(text, m, kInclude))
        found.push_back({fs::relative(entry.path(), top).string(), m[1].str(), number});
    }
  }
  return found;
}

// The room a path stands in: "common/files" for common/files/x.h,
// "manager" for manager/x.cpp.
std::string RoomOf(const std::string& path) {
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos) return path;
  if (path.compare(0, slash, "common") != 0) return path.substr(0, slash);
  const std::size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? "common" : path.substr(0, next);
}

TEST(SourceLayout, EachRoomIncludesOnlyTheRoomsBelowIt) {
  // clang-format off
  const std::map<std::string, std::set<std::string>> kMayInclude = {
      {"common/text",    {"common/text"}},
      {"common/process", {"common/process"}},
      {"common/files",   {"common/text", "common/process", "common/files"}},
      {"common/formats", {"common/text", "common/process", "common/files", "common/formats"}},
      {"common/console", {"common/text", "common/process", "common/files", "common/console"}},
      {"manager",        {"common/text", "common/process", "common/files", "common/formats", "common/console", "manager"}},
      {"bulletins",      {"common/text", "common/process", "common/files", "common/formats", "common/console", "bulletins"}},
      {"setup",          {"common/text", "common/process", "common/files", "common/formats", "common/console", "setup"}},
      {"tools",          {"common/text", "common/process", "common/files", "common/formats", "common/console", "tools"}},
  };
  // clang-format on
  int checked = 0;
  for (const auto& [room, allowed] : kMayInclude) {
    for (const Include& inc : IncludesUnder(room)) {
      ++checked;
      const std::string target = RoomOf(inc.to);
      EXPECT_TRUE(allowed.count(target))
          << inc.from << ":" << inc.line << " includes \"" << inc.to << "\" (" << target
          << "), which " << room << " may not include";
    }
  }
  EXPECT_GT(checked, 100) << "the include lines were not found under " << QUILLET_SOURCE_DIR;
  // common/ holds nothing outside its rooms.
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLET_SOURCE_DIR) / "common")) {
    const std::string ext = entry.path().extension().string();
    EXPECT_FALSE(ext == ".h" || ext == ".cpp") << entry.path() << " stands outside the rooms";
  }
}

// Within common/, no two modules include each other, even through others:
// a module is a header with its source, so a loop would make neither one the
// lower.
TEST(SourceLayout, NoModuleOfCommonDependsOnItselfThroughOthers) {
  std::map<std::string, std::set<std::string>> edges;
  auto module = [](std::string path) { return path.substr(0, path.rfind('.')); };
  for (const Include& inc : IncludesUnder("common")) {
    if (inc.to.rfind("common/", 0) != 0) continue;
    const std::string from = module(inc.from), to = module(inc.to);
    if (from != to) edges[from].insert(to);
  }
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& m) {
    state[m] = 1;
    path.push_back(m);
    for (const std::string& next : edges[m]) {
      if (state[next] == 1) {
        std::string loop;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          loop += *it + " -> ";
        ADD_FAILURE() << "include loop: " << loop << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[m] = 2;
  };
  for (const auto& [m, unused] : edges)
    if (state[m] == 0) visit(m);
  EXPECT_GT(edges.size(), 20u);
}

// The sources of the programs and their library, each with its name
// relative to the source directory.
std::vector<std::pair<std::string, fs::path>> ProductionSources() {
  std::vector<std::pair<std::string, fs::path>> sources;
  const fs::path top = QUILLET_SOURCE_DIR;
  for (const char* room : {"common", "manager", "bulletins", "setup", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / room)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".h" || ext == ".cpp")
        sources.emplace_back(fs::relative(entry.path(), top).string(), entry.path());
    }
  }
  return sources;
}

// Every call on files goes through the system-call table
// (common/files/syscalls.h), so a test can fail any of them in its own
// process: in common/, manager/, bulletins/, setup/ and tools/ no source but
// the table's own makes a file-system call itself, with "::" or without, nor
// asks std::filesystem (by any name) or a C++ stream to touch the disk;
// std::filesystem::path and its manipulation stay. The calls below are the
// console's own, on terminals, pipes and the printer's device, and each
// named one must still be made where it is named.
TEST(SourceLayout, TheFileLayersSystemCallsGoThroughItsTable) {
  struct Allowed {
    const char* file;
    const char* call;
    const char* reason;
  };
  // clang-format off
  const Allowed kConsolesOwn[] = {
      {"common/console/terminal/terminal.cpp",      "read",  "the keys typed at the terminal"},
      {"common/console/terminal/terminal.cpp",      "write", "the screen sent to the terminal"},
      {"common/console/terminal/closing_pause.cpp", "read",  "the key that ends the closing pause"},
      {"common/console/print_command.cpp",          "read",  "the spooler command's error pipe"},
      {"common/console/print_supervisor.cpp",       "read",  "the supervisor's word that the spooler started"},
      {"common/console/print_supervisor.cpp",       "write", "that word, from a fork where Sys() may not be called"},
      {"common/console/print_supervisor.cpp",       "open",  "/dev/null, the spooler's output, in that fork"},
      {"common/console/print_supervisor.cpp",       "close", "the descriptors of that fork, none kept"},
      {"common/console/device_printer.cpp",         "open",  "the printer's device or file, opened to append"},
      {"common/console/device_printer.cpp",         "write", "lines sent to the printer's device"},
  };
  // clang-format on
  static const std::regex kRawCall(
      R"re((?:^|[^A-Za-z0-9_.>:])(?:::)?(open|openat|creat|read|pread|readv|preadv|write|)re"
      R"re(pwrite|writev|pwritev|fsync|fdatasync|sync_file_range|syncfs|rename|renameat|)re"
      R"re(renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|mkdtemp|mkstemp|mkostemp|ftruncate|)re"
      R"re(truncate|copy_file_range|sendfile|fallocate|flock|lockf|fstat|fstatat|stat|lstat|)re"
      R"re(statx|access|faccessat|close|fchown|chown|lchown|fchownat|fchmod|chmod|fchmodat|)re"
      R"re(opendir|fdopendir|readdir|closedir|scandir|readlink|readlinkat|realpath|getcwd|)re"
      R"re(chdir|fchdir|link|linkat|symlink|symlinkat|utimensat|futimens|fopen|freopen|fdopen|)re"
      R"re(mkfifo|mknod)\s*\()re");
  // The disk operations of std::filesystem, which the table's helpers
  // (common/files/file_system.h) stand in for.
  static const std::string kDiskOperations =
      "absolute|canonical|weakly_canonical|relative|proximate|copy|copy_file|copy_symlink|"
      "create_directory|create_directories|create_hard_link|create_symlink|"
      "create_directory_symlink|current_path|exists|equivalent|file_size|hard_link_count|"
      "last_write_time|permissions|read_symlink|remove|remove_all|rename|resize_file|space|"
      "status|symlink_status|temp_directory_path|is_block_file|is_character_file|"
      "is_directory|is_empty|is_fifo|is_other|is_regular_file|is_socket|is_symlink|"
      "directory_iterator|recursive_directory_iterator|directory_entry";
  static const std::regex kAlias(R"re(namespace\s+(\w+)\s*=\s*std::filesystem\s*;)re");
  static const std::regex kStream(
      R"re(std::(ifstream|ofstream|fstream|filebuf|fopen|freopen|tmpfile|remove|rename)\b)re");
  static const std::regex kUsing(R"re(using\s+(namespace\s+)?std::filesystem\b)re");
  std::set<std::pair<std::string, std::string>> used;
  int files = 0;
  for (const auto& [name, path] : ProductionSources()) {
    if (name == "common/files/syscalls.cpp") continue;
    ++files;
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string text; std::getline(in, text);)
      lines.push_back(text.substr(0, text.find("//")));
    std::string prefixes = "std::filesystem";
    for (const std::string& text : lines) {
      std::smatch m;
      if (std::regex_search(text, m, kAlias)) prefixes += "|" + m[1].str();
    }
    const std::regex operation("(?:^|[^A-Za-z0-9_])(?:" + prefixes + ")::(" + kDiskOperations +
                               ")\\b");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& text = lines[i];
      const std::string where = name + ":" + std::to_string(i + 1);
      for (std::sregex_iterator it(text.begin(), text.end(), kRawCall), end; it != end; ++it) {
        const std::string call = (*it)[1].str();
        const auto allowed =
            std::find_if(std::begin(kConsolesOwn), std::end(kConsolesOwn),
                         [&](const Allowed& a) { return name == a.file && call == a.call; });
        if (allowed == std::end(kConsolesOwn))
          ADD_FAILURE() << where << " calls " << call << " itself, not through Sys(): " << text;
        else
          used.insert({allowed->file, allowed->call});
      }
      std::smatch m;
      if (std::regex_search(text, m, operation))
        ADD_FAILURE() << where << " asks std::filesystem for " << m[1].str()
                      << ", not common/files/file_system.h: " << text;
      if (std::regex_search(text, m, kStream))
        ADD_FAILURE() << where << " opens a file through std::" << m[1].str()
                      << ", not the file layer: " << text;
      if (std::regex_search(text, m, kUsing))
        ADD_FAILURE() << where << " takes std::filesystem's names unqualified, out of this "
                      << "check's sight: " << text;
    }
  }
  EXPECT_GT(files, 100) << "the sources were not found under " << QUILLET_SOURCE_DIR;
  for (const Allowed& a : kConsolesOwn)
    EXPECT_TRUE(used.count({a.file, a.call}))
        << a.file << " no longer calls " << a.call << " (" << a.reason << "): take it off the list";
}

// The programs reach the disk only through entry points that take their run
// context, so nothing is opened, listed or made before the privilege is
// settled: no source in manager/, bulletins/, setup/ or tools/ includes the
// system-call table or names it, nor names the file layer's context-free
// forms (its detail:: namespace).
TEST(SourceLayout, TheProgramsReachTheDiskOnlyWithTheRunContext) {
  static const std::regex kTableInclude(R"re(^\s*#\s*include\s*"common/files/syscalls\.h")re");
  static const std::regex kTableName(R"re(\b(Sys|Syscalls|ReplacedSyscall|detail)\b)re");
  const fs::path top = QUILLET_SOURCE_DIR;
  int files = 0;
  for (const char* room : {"manager", "bulletins", "setup", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / room)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string name = fs::relative(entry.path(), top).string();
      ++files;
      std::ifstream in(entry.path());
      std::string text;
      for (int number = 1; std::getline(in, text); ++number) {
        const std::string where = name + ":" + std::to_string(number);
        const std::string code = text.substr(0, text.find("//"));
        if (std::regex_search(text, kTableInclude)) {
          ADD_FAILURE() << where << " includes the system-call table: " << text;
          continue;
        }
        for (std::sregex_iterator it(code.begin(), code.end(), kTableName), end; it != end; ++it)
          ADD_FAILURE() << where << " names " << (*it)[1].str()
                        << ", which takes no run context; ask common/files/file_system.h "
                        << "or the layer above it with the context: " << text;
      }
    }
  }
  EXPECT_GT(files, 50) << "the sources were not found under " << QUILLET_SOURCE_DIR;
}

// A run context is made by the privilege settlement alone: no production
// source includes the tests' factory or names it, and only privilege.cpp
// names the settlement's maker (run_context.h declares both as friends of
// the key).
TEST(SourceLayout, OnlyThePrivilegeSettlementMakesARunContext) {
  const fs::path top = QUILLET_SOURCE_DIR;
  int files = 0;
  for (const char* room : {"common", "manager", "bulletins", "setup", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / room)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string name = fs::relative(entry.path(), top).string();
      if (name == "common/files/run_context.h") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string text;
      for (int number = 1; std::getline(in, text); ++number) {
        if (text.find("tests/support/run_context.h") != std::string::npos ||
            text.find("RunContextFactoryForTests") != std::string::npos)
          ADD_FAILURE() << name << ":" << number << " reaches the tests' run context: " << text;
        if (name != "common/files/privilege.cpp" &&
            text.find("RunContextSettlement") != std::string::npos)
          ADD_FAILURE() << name << ":" << number << " names the privilege settlement's maker";
      }
    }
  }
  EXPECT_GT(files, 100) << "the sources were not found under " << QUILLET_SOURCE_DIR;
}

}  // namespace
}  // namespace quillet
