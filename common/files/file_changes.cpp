/*
 * Deletes working files or creates them empty, resolving each DOS name under the caller's lock,
 * which must still be held.
 */
#include "common/files/file_changes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <filesystem>

#include "common/files/checked_directory.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"

namespace quillet {

void DeleteDosFile([[maybe_unused]] const ChangingLock& lock, const DosName& dosName) {
  assert(lock.Held() && "a deletion with the lock let go");
  std::filesystem::path p = ResolveDosPath(lock.context(), dosName);
  if (LocatedFile::Locate(lock.context(), p, FinalLink::kKeep).Unlink() != 0)
    ThrowFileError(errno, dosName, p);
  // Reached only once the file is gone; a cached listing would otherwise keep offering its name.
  DosListingRemoved(p);
}

void TouchDosFile([[maybe_unused]] const ChangingLock& lock, const DosName& dosName) {
  assert(lock.Held() && "a file made with the lock let go");
  std::filesystem::path p = ResolveDosPath(lock.context(), dosName);
  struct stat st {};
  // Without O_TRUNC existing contents stay. The returned descriptor is dropped at once, as only
  // the file's existence matters.
  OpenRegularFile(lock.context(), dosName, p, O_WRONLY | O_CREAT | O_APPEND, st);
}

}  // namespace quillet
