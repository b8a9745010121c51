// Whole-file saves that never leave half a file under the real name.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace quillet {

class ScratchFile;

// Replaces (or creates) the file with `contents` so that at every instant
// either the old or the new file exists whole: a scratch file of this run
// beside it (see scratch_file.h) is written, flushed and renamed over it, and
// the directory flushed. The new file keeps the owner, group and mode of the
// one it replaces; a symlink at the name is replaced, never written through.
// On any error the scratch file goes and the original stays.
void ReplaceFileAtomically(std::string_view dosName, std::string_view contents);

// Whole-file saves that do not depend on one another, made durable together.
// Each is written to its scratch file when it is added, with its writeback
// started at once; Commit() then flushes every scratch file, renames each
// over its file in the order they were added and flushes each directory
// once. Flushing a batch costs little more than flushing one file, where
// saving one after the other waits for the disk once per file and once per
// directory.
//
// Per file the order of ReplaceFileAtomically holds (written, flushed,
// renamed, its directory flushed), and at every instant each file is whole,
// old or new. Nothing outside the group may read or save a file of the group
// before Commit(): a save that depends on one of them comes after it. A save
// that must see the working-directory lock held from its read to its rename
// (a pack) is added only while the lock is held until after Commit().
class SaveGroup {
 public:
  SaveGroup();
  // Saves still pending are dropped, their files left as they were.
  ~SaveGroup();
  SaveGroup(const SaveGroup&) = delete;
  SaveGroup& operator=(const SaveGroup&) = delete;

  // As ReplaceFileAtomically, up to Commit().
  void Replace(std::string_view dosName, std::string_view contents);
  // A scratch file the caller has written whole.
  void Add(std::unique_ptr<ScratchFile> scratch);
  bool Empty() const { return pending_.empty(); }
  // The scratch file pending for the file `dosName` names, for a step that
  // works on what an earlier save of the group left; none when there is none.
  ScratchFile* Pending(std::string_view dosName);

  // Makes every pending save. When one fails, those added before it are
  // saved all the same, it and those after it are dropped (their files left
  // as they were), and its error is thrown.
  void Commit();

 private:
  std::vector<std::unique_ptr<ScratchFile>> pending_;
};

// ReplaceFileAtomically, or the save added to `group` when there is one.
void SaveWholeFile(std::string_view dosName, std::string_view contents, SaveGroup* group);

}  // namespace quillet
