// The one error type of the file, printer and console layers, and the
// platform's error numbers and messages as the programs report them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"

namespace quillet {

// The platform's error numbers, as the programs report them.
enum DosErrorNumber : int {
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// "File not found" for 53 and so on; "Unprintable error" for a number not in the table.
std::string_view DosErrorMessage(int number);

// What failed. The printer's faults (25, 27 and 57) are the ones a sysop
// mends at the printer; a file's input/output error shares the number 57
// and is no such fault.
enum class ErrorDevice { kFile, kPrinter };

// Every failure of the file, printer and console layers. `file` names what it
// concerns (the DOS name as the program spelled it) and may be empty.
class DosError : public std::runtime_error {
 public:
  explicit DosError(int number, std::string file = {}, ErrorDevice device = ErrorDevice::kFile);
  explicit DosError(int number, const DosName& file) : DosError(number, file.str()) {}
  int number() const { return number_; }
  const std::string& file() const { return file_; }
  ErrorDevice device() const { return device_; }

  // What the system said: the errno of the failed call (0 when none) and the
  // Linux path it was made on (empty when not known), shown on standard
  // error beside the DOS message.
  DosError& Because(int systemError, std::string linuxPath = {});
  int systemError() const { return systemError_; }
  const std::string& linuxPath() const { return linuxPath_; }
  // What the sysop can do about it, shown last; it takes the place of the
  // drive hint.
  DosError& WithHint(std::string hint);
  const std::string& hint() const { return hint_; }

 private:
  int number_;
  std::string file_;
  ErrorDevice device_;
  int systemError_ = 0;
  std::string linuxPath_;
  std::string hint_;
};

// The ways an error is worded, one for each place it is shown. Without a
// file name each is the message alone ("error 62: " + message for kNumbered).
enum class ErrorStyle {
  kCommandLine,  // "File not found - QLSET.CFG", as the command processor says it; what()
  kNightLog,     // "File not found: QLSET.CFG", QLBULL's line on standard error
  kAfterScreen,  // "File not found (QLSET.CFG)", QLETINIT's once its terminal is restored
  // "error 53: File not found (QLSET.CFG)", QLET's, with the number its screen showed
  kNumbered,
};

// Except in kCommandLine, "Path not found" on a drive no QUILLET_DRIVE_
// variable maps is followed by the variable to set.
std::string FormatDosError(const DosError& error, ErrorStyle style);

// The line a program writes on standard error: FormatDosError's documented
// part, then what the system said, "(/srv/quillet/quillet.lck: Read-only
// file system)", where it says more than the message, then the hint.
// "Permission denied: quillet.lck (/srv/quillet/quillet.lck: Read-only file system)"
std::string ReportDosError(const DosError& error, ErrorStyle style);

// The absolute form of a path relative to the working directory, for
// ReportDosError; `p` itself when that cannot be had.
std::string AbsoluteLinuxPath(const std::filesystem::path& p);

// "QUILLET_DRIVE_C" for a name starting "C:" or "c:"; empty for a name on no drive.
std::string DriveVariable(const DosName& dosName);

// The hint that goes with error `number` about `dosName`: "set
// QUILLET_DRIVE_C to the directory that stands for drive C:" when it is
// "Path not found" on drive C: and that variable is unset or empty, since
// then the path was never looked for; "QUILLET_DRIVE_C=/srv/bbs does not
// exist" when the variable names no directory; otherwise empty.
std::string UnmappedDriveHint(int number, const DosName& dosName);

// errno of a failed call -> the DOS error number it stands for.
int DosErrorFromErrno(int err);

}  // namespace quillet
