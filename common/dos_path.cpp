/*
 * Resolves DOS names to POSIX paths and runs simple operations on them: the existence test,
 * deletion and touch. DriveVariable decides whether a name starts with a drive letter;
 * ResolveDosPath and UnmappedDriveHint both rely on it, so an error and its hint concern the same
 * variable. Each operation resolves its name first and can therefore throw DosError before it
 * reaches the file.
 */
#include "common/dos_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/dos_error.h"
#include "common/file_io.h"
#include "common/text.h"
#include "common/unique_fd.h"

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
// the exact spelling first, else the first match in name order, else none.
std::optional<std::string> MatchInDirectory(const fs::path& dir, const std::string& component,
                                            std::string_view dosName) {
  std::error_code ec;
  if (fs::symlink_status(dir / component, ec).type() != fs::file_type::not_found && !ec)
    return component;
  std::optional<std::string> best;
  fs::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return std::nullopt;
  // A directory that cannot be read is an error, not a sign that the file is
  // missing: taken as missing, the file would be created a second time under
  // another letter case beside the real one.
  if (ec) throw DosError(DosErrorFromErrno(ec.value()), std::string(dosName));
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    // The smallest matching name wins, so the result does not depend on the order in which the
    // directory lists its entries.
    if (SameNameIgnoringCase(name, component) && (!best || name < *best)) best = name;
  }
  return best;
}

}  // namespace

// An empty result means no drive prefix: "c:\x" and "C:x" both give QUILLET_DRIVE_C, while "1:x"
// gives nothing and is resolved as an ordinary name.
std::string DriveVariable(std::string_view dosName) {
  if (dosName.size() < 2 || dosName[1] != ':') return {};
  const char letter = UpperCase(dosName[0]);
  if (letter < 'A' || letter > 'Z') return {};
  return std::string("QUILLET_DRIVE_") + letter;
}

std::string UnmappedDriveHint(int number, std::string_view dosName) {
  if (number != kPathNotFound) return {};
  const std::string variable = DriveVariable(dosName);
  if (variable.empty()) return {};
  const char* root = std::getenv(variable.c_str());
  // With the variable set, error 76 has another cause, such as a missing directory, and the hint
  // would mislead.
  if (root != nullptr && *root != '\0') return {};
  return "set " + variable + " to the directory that stands for drive " + variable.back() + ":";
}

fs::path ResolveDosPath(std::string_view dosName) {
  if (dosName.empty() || dosName.find('\0') != std::string_view::npos)
    throw DosError(kBadFileName, std::string(dosName));
  std::string_view rest = dosName;
  fs::path result;
  if (const std::string variable = DriveVariable(dosName); !variable.empty()) {
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') throw DosError(kPathNotFound, std::string(dosName));
    result = root;
    // Dropping "X:" may leave a leading separator; it yields an empty component that is skipped,
    // so the path stays below the drive's directory.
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
    // Once a component is missing, the rest keep their spelling without further directory
    // searches, even after a "..".
    if (component != ".." && matching) {
      auto match = MatchInDirectory(result.empty() ? fs::path(".") : result, component, dosName);
      if (match) component = *match;
      else matching = false;
    }
    result /= component;
  }
  return result.empty() ? fs::path(".") : result;
}

bool DosFileExists(std::string_view dosName) {
  std::error_code ec;
  return fs::is_regular_file(ResolveDosPath(dosName), ec);
}

void DeleteDosFile(std::string_view dosName) {
  fs::path p = ResolveDosPath(dosName);
  // unlink removes the entry itself, so for a symbolic link the link goes and its target stays.
  if (::unlink(p.c_str()) != 0) ThrowFileError(errno, dosName, p);
}

void TouchDosFile(std::string_view dosName) {
  fs::path p = ResolveDosPath(dosName);
  struct stat st {};
  // O_CREAT without O_TRUNC asks for a new file only when there is none and leaves existing bytes
  // alone.
  OpenRegularFile(dosName, p, O_WRONLY | O_CREAT | O_APPEND, st);
}

}  // namespace quillet
