#include "common/atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dos_error.h"
#include "common/dos_path.h"
#include "common/file_io.h"
#include "common/scratch_file.h"
#include "common/unique_fd.h"

namespace quillet {

namespace fs = std::filesystem;

void ReplaceFileAtomically(std::string_view dosName, std::string_view contents) {
  fs::path p = ResolveDosPath(dosName);
  ScratchFile scratch(dosName, p);
  scratch.Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  scratch.Commit();
}

void CopyFileAtomically(std::string_view from, std::string_view to, CopyFlush flush) {
  fs::path source = ResolveDosPath(from);
  fs::path target = ResolveDosPath(to);
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) ThrowFileError(errno, from, source);
  struct stat st {};
  if (::fstat(in.get(), &st) == 0 && S_ISDIR(st.st_mode))
    throw DosError(kPathFileAccessError, std::string(from));
  ScratchFile scratch(to, target);
  std::vector<std::uint8_t> chunk(256 * 1024);
  for (;;) {
    ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, from, source);
    }
    if (n == 0) break;
    scratch.Write(chunk.data(), static_cast<std::size_t>(n));
  }
  scratch.Commit(flush == CopyFlush::kToDisk);
}

}  // namespace quillet
