// Where a root run that stayed root opens what lies outside its working
// directory. No such name is opened by path: it is walked one directory at a
// time, from "/" (or from the working directory, for a name relative to it),
// each directory opened beneath the last without following a link and
// checked for who can write it before the next is opened; a link is read and
// followed only where the directory holding it passed. The file is then
// opened, created, renamed and its directory flushed relative to the last
// directory the walk checked, so no name can be swapped between the check and
// the use.
//
// Any other run walks nothing: the place of a file is its name as given,
// relative to the current directory, and every step is the call on the path
// it has always been.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/files/unique_fd.h"

namespace quillet {

struct RunContext;

// A directory a user or group other than root can write: its owner is not
// root, or its group is not root and may write, or anyone may write (a
// sticky directory too: anyone can put a new name there).
bool WritableByOthers(const struct stat& dir);

// A place a root run must not read from or write to; what() says which and
// the two ways out.
class UntrustedDirectory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws the UntrustedDirectory that names `dir`, of status `st`.
[[noreturn]] void RefuseAsRoot(const std::filesystem::path& dir, const struct stat& st);

// The name of the account (or group), or its number when it has none.
std::string AccountName(uid_t uid);
std::string GroupName(gid_t gid);
// A file's permission bits as the messages show them: "0644".
std::string ModeText(const struct stat& st);

// The directory holding `p` ("." for a bare name).
std::filesystem::path DirectoryOf(const std::filesystem::path& p);

// A directory the walk reached and checked: its descriptor (opened for
// reading, so it can be listed) and the path the messages name it by. Only
// the walk makes one, from "/" or from the run context's working directory.
class CheckedDirectory {
 public:
  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  CheckedDirectory(UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  friend class PathWalk;

  UniqueFd fd_;
  std::filesystem::path path_;
};

// Whether a link at the file's own name is followed to the file it names
// (a read), or kept as the name's own (a save replaces it, a record file
// refuses it).
enum class FinalLink { kFollow, kKeep };

// A file as the walk found it: the checked directory holding it and its name
// there; for a run that walks nothing, the name as given. Each step is the
// one system call on that place. A walk that ended early (a directory
// missing, too many links) leaves a place whose every step fails with the
// errno the walk met, as the call on the path would have; a directory that
// failed the check is UntrustedDirectory (privilege.h), thrown by Locate.
class LocatedFile {
 public:
  // `p` as the steps below reach it: walked in a run that stayed root
  // (context.privilege kStayedRoot), as given otherwise.
  static LocatedFile Locate(const RunContext& context, const std::filesystem::path& p,
                            FinalLink link);

  // The path the messages name (what was asked for, or where its links led).
  const std::filesystem::path& path() const { return path_; }
  bool walked() const { return directory_ != nullptr; }
  // The checked directory holding the file (none when not walked), and the
  // errno of a walk that ended early (0 when it did not).
  const std::shared_ptr<const CheckedDirectory>& directory() const { return directory_; }
  int failure() const { return failure_; }
  // The file `name` in the same directory (a scratch file beside its target).
  LocatedFile Beside(const std::string& name) const;

  // open(2): O_NOFOLLOW is added after a walk, whose links are already followed.
  int Open(int flags, mode_t mode) const;
  // stat(2) of the file; with `link` kKeep, lstat(2).
  int Stat(struct stat& st, FinalLink link) const;
  int Unlink() const;
  // rename(2) of `from`, a file of the same directory, over this one.
  int RenameFrom(const LocatedFile& from) const;
  // fsync(2) of the directory holding the file, through the walk's
  // descriptor; a name not walked has its directory opened by name.
  int SyncDirectory() const;

 private:
  LocatedFile(std::shared_ptr<const CheckedDirectory> directory, std::string name,
              std::filesystem::path path, int failure)
      : directory_(std::move(directory)),
        name_(std::move(name)),
        path_(std::move(path)),
        failure_(failure) {}
  friend class PathWalk;

  std::shared_ptr<const CheckedDirectory> directory_;  // none: not walked
  std::string name_;  // the leaf in directory_, or the path as given
  std::filesystem::path path_;
  int failure_ = 0;  // the errno a walk that ended early met
};

// The directory `dir` walked for a listing (the DOS names' match): its
// checked descriptor, or none with `err` set when the walk ended early or a
// directory on the way failed the check (that refusal is the open's to
// throw). Only in a run that stayed root; otherwise none, `err` 0.
std::shared_ptr<const CheckedDirectory> WalkForListing(const RunContext& context,
                                                       const std::filesystem::path& dir, int& err);

// The directory `dir` walked as Locate walks a file's: throws
// UntrustedDirectory when it or a directory on the way (a link's included)
// can be written by others. A walk that ends early is the use's to report.
// Nothing in a run that did not stay root.
void RefuseUntrustedPath(const RunContext& context, const std::filesystem::path& dir);

}  // namespace quillet
