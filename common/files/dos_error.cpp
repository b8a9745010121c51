/*
 * Turns DOS error numbers, file names and errno values into the text shown to people. The
 * documented part of a message is built in one place and shared by what(), FormatDosError and
 * ReportDosError, which differ in what they append: a drive hint, or the system's detail followed
 * by one hint. The drive hints read the environment when the message is made, not when the error
 * is thrown, so both must happen under the same settings.
 */
#include "common/files/dos_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/files/file_system.h"
#include "common/process/environment.h"
#include "common/text/text.h"

namespace quillet {

namespace {

struct ErrorText {
  int number;
  std::string_view text;
};

// Searched from the top by DosErrorMessage; a number without a row here is worded "Unprintable
// error".
constexpr ErrorText kErrorTexts[] = {
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

// The errno that merely says the DOS message again: left out beside it.
bool RepeatsMessage(int number, int err) {
  // Only an exact restatement counts. EROFS also becomes error 70, but it is not listed, so
  // "Read-only file system" still appears beside "Permission denied".
  switch (err) {
    case ENOENT: return number == kFileNotFound || number == kPathNotFound;
    case EACCES: return number == kPermissionDenied;
    case ENOSPC: return number == kDiskFull;
    case EIO: return number == kDeviceIoError;
    default: return false;
  }
}

// "/srv/quillet/quillet.lck: Read-only file system", each half only where
// it says more than the documented part.
std::string SystemDetail(const DosError& error) {
  // An error raised for a file known only by its Linux path carries that path as its file name,
  // and it would otherwise be printed twice.
  std::string path = error.linuxPath() == error.file() ? std::string() : error.linuxPath();
  std::string reason;
  if (error.systemError() != 0 && !RepeatsMessage(error.number(), error.systemError()))
    reason = std::strerror(error.systemError());
  // With one half empty the sum is the other half without a stray colon; with both empty it is
  // empty, which ReportDosError takes as no detail.
  if (path.empty() || reason.empty()) return path + reason;
  return path + ": " + reason;
}

std::string WithHint(const std::string& text, const std::string& hint, ErrorStyle style) {
  if (hint.empty()) return text;
  return style == ErrorStyle::kNightLog ? text + " (" + hint + ")" : text + "; " + hint;
}

// "QUILLET_DRIVE_C=/srv/bbs does not exist" for "Path not found" on a drive
// whose variable names no directory.
std::string MissingDriveRootHint(int number, const DosName& dosName) {
  if (number != kPathNotFound) return {};
  const std::string variable = DriveVariable(dosName);
  const char* root = variable.empty() ? nullptr : ReadEnvironment(variable.c_str());
  // An unset or empty variable belongs to UnmappedDriveHint, so the two hints never apply to the
  // same error.
  if (root == nullptr || *root == '\0') return {};
  std::error_code ec;
  const auto type = detail::TypeOf(root, ec);
  if (type == std::filesystem::file_type::directory) return {};
  return variable + "=" + root +
         (type == std::filesystem::file_type::not_found ? " does not exist"
                                                        : " is not a directory");
}

std::string Worded(int number, const std::string& file, ErrorStyle style) {
  std::string text;
  // Added before the file name is looked at, so an error without a file keeps its number: 61 gives
  // "error 61: Disk full".
  if (style == ErrorStyle::kNumbered) text = "error " + std::to_string(number) + ": ";
  text += DosErrorMessage(number);
  if (file.empty()) return text;
  switch (style) {
    case ErrorStyle::kCommandLine: return text + " - " + file;
    case ErrorStyle::kNightLog: return text + ": " + file;
    case ErrorStyle::kAfterScreen:
    case ErrorStyle::kNumbered: return text + " (" + file + ")";
  }
  return text;
}

}  // namespace

std::string_view DosErrorMessage(int number) {
  for (const auto& e : kErrorTexts)
    if (e.number == number) return e.text;
  return "Unprintable error";
}

// The base class is initialised first, so Worded reads the file name before it is moved into
// file_. what() is fixed here; Because and WithHint do not alter it.
DosError::DosError(int number, std::string file, ErrorDevice device)
    : std::runtime_error(Worded(number, file, ErrorStyle::kCommandLine)),
      number_(number),
      file_(std::move(file)),
      device_(device) {}

// Returns the error itself so that it can be filled in within the throw expression. A second call
// replaces both values, and leaving out the path clears an earlier one.
DosError& DosError::Because(int systemError, std::string linuxPath) {
  systemError_ = systemError;
  linuxPath_ = std::move(linuxPath);
  return *this;
}

DosError& DosError::WithHint(std::string hint) {
  hint_ = std::move(hint);
  return *this;
}

std::string FormatDosError(const DosError& error, ErrorStyle style) {
  std::string text = Worded(error.number(), error.file(), style);
  // Beside the program's own report, not in the command processor's line.
  if (style == ErrorStyle::kCommandLine) return text;
  // The error's own hint and system detail are left to ReportDosError.
  return WithHint(text, UnmappedDriveHint(error.number(), DosName(error.file())), style);
}

std::string ReportDosError(const DosError& error, ErrorStyle style) {
  std::string text = Worded(error.number(), error.file(), style);
  if (style == ErrorStyle::kCommandLine) return text;
  if (const std::string detail = SystemDetail(error); !detail.empty()) text += " (" + detail + ")";
  std::string hint = error.hint();
  if (hint.empty()) hint = UnmappedDriveHint(error.number(), DosName(error.file()));
  if (hint.empty()) hint = MissingDriveRootHint(error.number(), DosName(error.file()));
  return WithHint(text, hint, style);
}

std::string AbsoluteLinuxPath(const std::filesystem::path& p) {
  std::error_code ec;
  // Normalising works on the text alone: "/srv/a/../b" becomes "/srv/b" without following links.
  std::filesystem::path absolute = detail::AbsolutePath(p, ec).lexically_normal();
  if (ec) return p.string();
  // "/srv/quillet", not "/srv/quillet/" for the directory itself.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute.string();
}

// ENOENT is always 53 here, since errno cannot tell a missing file from a missing directory;
// ThrowFileError checks the directory and changes it to 76.
int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP: return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kPermissionDenied;
    case ENAMETOOLONG: return kBadFileName;
    case EBADF: return kBadFileNameOrNumber;
    case EBUSY: return kFileAlreadyOpen;
    case EIO: return kDeviceIoError;
    default: return kPathFileAccessError;
  }
}

std::string DriveVariable(const DosName& name) {
  const std::string_view dosName = name.text();
  // The length is tested first because a one-character name has no second character to read.
  if (dosName.size() < 2 || dosName[1] != ':') return {};
  const char letter = UpperCase(dosName[0]);
  if (letter < 'A' || letter > 'Z') return {};
  return std::string("QUILLET_DRIVE_") + letter;
}

std::string UnmappedDriveHint(int number, const DosName& dosName) {
  if (number != kPathNotFound) return {};
  const std::string variable = DriveVariable(dosName);
  if (variable.empty()) return {};
  const char* root = ReadEnvironment(variable.c_str());
  // The same test by which ResolveDosPath refuses the drive with error 76.
  if (root != nullptr && *root != '\0') return {};
  // The variable's last character is the drive letter: QUILLET_DRIVE_C gives "C:".
  return "set " + variable + " to the directory that stands for drive " + variable.back() + ":";
}

}  // namespace quillet
