/*
 * Turns errno values into DOS error numbers and those numbers into message text; a DosError builds
 * its what() text once, at construction, from both the table message and the file name.
 */
#include "common/dos_error.h"

#include <cerrno>

namespace quillet {

namespace {

struct ErrorText {
  int number;
  std::string_view text;
};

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

// Number 53 with "A.DAT" gives "File not found - A.DAT"; with an empty name the message stands
// alone.
std::string ReportText(int number, const std::string& file) {
  std::string text(DosErrorMessage(number));
  if (!file.empty()) text += " - " + file;
  return text;
}

}  // namespace

std::string_view DosErrorMessage(int number) {
  for (const auto& e : kErrorTexts)
    if (e.number == number) return e.text;
  return "Unprintable error";
}

// The base class is initialised before the members, so ReportText still sees the name that the
// last initialiser moves away.
DosError::DosError(int number, std::string file)
    : std::runtime_error(ReportText(number, file)), number_(number), file_(std::move(file)) {}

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
    // An errno without a case falls back to the general path/file error, so the result is always a
    // number that kErrorTexts has a text for.
    default: return kPathFileAccessError;
  }
}

}  // namespace quillet
