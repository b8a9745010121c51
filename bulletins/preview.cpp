/*
 * Runs the night's own start-up and steps while redirecting where their DOS paths lead, so a
 * preview goes through the same code as a real night. PreviewNight depends on its order: the
 * working files are copied before their names are redirected, and the bulletin directory is
 * redirected after the start-up has read the settings but before a step writes. Its locals are
 * destroyed in reverse, so both redirects end before the private copies are removed.
 * PreviewDirectoryRefusal judges the target directory without running anything, and
 * PrintPreviewSummary reports from the run that PreviewNight returns.
 */
#include "bulletins/preview.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "bulletins/frame.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_system.h"
#include "common/files/unique_fd.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/formats/user_copy.h"
#include "common/formats/user_fingerprints.h"
#include "common/process/environment.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// What a night writes in the working directory: these go to the private
// directory, everything else there is only read.
std::vector<std::string> WorkingFiles() {
  // Both the copying and the redirect work from this list, so a step that starts to save another
  // file in the working directory needs its name added here.
  return {kUserCopyFile.str(),     kControlFileName.str(),    kPrintQueueLower.str(),
          kPhoneBookLower.str(),   kBulletinListALower.str(), kBulletinListBLower.str(),
          kNewUserFileLower.str(), kFingerprintFile.str()};
}

// The bulletin directory as the steps resolve it; none when the path is unusable.
std::optional<fs::path> BulletinDirectory(const RunContext& context,
                                          const BulletinSettings& settings) {
  try {
    // The "x" only stands in for a bulletin's name and is dropped again by parent_path. The
    // directory is thus found through the same joining of path and name as a real bulletin's.
    return ResolveDosPath(context, BulletinFileName(settings, "x")).parent_path();
  } catch (const DosError&) {
    return std::nullopt;
  }
}

// The parent of a bare file name is an empty path, which here means the current directory; "."
// gives the comparison something it can look up.
bool SameDirectory(const RunContext& context, const fs::path& a, const fs::path& b) {
  return SameFile(context, a.empty() ? "." : a, b.empty() ? "." : b);
}

// A directory of this run only (mode 0700), with the working files as they
// are now; removed with everything in it when the preview ends.
class PrivateDirectory {
 public:
  explicit PrivateDirectory(const RunContext& context) : context_(context) {
    const char* tmp = ReadEnvironment("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : "/tmp");
    pattern += "/qlbull-preview.XXXXXX";
    // The call puts the name it made in place of the X's in `pattern`, so the path is taken from
    // it only afterwards.
    if (!MakePrivateDirectory(context, pattern)) throw DosError(DosErrorFromErrno(errno), pattern);
    path_ = pattern;
    fd_ = OpenDirectory(context, path_);
    if (!fd_) throw DosError(DosErrorFromErrno(errno), pattern);
  }
  ~PrivateDirectory() { RemoveTree(context_, path_); }
  // A copy would remove the same tree a second time, or while the other object still uses it.
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const fs::path& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // Copies each working file that is a regular file, under its own name.
  void Fill(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      const fs::path file = ResolveDosPath(context_, DosName(name));
      std::error_code ec;
      // A missing file is no failure: it stays missing among the copies, and the steps meet it as
      // they would in the working directory.
      if (LinkTypeOf(context_, file, ec) != fs::file_type::regular) continue;
      if (const int err = CopyToNewFile(context_, file, path_ / file.filename()); err != 0)
        throw DosError(DosErrorFromErrno(err), name);
    }
  }

 private:
  const RunContext& context_;
  fs::path path_;
  UniqueFd fd_;
};

}  // namespace

std::string PreviewDirectoryRefusal(const RunContext& context, std::string_view commandTail,
                                    const fs::path& dir) {
  if (!IsDirectory(context, dir)) return dir.string() + " is not an existing directory";
  // With no settings named there is no bulletin directory to compare; the start-up refuses the
  // empty name itself.
  if (commandTail.empty()) return {};
  try {
    const std::optional<fs::path> bulletins =
        BulletinDirectory(context, ReadBulletinSettings(context, DosName(commandTail)));
    if (bulletins && SameDirectory(context, *bulletins, dir))
      return dir.string() + " is the bulletin directory; the preview must go elsewhere";
  } catch (const DosError&) {
  }
  return {};
}

NightlyRun PreviewNight(const RunContext& context, std::string_view commandTail,
                        const fs::path& dir, BulletinConsole& console, const Clock& clock,
                        std::ostream& errors, const UserCopyTiming& copyTiming) {
  std::error_code ec;
  const fs::path target = AbsolutePath(context, dir, ec);
  if (ec) throw fs::filesystem_error("cannot make absolute path", dir, ec);
  const ReadingLock reading(context);
  PrivateDirectory copies(context);
  const std::vector<std::string> names = WorkingFiles();
  // This must come before the redirect below, or the names would resolve to the private directory
  // and the files would be copied from there.
  copies.Fill(names);
  const DosPathRedirect workingFiles(context, ".", copies.path(), names);
  // What the steps change is the private directory's, under its own lock.
  const ChangingLock lock(context, copies.fd(), copies.path() / kWorkLockFile);
  NightlyRun run = StartNightlyRun(commandTail, console, clock, errors, lock, copyTiming);
  // The settings as the start-up read them decide where the bulletins would go.
  std::optional<DosPathRedirect> bulletins;
  if (const std::optional<fs::path> place = BulletinDirectory(context, run.settings)) {
    // Checked again because PreviewDirectoryRefusal lets settings it cannot read pass, and the
    // file may have changed since. Without this the preview would replace the real bulletins.
    if (SameDirectory(context, *place, target))
      throw std::runtime_error(target.string() + " is the bulletin directory");
    bulletins.emplace(context, *place, target);
  }
  RunNightlySequence(run, lock);
  // The private copies go as this returns: the caller can use the summary, but not open the files
  // the steps worked on.
  return run;
}

void PrintPreviewSummary(std::ostream& out, const NightlyRun& run, const fs::path& dir) {
  const NightSummary& s = run.summary;
  out << "qlbull preview: bulletins in " << dir.string() << '\n';
  out << "qlbull preview: " << s.newUsers << " new users\n";
  out << "qlbull preview: " << s.bulletinsWritten << " bulletins written\n";
  // A pack that ran lists its files even when it dropped 0 records, so an empty list means it was
  // switched off.
  if (s.packs.empty()) out << "qlbull preview: pack off\n";
  for (const auto& [file, dropped] : s.packs)
    out << "qlbull preview: pack " << file << " drops " << dropped << " records\n";
  if (s.trimmed)
    out << "qlbull preview: trim " << kNewUserFile.text() << " cuts " << *s.trimmed << " records\n";
  else
    out << "qlbull preview: trim off\n";
  out << std::flush;
}

}  // namespace quillet
