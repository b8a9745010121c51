// Whole-file saves that never leave half a file under the real name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/dos_name.h"
#include "common/files/scratch_file.h"

namespace quillet {

class ChangingLock;
struct RunContext;

// Replaces (or creates) the working file with `contents` so that at every
// instant either the old or the new file exists whole: a scratch file of this
// run beside it (see scratch_file.h) is written, flushed and renamed over it,
// and the directory flushed. The new file keeps the owner, group and mode of
// the one it replaces; a symlink at the name is replaced, never written
// through. On any error the scratch file goes and the original stays.
//
// The working files are shared by the programs: a save of one is made under
// the working-directory lock, which `lock` shows is held for a change.
void ReplaceFileAtomically(const ChangingLock& lock, const DosName& dosName,
                           std::string_view contents);

// A file outside the working directory (an export's output, a sample BBS's
// files), which no other program of the system writes. Only Classify makes
// one, and only of a name whose directory is not the run's working directory
// (compared by device and inode, links followed), so no working file can be
// saved as one. A bare name, there yet or not, is in the current directory.
class OutsideFile {
 public:
  // None when `dosName` lands in the working directory of `context`.
  static std::optional<OutsideFile> Classify(const RunContext& context, const DosName& dosName);
  // The same of a file named by its Linux path rather than a DOS name (a
  // sample BBS made in a directory of this system); errors name the path.
  static std::optional<OutsideFile> Classify(const RunContext& context,
                                             const std::filesystem::path& file);

 private:
  OutsideFile(const RunContext& context, std::optional<DosName> dosName, std::filesystem::path path)
      : context_(&context), dosName_(std::move(dosName)), path_(std::move(path)) {}
  friend void ReplaceOutsideFileAtomically(const OutsideFile& file, std::string_view contents,
                                           ScratchMode mode);

  const RunContext* context_;
  std::optional<DosName> dosName_;  // none: named by its path alone
  std::filesystem::path path_;
};

// The save of ReplaceFileAtomically, of a file outside: no lock is taken or
// needed. `mode` kOfNewFile gives the new file a new file's mode, 0666 less
// the umask, whatever the file it replaces had (a picture qlview draws).
void ReplaceOutsideFileAtomically(const OutsideFile& file, std::string_view contents,
                                  ScratchMode mode = ScratchMode::kOfReplacedFile);

// Whole-file saves that do not depend on one another, made durable together.
// Each is written to its scratch file when it is added, with its writeback
// started at once; Commit() then flushes every scratch file at once (one
// thread each, through the file layer), and once every flush has returned
// renames each over its file in the order they were added and flushes each
// directory once. Flushing a batch costs little more than flushing one file,
// where saving one after the other waits for the disk once per file and once
// per directory.
//
// Per file the order of ReplaceFileAtomically holds (written, flushed,
// renamed, its directory flushed), and at every instant each file is whole,
// old or new. Nothing outside the group may read or save a file of the group
// before Commit(): a save that depends on one of them comes after it.
//
// A group is made under the working-directory lock and committed before
// that lock is let go, so a save read under the lock (a pack) is renamed
// under the same hold of it. Adding or committing once this process no
// longer holds the lock is a fault of the program: std::logic_error, and
// nothing is saved.
class SaveGroup {
 public:
  explicit SaveGroup(const ChangingLock& lock);
  // Saves still pending are dropped, their files left as they were.
  ~SaveGroup();
  SaveGroup(const SaveGroup&) = delete;
  SaveGroup& operator=(const SaveGroup&) = delete;

  // As ReplaceFileAtomically, up to Commit().
  void Replace(const DosName& dosName, std::string_view contents);
  // A scratch file the caller has written whole. A save of a file already
  // pending in the group takes the place of the earlier one, which is
  // dropped: the file is saved once, with the later contents.
  void Add(std::unique_ptr<ScratchFile> scratch);
  bool Empty() const { return pending_.empty(); }
  // The bytes the save pending for the file `dosName` names would leave
  // there, for a step that goes on from what an earlier step of the group
  // left; none when the group has no save of that file.
  std::optional<std::string> PendingBytes(const DosName& dosName) const;

  // Makes every pending save. When one fails, those added before it are
  // saved all the same, it and those after it are dropped (their files left
  // as they were), and its error is thrown.
  void Commit();

  // The lock the group is made under, for a step that saves on its own
  // beside the group (the user-file copy made again).
  const ChangingLock& lock() const { return lock_; }
  // The run the lock was taken by, which outlives the lock: what the group
  // opens, it opens with this, never through a lock that may be gone.
  const RunContext& context() const { return context_; }

 private:
  const ChangingLock& lock_;
  const RunContext& context_;
  std::uint64_t hold_;  // the take of the lock, asked after without the token
  std::vector<std::unique_ptr<ScratchFile>> pending_;
};

}  // namespace quillet
