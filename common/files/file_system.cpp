/*
 * Answers path questions and makes, copies and removes files through the Sys() call table,
 * reporting failure by error_code, errno value or bool rather than by DosError. The work is done
 * in detail::, and the context-taking forms at the end mostly pass straight through to it. Type
 * queries turn one stat or lstat result into a file_type, and the path functions build on them: a
 * weakly canonical path probes its components, then has the existing part resolved from an
 * absolute path. No state is kept between calls, so an answer holds only for the moment it was
 * taken.
 */
#include "common/files/file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/files/syscalls.h"
#include "common/files/unique_fd.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;

fs::file_type TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  return fs::file_type::unknown;
}

// Reads errno when `result` is not 0, so no other call may come between the stat and this one.
// `ec` is set even for not_found; a caller to whom absence is no error must clear it.
fs::file_type TypeFrom(int result, const struct stat& st, std::error_code& ec) {
  ec.clear();
  if (result == 0) return TypeOfMode(st.st_mode);
  const int err = errno;
  ec.assign(err, std::generic_category());
  return err == ENOENT || err == ENOTDIR ? fs::file_type::not_found : fs::file_type::none;
}

bool Exists(fs::file_type type) {
  return type != fs::file_type::none && type != fs::file_type::not_found;
}

}  // namespace

