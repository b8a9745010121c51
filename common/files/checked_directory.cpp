#include "common/files/checked_directory.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "common/files/file_system.h"
#include "common/files/process_state.h"
#include "common/files/run_context.h"
#include "common/files/syscalls.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// How many links one name may take to its file, as the kernel allows.
constexpr int kMostLinks = 40;

// Each directory is opened for reading (it may be listed), beneath the last
// and never through a link: a link there is met as ELOOP or ENOTDIR.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Sticky(const struct stat& st) { return (st.st_mode & S_ISVTX) != 0; }

// A step from `parent` down to its directory `child`: a directory only root
// can write, or a sticky one of root's towards a directory of root's, which
// no one but root may rename or remove there (/tmp towards a directory root
// made in it).
bool Passable(const struct stat& parent, const struct stat& child) {
  if (!WritableByOthers(parent)) return true;
  return Sticky(parent) && parent.st_uid == 0 && child.st_uid == 0;
}

// The parts of a normalised path, the root and empty names left out.
std::deque<std::string> PartsOf(const fs::path& p) {
  std::deque<std::string> parts;
  for (const fs::path& part : p.relative_path())
    if (!part.empty() && part != ".") parts.push_back(part.string());
  return parts;
}

}  // namespace

bool WritableByOthers(const struct stat& dir) {
  if (dir.st_uid != 0) return true;
  if ((dir.st_mode & S_IWGRP) != 0 && dir.st_gid != 0) return true;
  return (dir.st_mode & S_IWOTH) != 0;
}

