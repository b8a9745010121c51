// The disk operations the programs would otherwise ask of std::filesystem,
// made through Sys() so that a test can fail them like any other call. Each
// answers as its std::filesystem namesake does, error_code and all; the
// path's own manipulation (parent_path, lexically_normal, /) stays with
// std::filesystem::path, which never touches the disk.
//
// A program asks with its run context, so nothing is looked at, listed or
// made before its privilege is settled. The context-free forms in detail::
// are the layer's own, for a caller with no context in hand (the settlement
// itself, the naming of a failure); no program names them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/files/run_context.h"
#include "common/files/unique_fd.h"

namespace quillet {

// What is at `p`, a link followed (status) or the name itself
// (symlink_status): file_type::not_found when nothing is (ENOENT, ENOTDIR),
// file_type::none when the look failed otherwise; `ec` holds the errno of
// either.
std::filesystem::file_type TypeOf(const RunContext& context, const std::filesystem::path& p,
                                  std::error_code& ec);
std::filesystem::file_type LinkTypeOf(const RunContext& context, const std::filesystem::path& p,
                                      std::error_code& ec);
// The same, for a caller to whom a failed look and nothing there are alike.
bool IsDirectory(const RunContext& context, const std::filesystem::path& p);
bool IsRegularFile(const RunContext& context, const std::filesystem::path& p);

// `p` as an absolute path (the current directory before a relative one),
// not normalised; empty, with `ec` set, for an empty `p` or no current
// directory.
std::filesystem::path AbsolutePath(const RunContext& context, const std::filesystem::path& p,
                                   std::error_code& ec);
// The longest part of `p` that exists, made canonical (every link followed
// and every "." and ".." taken out), with the rest after it as spelled
// (normalised).
std::filesystem::path WeaklyCanonicalPath(const RunContext& context, const std::filesystem::path& p,
                                          std::error_code& ec);

// Both names are there and stand for one file or directory (the same device
// and inode, links followed).
bool SameFile(const RunContext& context, const std::filesystem::path& a,
              const std::filesystem::path& b);

// The names in directory `dir`, "." and ".." left out, in the order the
// directory gives them: 0, or the errno of the open or of a read that failed
// part way (`names` then holds what was read).
int ListDirectory(const RunContext& context, const std::filesystem::path& dir,
                  std::vector<std::string>& names);

// Makes the directory `p` (its parent must exist) as mkdir(2) with mode 0777
// less the umask: true when made, false with `ec` clear when a directory is
// already there.
bool MakeDirectory(const RunContext& context, const std::filesystem::path& p, std::error_code& ec);
// A new directory of mode 0700 named `pattern`, whose last six characters,
// "XXXXXX", are replaced in place to make the name unique (mkdtemp(3)):
// false, with errno set, when none could be made.
bool MakePrivateDirectory(const RunContext& context, std::string& pattern);
// The directory `p` held as a descriptor (O_PATH | O_DIRECTORY), as a lock
// of its own is made on it; none, with errno set, when it cannot be opened.
UniqueFd OpenDirectory(const RunContext& context, const std::filesystem::path& p);
// Removes `p` and, when it is a directory, everything in it; a link is
// removed itself, never followed. What cannot be removed stays.
void RemoveTree(const RunContext& context, const std::filesystem::path& p);
// Copies the regular file `from` into `to`, which must not exist yet,
// giving it the mode of `from`: 0, or the errno of the call that failed.
int CopyToNewFile(const RunContext& context, const std::filesystem::path& from,
                  const std::filesystem::path& to);

namespace detail {

// The forms above without the context, for the layer's own callers that have
// none in hand.
std::filesystem::file_type TypeOf(const std::filesystem::path& p, std::error_code& ec);
std::filesystem::file_type LinkTypeOf(const std::filesystem::path& p, std::error_code& ec);
bool IsDirectory(const std::filesystem::path& p);
bool IsRegularFile(const std::filesystem::path& p);
std::filesystem::path AbsolutePath(const std::filesystem::path& p, std::error_code& ec);
std::filesystem::path WeaklyCanonicalPath(const std::filesystem::path& p, std::error_code& ec);
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
bool MakeDirectory(const std::filesystem::path& p, std::error_code& ec);
bool MakePrivateDirectory(std::string& pattern);
void RemoveTree(const std::filesystem::path& p);
int CopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The current directory; empty, with `ec` set, when it cannot be had.
std::filesystem::path CurrentDirectory(std::error_code& ec);
// Every link followed and every "." and ".." taken out: the path of the
// file itself, which must exist.
std::filesystem::path CanonicalPath(const std::filesystem::path& p, std::error_code& ec);
// What the symbolic link `link` holds, as written in it.
std::filesystem::path LinkTarget(const std::filesystem::path& link, std::error_code& ec);

}  // namespace detail

}  // namespace quillet
