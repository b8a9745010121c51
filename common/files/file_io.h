// The small system-call steps the file layer is built from, each turning a
// failure into the DosError that names the file concerned.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/files/checked_directory.h"
#include "common/files/dos_name.h"
#include "common/files/unique_fd.h"

struct stat;

namespace quillet {

struct RunContext;

// A failed call on `p` (resolved from `dosName`): a missing file whose
// directory is missing too is "Path not found", not "File not found".
[[noreturn]] void ThrowFileError(int err, const DosName& dosName, const std::filesystem::path& p);

// All of `data` written at `offset` (WriteFully); a failure is the DosError
// naming the file.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset,
              const DosName& dosName, const std::filesystem::path& p);
// Up to `size` bytes read at `offset`, fewer only where the file ends
// (ReadFully): the count read. A failure is the DosError naming the file.
std::size_t ReadAll(int fd, void* buffer, std::size_t size, std::int64_t offset,
                    const DosName& dosName, const std::filesystem::path& p);
// fsync; a descriptor that cannot be flushed (EINVAL) is not an error.
void SyncFd(int fd, const DosName& dosName, const std::filesystem::path& p);
namespace detail {
// The rename is only durable once the directory entry is on the disk. Only
// the saves call it, after a rename made under the lock: the directory
// holding `file` is flushed, through the walk's descriptor where it was
// walked. A failure is the DosError naming `dosName`, the file renamed
// there, with the directory's Linux detail, as a failed flush of the file
// itself is; a file system that cannot flush a directory (EINVAL), or a
// directory this account may write but not open (EACCES), is not an error.
void SyncDirectory(const LocatedFile& file, const DosName& dosName);
}  // namespace detail

// Opens `p` (resolved from `dosName`) as an input file: without blocking and
// without taking a terminal, so a FIFO or a device planted at the name can
// neither hang the program nor be acted on, and only when it is a regular
// file; anything else is error 75 naming the file, refused before it is
// opened. `flags` are those of open(2) (O_CREAT creates a missing file);
// `st` receives the status at the open: reads go no further than st.st_size.
UniqueFd OpenRegularFile(const RunContext& context, const DosName& dosName,
                         const std::filesystem::path& p, int flags, struct stat& st);
// The same for a file known only by its Linux path; errors name the path.
UniqueFd OpenRegularFile(const RunContext& context, const std::filesystem::path& p, int flags,
                         struct stat& st);

// The whole file as long as it was at the open; error 53 when it does not
// exist, 75 when it is not a regular file.
std::string ReadWholeFile(const RunContext& context, const DosName& dosName);
// The same of a file OpenRegularFile opened, with the status it gave.
std::string ReadOpenedFile(int fd, const struct stat& st, const DosName& dosName,
                           const std::filesystem::path& p);
std::string ReadOpenedFile(int fd, const struct stat& st, const std::filesystem::path& p);

// The mode a new file is given: 0666 less the umask.
mode_t NewFileMode();

bool DosFileExists(const RunContext& context, const DosName& dosName);

}  // namespace quillet
