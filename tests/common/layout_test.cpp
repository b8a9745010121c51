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

// The file layer's system calls go through its table (common/files/syscalls.h),
// so a test can fail any of them in its own process: in common/files/ and
// common/formats/ no source but the table's own calls open, openat, read,
// pread, write, pwrite, fsync, fdatasync, rename, renameat, unlink,
// ftruncate, copy_file_range, fallocate, flock, sync_file_range, fstat,
// stat, lstat, close, fchown, fchmod, opendir, readdir or closedir (or the
// *at forms the table has) itself,
// with "::" or without. The console's calls on terminals, pipes and the
// printer's device are its own and are not looked at.
TEST(SourceLayout, TheFileLayersSystemCallsGoThroughItsTable) {
  static const std::regex kRawCall(
      R"re((?:^|[^A-Za-z0-9_.>:])(?:::)?(open|openat|read|pread|write|pwrite|fsync|fdatasync|)re"
      R"re(rename|renameat|unlink|unlinkat|ftruncate|copy_file_range|fallocate|flock|)re"
      R"re(sync_file_range|fstat|fstatat|stat|lstat|close|fchown|fchmod|opendir|fdopendir|)re"
      R"re(readdir|closedir)\s*\()re");
  const fs::path top = QUILLET_SOURCE_DIR;
  int files = 0;
  for (const char* room : {"common/files", "common/formats"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / room)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string name = fs::relative(entry.path(), top).string();
      if (name == "common/files/syscalls.cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string text;
      for (int number = 1; std::getline(in, text); ++number) {
        text = text.substr(0, text.find("//"));
        std::smatch m;
        if (std::regex_search(text, m, kRawCall))
          ADD_FAILURE() << name << ":" << number << " calls " << m[1].str()
                        << " itself, not through Sys(): " << text;
      }
    }
  }
  EXPECT_GT(files, 20) << "the sources were not found under " << QUILLET_SOURCE_DIR;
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