std::string AccountName(uid_t uid) {
  if (const struct passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const struct group* gr = ::getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

std::string ModeText(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return mode;
}

void RefuseAsRoot(const fs::path& dir, const struct stat& st) {
  throw UntrustedDirectory("refused to run as root: " + dir.string() +
                           " can be written by a user or group other than root (owner " +
                           AccountName(st.st_uid) + ", group " + GroupName(st.st_gid) + ", mode " +
                           ModeText(st) + "); chown it to the sysop's account, or run " +
                           Process().root.program + " as that account");
}

fs::path DirectoryOf(const fs::path& p) {
  fs::path dir = p.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// The one walk, and the one maker of checked directories and walked places.
class PathWalk {
 public:
  enum class End { kFile, kDirectory };

  PathWalk(const RunContext& context, FinalLink link) : context_(context), link_(link) {}

  // Walks `p`: for kFile, to the directory holding its last part; for
  // kDirectory, into it. Throws UntrustedDirectory naming the directory
  // that failed the check.
  LocatedFile Walk(const fs::path& p, End end) {
    fs::path name = p.lexically_normal();
    const bool fromWorkingDirectory = name.is_relative() && (name.empty() || *name.begin() != "..");
    if (name.is_relative() && !fromWorkingDirectory) {
      // ".." is taken by the name, from the working directory's path.
      std::error_code ec;
      const fs::path here = detail::CurrentDirectory(ec);
      if (ec) return Failed(p, ec.value());
      name = (here / name).lexically_normal();
    }
    if (const int err = fromWorkingDirectory ? FromWorkingDirectory() : FromRoot())
      return Failed(p, err);
    std::deque<std::string> rest = PartsOf(name);
    while (!rest.empty()) {
      std::string part = std::move(rest.front());
      rest.pop_front();
      if (rest.empty() && end == End::kFile) {
        // The file is opened, made or renamed in this directory.
        RequireTrusted();
        struct stat st {};
        if (link_ == FinalLink::kKeep ||
            Sys().fstatat(here_->fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
          return LocatedFile(here_, part, here_->path() / part, 0);
        if (const int err = Follow(part, rest)) return Failed(here_->path() / part, err);
        continue;
      }
      UniqueFd next(Sys().openat(here_->fd(), part.c_str(), kDirectoryFlags, 0));
      if (!next) {
        const int err = errno;
        struct stat st {};
        if ((err == ELOOP || err == ENOTDIR) &&
            Sys().fstatat(here_->fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
          RequireTrusted();
          if (const int linkErr = Follow(part, rest)) return Failed(here_->path() / part, linkErr);
          continue;
        }
        // Missing, or not a directory: the step that uses the name says so.
        return Failed(here_->path() / part, err);
      }
      struct stat st {};
      if (Sys().fstat(next.get(), &st) != 0) return Failed(here_->path() / part, errno);
      if (!Passable(hereStatus_, st)) Refuse();
      Enter(std::move(next), here_->path() / part, st);
    }
    if (end == End::kDirectory) RequireTrusted();
    return LocatedFile(here_, ".", here_->path(), 0);
  }

 private:
  // The walk starts in the working directory, which the settlement checked.
  int FromWorkingDirectory() {
    std::error_code ec;
    fs::path path = detail::CurrentDirectory(ec);
    if (ec) return ec.value();
    return Start(UniqueFd(Sys().openat(context_.workDir.get(), ".", kDirectoryFlags, 0)),
                 std::move(path));
  }
  int FromRoot() { return Start(UniqueFd(Sys().open("/", kDirectoryFlags, 0)), fs::path("/")); }
  int Start(UniqueFd fd, fs::path path) {
    if (!fd) return errno;
    struct stat st {};
    if (Sys().fstat(fd.get(), &st) != 0) return errno;
    Enter(std::move(fd), std::move(path), st);
    return 0;
  }
  void Enter(UniqueFd fd, fs::path path, const struct stat& st) {
    here_ = std::shared_ptr<const CheckedDirectory>(
        new CheckedDirectory(std::move(fd), std::move(path)));
    hereStatus_ = st;
  }

  void RequireTrusted() const {
    if (WritableByOthers(hereStatus_)) Refuse();
  }
  [[noreturn]] void Refuse() const { RefuseAsRoot(here_->path(), hereStatus_); }

  // The link `part` of the directory the walk is in (which passed the
  // check): its target goes before `rest`, walked from "/" when absolute or
  // when it climbs out by "..", else from here. 0, or the errno that ends
  // the walk.
  int Follow(const std::string& part, std::deque<std::string>& rest) {
    if (--linksLeft_ < 0) return ELOOP;
    std::vector<char> buffer(256);
    ssize_t n = 0;
    // A target that fills the buffer may have been cut: read again, larger.
    while ((n = Sys().readlinkat(here_->fd(), part.c_str(), buffer.data(), buffer.size())) >=
           static_cast<ssize_t>(buffer.size()))
      buffer.resize(buffer.size() * 2);
    if (n < 0) return errno;
    const fs::path target(std::string(buffer.data(), static_cast<std::size_t>(n)));
    if (target.empty()) return ENOENT;
    fs::path onward = target.lexically_normal();
    const bool climbs = onward.is_relative() && *onward.begin() == "..";
    if (climbs) onward = (here_->path() / target).lexically_normal();
    std::deque<std::string> parts = PartsOf(onward);
    rest.insert(rest.begin(), parts.begin(), parts.end());
    if (onward.is_absolute()) return FromRoot();
    return 0;
  }

  LocatedFile Failed(const fs::path& p, int err) const {
    return LocatedFile(here_, p.string(), p, err);
  }

  const RunContext& context_;
  FinalLink link_;
  int linksLeft_ = kMostLinks;
  std::shared_ptr<const CheckedDirectory> here_;
  struct stat hereStatus_ {};
};

LocatedFile LocatedFile::Locate(const RunContext& context, const fs::path& p, FinalLink link) {
  if (context.privilege != PrivilegeOutcome::kStayedRoot)
    return LocatedFile(nullptr, p.string(), p, 0);
  return PathWalk(context, link).Walk(p, PathWalk::End::kFile);
}

LocatedFile LocatedFile::Beside(const std::string& name) const {
  if (!directory_ && failure_ == 0) {
    const fs::path p = quillet::DirectoryOf(path_) / name;
    return LocatedFile(nullptr, p.string(), p, 0);
  }
  if (failure_ != 0) return LocatedFile(directory_, name, path_.parent_path() / name, failure_);
  return LocatedFile(directory_, name, directory_->path() / name, failure_);
}

int LocatedFile::Open(int flags, mode_t mode) const {
  if (failure_ != 0) return errno = failure_, -1;
  if (!directory_) return Sys().open(name_.c_str(), flags, mode);
  return Sys().openat(directory_->fd(), name_.c_str(), flags | O_NOFOLLOW, mode);
}

int LocatedFile::Stat(struct stat& st, FinalLink link) const {
  if (failure_ != 0) return errno = failure_, -1;
  if (!directory_)
    return link == FinalLink::kKeep ? Sys().lstat(name_.c_str(), &st)
                                    : Sys().stat(name_.c_str(), &st);
  return Sys().fstatat(directory_->fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

int LocatedFile::Unlink() const {
  if (failure_ != 0) return errno = failure_, -1;
  if (!directory_) return Sys().unlink(name_.c_str());
  return Sys().unlinkat(directory_->fd(), name_.c_str(), 0);
}

int LocatedFile::RenameFrom(const LocatedFile& from) const {
  if (failure_ != 0 || from.failure_ != 0) return errno = failure_ ? failure_ : from.failure_, -1;
  // Both walked, or neither: names not walked are taken from the current
  // directory, as rename(2) takes them.
  const int fromDir = from.directory_ ? from.directory_->fd() : AT_FDCWD;
  const int toDir = directory_ ? directory_->fd() : AT_FDCWD;
  return Sys().renameat(fromDir, from.name_.c_str(), toDir, name_.c_str());
}

int LocatedFile::SyncDirectory() const {
  if (failure_ != 0) return errno = failure_, -1;
  if (directory_) return Sys().fsync(directory_->fd());
  const UniqueFd fd(
      Sys().open(quillet::DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!fd) return -1;
  return Sys().fsync(fd.get());
}

std::shared_ptr<const CheckedDirectory> WalkForListing(const RunContext& context,
                                                       const fs::path& dir, int& err) {
  err = 0;
  if (context.privilege != PrivilegeOutcome::kStayedRoot) return nullptr;
  try {
    const LocatedFile place =
        PathWalk(context, FinalLink::kFollow).Walk(dir, PathWalk::End::kDirectory);
    err = place.failure();
    return err == 0 ? place.directory() : nullptr;
  } catch (const UntrustedDirectory&) {
    err = EACCES;
    return nullptr;
  }
}

void RefuseUntrustedPath(const RunContext& context, const fs::path& dir) {
  if (context.privilege != PrivilegeOutcome::kStayedRoot) return;
  PathWalk(context, FinalLink::kFollow).Walk(dir, PathWalk::End::kDirectory);
}

}  // namespace quillet