namespace detail {

fs::file_type TypeOf(const fs::path& p, std::error_code& ec) {
  struct stat st {};
  const int result = Sys().stat(p.c_str(), &st);
  return TypeFrom(result, st, ec);
}

fs::file_type LinkTypeOf(const fs::path& p, std::error_code& ec) {
  struct stat st {};
  const int result = Sys().lstat(p.c_str(), &st);
  return TypeFrom(result, st, ec);
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return TypeOf(p, ec) == fs::file_type::directory;
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return TypeOf(p, ec) == fs::file_type::regular;
}

fs::path CurrentDirectory(std::error_code& ec) {
  ec.clear();
  std::vector<char> buffer(PATH_MAX);
  // PATH_MAX is only the first guess: ERANGE means the buffer was too short, so it doubles and
  // asks again, while any other errno ends the loop.
  while (Sys().getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      ec.assign(errno, std::generic_category());
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return fs::path(buffer.data());
}

fs::path AbsolutePath(const fs::path& p, std::error_code& ec) {
  if (p.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  ec.clear();
  // An absolute path never asks for the current directory, so it still works when that directory
  // has been removed.
  if (p.is_absolute()) return p;
  fs::path absolute = CurrentDirectory(ec);
  if (ec) return {};
  return absolute / p;
}

fs::path CanonicalPath(const fs::path& p, std::error_code& ec) {
  const fs::path absolute = AbsolutePath(p, ec);
  if (ec) return {};
  char resolved[PATH_MAX];
  if (Sys().realpath(absolute.c_str(), resolved) == nullptr) {
    ec.assign(errno, std::generic_category());
    return {};
  }
  return fs::path(resolved);
}

// With /srv/link pointing to /data and nothing named "new" in it, "/srv/link/new/../x" stops at
// "new"; "/srv/link" becomes "/data", the rest is appended, and "/data/new/../x" normalises to
// "/data/x".
fs::path WeaklyCanonicalPath(const fs::path& p, std::error_code& ec) {
  fs::file_type type = TypeOf(p, ec);
  if (Exists(type)) return CanonicalPath(p, ec);
  // The look itself failed, for example with EACCES: `ec` still holds why.
  if (type == fs::file_type::none) return {};
  ec.clear();
  // The leading components that exist, then the rest as spelled.
  fs::path result, tried;
  auto part = p.begin();
  for (; part != p.end(); ++part) {
    tried = result / *part;
    type = TypeOf(tried, ec);
    if (!Exists(type)) {
      // Absence is the expected end of the walk; any other failure stays in `ec` and makes the
      // whole answer empty.
      if (type == fs::file_type::not_found) ec.clear();
      break;
    }
    result.swap(tried);
  }
  // `result` is empty when the first component of a relative path is missing. CanonicalPath would
  // refuse it as invalid, so it is skipped and the answer stays relative.
  if (!ec && !result.empty()) result = CanonicalPath(result, ec);
  if (ec) return {};
  for (; part != p.end(); ++part) result /= *part;
  return result.lexically_normal();
}

fs::path LinkTarget(const fs::path& link, std::error_code& ec) {
  ec.clear();
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = Sys().readlinkat(AT_FDCWD, link.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      ec.assign(errno, std::generic_category());
      return {};
    }
    // A target that fills the buffer may have been cut: read again, larger.
    if (static_cast<std::size_t>(n) < buffer.size())
      return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
    buffer.resize(buffer.size() * 2);
  }
}

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat first {
  }, second{};
  if (Sys().stat(a.c_str(), &first) != 0 || Sys().stat(b.c_str(), &second) != 0) return false;
  // As std::filesystem::equivalent: a device, FIFO or socket is never the same.
  auto plain = [](const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); };
  // Inode numbers are unique only within one device, so both must match.
  return plain(first) && plain(second) && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool MakeDirectory(const fs::path& p, std::error_code& ec) {
  ec.clear();
  if (Sys().mkdir(p.c_str(), 0777) == 0) return true;
  // Saved first, because the stat inside IsDirectory may overwrite errno.
  const int err = errno;
  if (err == EEXIST && IsDirectory(p)) return false;
  ec.assign(err, std::generic_category());
  return false;
}

bool MakePrivateDirectory(std::string& pattern) { return Sys().mkdtemp(pattern.data()) != nullptr; }

void RemoveTree(const fs::path& p) {
  struct stat st {};
  if (Sys().lstat(p.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    Sys().unlink(p.c_str());
    return;
  }
  std::vector<std::string> names;
  // The names are all gathered before any is removed, so the directory does not change while it is
  // being read. The result is ignored: if a name was missed, the final removal fails, as it takes
  // only an empty directory.
  ListDirectory(p.c_str(), names);
  for (const std::string& name : names) RemoveTree(p / name);
  Sys().unlinkat(AT_FDCWD, p.c_str(), AT_REMOVEDIR);
}

int CopyToNewFile(const fs::path& from, const fs::path& to) {
  const UniqueFd in(Sys().open(from.c_str(), O_RDONLY | O_CLOEXEC, 0));
  struct stat st {};
  // The returned errno is read before the UniqueFd destructors run, so closing cannot change it.
  if (!in || Sys().fstat(in.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENOTSUP;
  // Writable by this account only until its mode is set, before any byte.
  const UniqueFd out(Sys().open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IWUSR));
  // The umask limits the mode given to open but not fchmod, so the copy gets the source's exact
  // permission bits.
  if (!out || Sys().fchmod(out.get(), st.st_mode) != 0) return errno;
  std::vector<char> chunk(kCopyChunk);
  // Copies to the end actually read, not to st_size. A 600 KiB file takes passes of 256, 256 and
  // 88 KiB, then a read of 0 ends it.
  for (std::int64_t done = 0;;) {
    const ssize_t n = ReadFully(in.get(), chunk.data(), chunk.size(), done);
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int err = WriteFully(out.get(), chunk.data(), static_cast<std::size_t>(n), done))
      return err;
    done += n;
  }
}

}  // namespace detail

// The context is the program's proof that its privilege is settled; what is
// asked goes through the same calls as the layer's own.
fs::file_type TypeOf(const RunContext&, const fs::path& p, std::error_code& ec) {
  return detail::TypeOf(p, ec);
}

fs::file_type LinkTypeOf(const RunContext&, const fs::path& p, std::error_code& ec) {
  return detail::LinkTypeOf(p, ec);
}

bool IsDirectory(const RunContext&, const fs::path& p) { return detail::IsDirectory(p); }

bool IsRegularFile(const RunContext&, const fs::path& p) { return detail::IsRegularFile(p); }

fs::path AbsolutePath(const RunContext&, const fs::path& p, std::error_code& ec) {
  return detail::AbsolutePath(p, ec);
}

fs::path WeaklyCanonicalPath(const RunContext&, const fs::path& p, std::error_code& ec) {
  return detail::WeaklyCanonicalPath(p, ec);
}

bool SameFile(const RunContext&, const fs::path& a, const fs::path& b) {
  return detail::SameFile(a, b);
}

int ListDirectory(const RunContext&, const fs::path& dir, std::vector<std::string>& names) {
  return detail::ListDirectory(dir.c_str(), names);
}

bool MakeDirectory(const RunContext&, const fs::path& p, std::error_code& ec) {
  return detail::MakeDirectory(p, ec);
}

bool MakePrivateDirectory(const RunContext&, std::string& pattern) {
  return detail::MakePrivateDirectory(pattern);
}

UniqueFd OpenDirectory(const RunContext&, const fs::path& p) {
  // O_PATH needs no read permission on the directory, and O_DIRECTORY makes anything else fail
  // with ENOTDIR.
  return UniqueFd(Sys().open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
}

void RemoveTree(const RunContext&, const fs::path& p) { detail::RemoveTree(p); }

int CopyToNewFile(const RunContext&, const fs::path& from, const fs::path& to) {
  return detail::CopyToNewFile(from, to);
}

}  // namespace quillet
