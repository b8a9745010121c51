#include "common/files/atomic_save.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/file_system.h"
#include "common/files/run_context.h"
#include "common/files/scratch_file.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<ScratchFile> WrittenScratch(const RunContext& context, const DosName& dosName,
                                            std::string_view contents) {
  auto scratch = std::make_unique<ScratchFile>(context, dosName, ResolveDosPath(context, dosName));
  scratch->Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  return scratch;
}

void CheckLockHeld(WorkLock::HoldId hold, std::string_view what) {
  if (!WorkLock::HoldLasts(hold))
    throw std::logic_error("save group " + std::string(what) + " without the lock on " +
                           std::string(kWorkLockFile));
}

// The one whole-file save, reached through the two doors below.
void Saved(std::unique_ptr<ScratchFile> scratch, std::string_view contents) {
  scratch->Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  scratch->Commit();
}

// Whether the save of `file` would land in the run's working directory: the
// directory its rename goes to, a link at the name followed, is the same
// directory (device and inode). A bare name is in the current directory.
bool InDirectoryOf(const RunContext& context, const fs::path& file) {
  struct stat here {
  }, there{};
  if (!context.workDir || Sys().fstat(context.workDir.get(), &here) != 0) return false;
  std::error_code ec;
  const fs::path dir = DirectoryOf(WeaklyCanonicalPath(context, file, ec));
  return !ec && Sys().stat(dir.c_str(), &there) == 0 && here.st_dev == there.st_dev &&
         here.st_ino == there.st_ino;
}

}  // namespace

void ReplaceFileAtomically(const ChangingLock& lock, const DosName& dosName,
                           std::string_view contents) {
  assert(lock.Held() && "a save with the lock let go");
  const RunContext& context = lock.context();
  Saved(std::make_unique<ScratchFile>(context, dosName, ResolveDosPath(context, dosName)),
        contents);
}

std::optional<OutsideFile> OutsideFile::Classify(const RunContext& context,
                                                 const DosName& dosName) {
  fs::path file = ResolveDosPath(context, dosName);
  if (InDirectoryOf(context, file)) return std::nullopt;
  return OutsideFile(context, dosName, std::move(file));
}

std::optional<OutsideFile> OutsideFile::Classify(const RunContext& context, const fs::path& file) {
  if (InDirectoryOf(context, file)) return std::nullopt;
  return OutsideFile(context, std::nullopt, file);
}

void ReplaceOutsideFileAtomically(const OutsideFile& file, std::string_view contents,
                                  ScratchMode mode) {
  const RunContext& context = *file.context_;
  Saved(file.dosName_ ? std::make_unique<ScratchFile>(context, *file.dosName_, file.path_, mode)
                      : std::make_unique<ScratchFile>(context, file.path_, mode),
        contents);
}

SaveGroup::SaveGroup(const ChangingLock& lock)
    : lock_(lock), context_(lock.context()), hold_(lock.hold()) {}
SaveGroup::~SaveGroup() = default;

void SaveGroup::Replace(const DosName& dosName, std::string_view contents) {
  Add(WrittenScratch(context_, dosName, contents));
}

void SaveGroup::Add(std::unique_ptr<ScratchFile> scratch) {
  CheckLockHeld(hold_, "added to");
  // The disk starts on it now, while the night goes on to the next step.
  scratch->StartWriteback();
  for (auto& pending : pending_) {
    if (pending->target() != scratch->target()) continue;
    // The earlier scratch file goes with its owner, never renamed.
    pending = std::move(scratch);
    return;
  }
  pending_.push_back(std::move(scratch));
}

std::optional<std::string> SaveGroup::PendingBytes(const DosName& dosName) const {
  const fs::path target = ResolveDosPath(context_, dosName);
  for (const auto& scratch : pending_)
    if (scratch->target() == target) return scratch->ReadBack();
  return std::nullopt;
}

void SaveGroup::Commit() {
  CheckLockHeld(hold_, "committed");
  std::vector<std::unique_ptr<ScratchFile>> saves;
  saves.swap(pending_);
  std::size_t flushed = 0, renamed = 0;
  std::exception_ptr failure;
  // The flushes depend on none of each other: they wait on the disk side by
  // side, one thread each, and every one has returned before the first
  // rename. Only the files before the first that failed are renamed, in the
  // steps' order.
  std::vector<std::exception_ptr> failed(saves.size());
  auto flush = [&saves, &failed](std::size_t i) {
    try {
      saves[i]->Flush();
    } catch (...) {
      failed[i] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> others;
    others.reserve(saves.size());
    try {
      for (std::size_t i = 1; i < saves.size(); ++i) others.emplace_back(flush, i);
    } catch (const std::system_error&) {
      // No thread to be had: the rest are flushed here, one after another.
      for (std::size_t i = others.size() + 1; i < saves.size(); ++i) flush(i);
    }
    if (!saves.empty()) flush(0);
  }  // every flush has returned here
  while (flushed < saves.size() && !failed[flushed]) ++flushed;
  if (flushed < saves.size()) failure = failed[flushed];
  try {
    for (; renamed < flushed; ++renamed) saves[renamed]->Rename();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Each directory once, through the descriptor its first file was renamed
  // in; a failure names that file.
  std::vector<std::pair<fs::path, const ScratchFile*>> directories;
  for (std::size_t i = 0; i < renamed; ++i) {
    fs::path dir = DirectoryOf(saves[i]->target());
    if (std::find_if(directories.begin(), directories.end(),
                     [&dir](const auto& d) { return d.first == dir; }) == directories.end())
      directories.emplace_back(std::move(dir), saves[i].get());
  }
  // Every directory is flushed, failed or not; the first failure is reported.
  for (const auto& [dir, first] : directories) {
    try {
      first->FlushDirectory();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // The destructors remove the scratch files that were not renamed.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quillet
