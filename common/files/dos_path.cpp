#include "common/files/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/files/dos_error.h"
#include "common/text/text.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

// The name in `dir` that matches `component` without regard to letter case:
// for a directory the exact spelling first, else the first match in name
// order, else none; for the file name itself the one match, and two are an
// error (every spelling of the name must come to the same file).
std::optional<std::string> MatchInDirectory(const fs::path& dir, const std::string& component,
                                            std::string_view dosName, bool fileName) {
  std::error_code ec;
  if (!fileName && fs::symlink_status(dir / component, ec).type() != fs::file_type::not_found &&
      !ec)
    return component;
  std::optional<std::string> best;
  fs::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return std::nullopt;
  // A directory that cannot be read is an error, not a sign that the file is
  // missing: taken as missing, the file would be created a second time under
  // another letter case beside the real one.
  if (ec)
    throw DosError(DosErrorFromErrno(ec.value()), std::string(dosName))
        .Because(ec.value(), AbsoluteLinuxPath(dir));
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (!SameNameIgnoringCase(name, component)) continue;
    // Two files for one DOS name (QLPRINT.DAT brought from the DOS machine
    // beside the qlprint.dat made here): whichever one were taken, another
    // spelling elsewhere could take the other, and records written to one
    // would be looked for in the other. Refused, naming both.
    if (fileName && best) {
      const auto [first, second] = std::minmax(name, *best);
      throw DosError(kPathFileAccessError,
                     first + " and " + second + " differ only in letter case");
    }
    if (!best || name < *best) best = name;
  }
  return best;
}

}  // namespace

fs::path ResolveDosPath(std::string_view dosName) {
  if (dosName.empty() || dosName.find('\0') != std::string_view::npos)
    throw DosError(kBadFileName, std::string(dosName));
  std::string_view rest = dosName;
  fs::path result;
  if (const std::string variable = DriveVariable(dosName); !variable.empty()) {
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') throw DosError(kPathNotFound, std::string(dosName));
    result = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    result = "/";
  }
  bool matching = true;  // false once a component does not exist
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(0, end));
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (component.empty() || component == ".") continue;
    if (component != ".." && matching) {
      const bool fileName = rest.find_first_not_of("\\/") == std::string_view::npos;
      auto match =
          MatchInDirectory(result.empty() ? fs::path(".") : result, component, dosName, fileName);
      if (match)
        component = *match;
      else
        matching = false;
    }
    result /= component;
  }
  return result.empty() ? fs::path(".") : result;
}

}  // namespace quillet
