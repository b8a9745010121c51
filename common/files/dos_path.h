// DOS file names on a POSIX file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/dos_name.h"

namespace quillet {

struct RunContext;

// A DOS name as a path on this system. "\" and "/" both separate directories;
// each component is matched without regard to letter case against what
// exists; a component that does not exist keeps its spelling (so a new file is
// created under the name as spelled). "X:" at the start maps to the directory
// in the environment variable QUILLET_DRIVE_X; unset, that is error 76.
// A name that cannot be a file name (empty, or holding a NUL byte) is error 64.
// Lists directories, so it needs the run's context, as every open does.
std::filesystem::path ResolveDosPath(const RunContext& context, const DosName& dosName);

// While it lives, a name that resolves to a file in the directory `from`
// resolves into `to` instead, matched there without regard to letter case:
// a preview of the night writes what the night would write elsewhere. Only
// the file names in `names` (lower case) move, or every name when it is
// empty. Redirects made earlier are looked at first. Not thread-safe: made
// and dropped around a whole run.
class DosPathRedirect {
 public:
  DosPathRedirect(const RunContext& context, const std::filesystem::path& from,
                  const std::filesystem::path& to, std::vector<std::string> names = {});
  ~DosPathRedirect();
  DosPathRedirect(const DosPathRedirect&) = delete;
  DosPathRedirect& operator=(const DosPathRedirect&) = delete;
};

// While it lives, each directory is listed once for the names resolved in it,
// not once for every open: a name found in the listing is taken from it, one
// not found there is looked up once more on disk (and the listing renewed).
// The run's own renames into a directory and deletions from it keep its
// listing true. For a run that holds the working directory throughout (a
// night); not thread-safe, made and dropped around the whole run.
class DosListingCache {
 public:
  DosListingCache();
  ~DosListingCache();
  DosListingCache(const DosListingCache&) = delete;
  DosListingCache& operator=(const DosListingCache&) = delete;
};

// The file layer's word that `file` now exists (a rename or create made it)
// or is gone: the cached listing of its directory follows.
void DosListingAdded(const std::filesystem::path& file);
void DosListingRemoved(const std::filesystem::path& file);

}  // namespace quillet
