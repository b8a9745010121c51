// Scratch files: the file a save, a copy or a pack writes before renaming it
// over the real one. Each name says it is scratch and is unique to the run,
// so two runs never write through one scratch file and a leftover of a
// killed run is never taken for a live one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/files/checked_directory.h"
#include "common/files/dos_name.h"
#include "common/files/unique_fd.h"

namespace quillet {

class ChangingLock;
struct RunContext;

// ".quillet-scratch.<pid>.<n>.<name of the file it will replace>".
inline constexpr std::string_view kScratchPrefix = ".quillet-scratch.";

// Whose mode a scratch file takes: that of the file it replaces (a working
// file keeps its owner, group and mode across a save), or always that of a
// new file (a picture made afresh each time).
enum class ScratchMode { kOfReplacedFile, kOfNewFile };

// A new scratch file beside `target` (which need not exist), removed again by
// the destructor unless Commit() renames it over `target`. It is created
// exclusively and never through a link, so whatever is planted at a scratch
// name is left alone; it has from the start the mode (and, where this
// account may give them, the owner and group) of the file it replaces, or of
// a new file when there is none or `mode` says so. Errors name `dosName`.
class ScratchFile {
 public:
  ScratchFile(const RunContext& context, const DosName& dosName,
              const std::filesystem::path& target, ScratchMode mode = ScratchMode::kOfReplacedFile);
  // The same for a file known only by its Linux path; errors name the path.
  ScratchFile(const RunContext& context, const std::filesystem::path& target,
              ScratchMode mode = ScratchMode::kOfReplacedFile);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& target() const { return target_; }
  const DosName& dosName() const { return dosName_; }
  int fd() const { return fd_.get(); }
  // Writes at the end of what was written so far.
  void Write(const std::uint8_t* data, std::size_t size);
  std::int64_t Written() const { return written_; }
  // The bytes written so far, read back from the file.
  std::string ReadBack() const;
  // Renames the scratch file over `target`. `flush` false leaves out the
  // flushes of the file and the directory (a copy made afresh every run).
  // A symlink at `target` is replaced itself, never the file it points to.
  void Commit(bool flush = true);
  // The steps of a flushed Commit, for saves made durable together (see
  // SaveGroup): the writeback started (a hint, never an error), the file
  // flushed, then closed and renamed over `target`. The directory is the
  // caller's to flush after the rename.
  void StartWriteback();
  void Flush();
  void Rename();
  // Flushes the directory the file was renamed into, through the descriptor
  // it was renamed in (a root run's checked directory); a failure is the
  // DosError naming `dosName`, with the directory's Linux detail, and a file
  // system that cannot flush a directory is no error.
  void FlushDirectory() const;
  // Removes the scratch file now; a failure is an error naming `dosName`.
  void Discard();

 private:
  DosName dosName_;
  std::filesystem::path target_;
  LocatedFile place_;    // of target_
  LocatedFile scratch_;  // of path_, beside it
  std::filesystem::path path_;
  UniqueFd fd_;
  std::int64_t written_ = 0;
  bool committed_ = false;
};

// Removes from `dir` the scratch files of runs that are no longer alive.
// Those of live runs, this one included, and anything that is not a scratch
// name stay. Made under the working-directory lock, by the run of `context`
// (a root run's only in the directory its walk checked); never throws.
void RemoveLeftoverScratch(const ChangingLock& lock, const RunContext& context,
                           const std::filesystem::path& dir);
// The same in the directory open at `dirFd`, by the lock's take itself.
void RemoveLeftoverScratch(const RunContext& context, int dirFd);

}  // namespace quillet
