#include "common/files/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files/checked_directory.h"
#include "common/files/dos_error.h"
#include "common/files/file_system.h"
#include "common/files/process_state.h"
#include "common/files/syscalls.h"
#include "common/process/environment.h"
#include "common/text/text.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

// The listings of the run that keeps a DosListingCache, by directory.
using Listings = DosNameState::Listings;
std::unique_ptr<Listings>& CachedListings() { return Process().names.listings; }

std::string ListingKey(const fs::path& dir) { return dir.empty() ? "." : dir.string(); }

// The names in `dir` as the disk has them. A root run lists only a
// directory its walk checked; one that fails the check is listed as missing,
// so the name keeps its spelling and its open's walk refuses it.
int ListNames(const RunContext& context, const fs::path& dir, std::vector<std::string>& names) {
  int err = 0;
  if (const auto checked = WalkForListing(context, dir, err))
    return detail::ListDirectoryAt(checked->fd(), names);
  if (err == EACCES) return ENOENT;
  if (err != 0) return err;
  return detail::ListDirectory(dir.c_str(), names);
}

// The names in `dir`: from the run's listing when `fresh` is false and one
// is kept, else from the disk (and kept, when a run keeps listings).
int NamesIn(const RunContext& context, const fs::path& dir, bool fresh,
            const std::vector<std::string>*& names, std::vector<std::string>& scratch) {
  std::unique_ptr<Listings>& cache = CachedListings();
  if (!cache) {
    names = &scratch;
    return ListNames(context, dir, scratch);
  }
  const std::string key = ListingKey(dir);
  if (!fresh)
    if (auto it = cache->find(key); it != cache->end()) {
      names = &it->second;
      return 0;
    }
  const int err = ListNames(context, dir, scratch);
  if (err != 0) {
    cache->erase(key);
    names = &scratch;
    return err;
  }
  std::vector<std::string>& kept = (*cache)[key];
  kept = std::move(scratch);
  names = &kept;
  return 0;
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The name in `dir` that matches `component` without regard to letter case:
// for a directory the exact spelling first, else the first match in name
// order, else none; for the file name itself the one match, and two are an
// error (every spelling of the name must come to the same file).
std::optional<std::string> MatchInDirectory(const RunContext& context, const fs::path& dir,
                                            const std::string& component, const DosName& dosName,
                                            bool fileName) {
  std::vector<std::string> scratch;
  const std::vector<std::string>* names = nullptr;
  // A listing kept from earlier in the run answers first; a name not in it
  // is looked for once more on disk, where another program may have made it.
  const bool kept = CachedListings() && CachedListings()->count(ListingKey(dir)) != 0;
  for (bool fresh : {false, true}) {
    if (!fresh && !kept) continue;
    if (!fileName && !fresh && Listed(CachedListings()->at(ListingKey(dir)), component))
      return component;
    std::error_code ec;
    if (!fileName && fresh && detail::LinkTypeOf(dir / component, ec) != fs::file_type::not_found &&
        !ec)
      return component;
    const int err = NamesIn(context, dir, fresh, names, scratch);
    if (err == ENOENT || err == ENOTDIR) return std::nullopt;
    // A directory that cannot be read is an error, not a sign that the file
    // is missing: taken as missing, the file would be created a second time
    // under another letter case beside the real one.
    if (err != 0)
      throw DosError(DosErrorFromErrno(err), dosName).Because(err, AbsoluteLinuxPath(dir));
    std::optional<std::string> best;
    for (const std::string& name : *names) {
      if (!SameNameIgnoringCase(name, component)) continue;
      // Two files for one DOS name (QLPRINT.DAT brought from the DOS machine
      // beside the qlprint.dat made here): whichever one were taken, another
      // spelling elsewhere could take the other, and records written to one
      // would be looked for in the other. Refused, naming both.
      if (fileName && best) {
        const auto [first, second] = std::minmax(name, *best);
        throw DosError(kPathFileAccessError,
                       first + " and " + second + " differ only in letter case");
      }
      if (!best || name < *best) best = name;
    }
    if (best) return best;
  }
  return std::nullopt;
}

using Redirect = DosNameRedirect;
std::vector<Redirect>& Redirects() { return Process().names.redirects; }

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

fs::path Redirected(const RunContext& context, const fs::path& resolved, const DosName& dosName) {
  const std::string file = resolved.filename().string();
  if (file.empty() || file == "." || file == "..") return resolved;
  std::error_code ec;
  const fs::path dir = detail::WeaklyCanonicalPath(
      resolved.has_parent_path() ? resolved.parent_path() : fs::path("."), ec);
  if (ec) return resolved;
  for (const Redirect& r : Redirects()) {
    if (dir != r.from) continue;
    if (!r.names.empty() &&
        std::find(r.names.begin(), r.names.end(), LowerCase(file)) == r.names.end())
      continue;
    const auto match = MatchInDirectory(context, r.to, file, dosName, true);
    return r.to / (match ? *match : file);
  }
  return resolved;
}

}  // namespace

DosPathRedirect::DosPathRedirect(const RunContext& context, const fs::path& from,
                                 const fs::path& to, std::vector<std::string> names) {
  std::error_code ec;
  fs::path canonical = WeaklyCanonicalPath(context, from, ec);
  if (ec) throw fs::filesystem_error("cannot make canonical path", from, ec);
  Redirects().push_back({this, std::move(canonical), to, std::move(names)});
}

DosPathRedirect::~DosPathRedirect() {
  std::erase_if(Redirects(), [this](const Redirect& r) { return r.owner == this; });
}

DosListingCache::DosListingCache() { CachedListings() = std::make_unique<Listings>(); }
DosListingCache::~DosListingCache() { CachedListings().reset(); }

void DosListingAdded(const fs::path& file) {
  if (!CachedListings()) return;
  auto it = CachedListings()->find(ListingKey(file.parent_path()));
  if (it == CachedListings()->end()) return;
  const std::string name = file.filename().string();
  if (!Listed(it->second, name)) it->second.push_back(name);
}

void DosListingRemoved(const fs::path& file) {
  if (!CachedListings()) return;
  auto it = CachedListings()->find(ListingKey(file.parent_path()));
  if (it != CachedListings()->end()) std::erase(it->second, file.filename().string());
}

fs::path ResolveDosPath(const RunContext& context, const DosName& dosName) {
  std::string_view rest = dosName.text();
  if (rest.empty() || rest.find('\0') != std::string_view::npos)
    throw DosError(kBadFileName, dosName);
  fs::path result;
  if (const std::string variable = DriveVariable(dosName); !variable.empty()) {
    const char* root = ReadEnvironment(variable.c_str());
    if (root == nullptr || *root == '\0') throw DosError(kPathNotFound, dosName);
    result = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    result = "/";
  }
  bool matching = true;  // false once a component does not exist
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(0, end));
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (component.empty() || component == ".") continue;
    if (component != ".." && matching) {
      const bool fileName = rest.find_first_not_of("\\/") == std::string_view::npos;
      auto match = MatchInDirectory(context, result.empty() ? fs::path(".") : result, component,
                                    dosName, fileName);
      if (match)
        component = *match;
      else
        matching = false;
    }
    result /= component;
  }
  if (result.empty()) return fs::path(".");
  return Redirects().empty() ? result : Redirected(context, result, dosName);
}

}  // namespace quillet
