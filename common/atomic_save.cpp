/*
 * Resolves the DOS name once, writes the whole contents to a scratch file tied to that path, and
 * replaces the target only at Commit.
 */
#include "common/atomic_save.h"

#include <cstdint>
#include <filesystem>

#include "common/dos_path.h"
#include "common/scratch_file.h"

namespace quillet {

namespace fs = std::filesystem;

void ReplaceFileAtomically(std::string_view dosName, std::string_view contents) {
  fs::path p = ResolveDosPath(dosName);
  ScratchFile scratch(dosName, p);
  scratch.Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  scratch.Commit();
}

}  // namespace quillet
