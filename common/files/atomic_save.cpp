#include "common/files/atomic_save.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/scratch_file.h"
#include "common/files/work_lock.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<ScratchFile> WrittenScratch(std::string_view dosName, std::string_view contents) {
  auto scratch = std::make_unique<ScratchFile>(dosName, ResolveDosPath(dosName));
  scratch->Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  return scratch;
}

void CheckLockHeld(std::string_view what) {
  if (!WorkLockHeld())
    throw std::logic_error("save group " + std::string(what) + " without the lock on " +
                           std::string(kWorkLockFile));
}

}  // namespace

void ReplaceFileAtomically(const WorkLock&, std::string_view dosName, std::string_view contents) {
  WrittenScratch(dosName, contents)->Commit();
}

void ReplaceOutsideFileAtomically(std::string_view dosName, std::string_view contents) {
  WrittenScratch(dosName, contents)->Commit();
}

SaveGroup::SaveGroup(const WorkLock& lock) : lock_(lock) {}
SaveGroup::~SaveGroup() = default;

void SaveGroup::Replace(std::string_view dosName, std::string_view contents) {
  Add(WrittenScratch(dosName, contents));
}

void SaveGroup::Add(std::unique_ptr<ScratchFile> scratch) {
  CheckLockHeld("added to");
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

std::optional<std::string> SaveGroup::PendingBytes(std::string_view dosName) const {
  const fs::path target = ResolveDosPath(dosName);
  for (const auto& scratch : pending_)
    if (scratch->target() == target) return scratch->ReadBack();
  return std::nullopt;
}

void SaveGroup::Commit() {
  CheckLockHeld("committed");
  std::vector<std::unique_ptr<ScratchFile>> saves;
  saves.swap(pending_);
  std::size_t flushed = 0, renamed = 0;
  std::exception_ptr failure;
  try {
    // The first flush waits for the disk; the files whose writeback it
    // overtook are mostly on the disk already when their own flush comes.
    for (; flushed < saves.size(); ++flushed) saves[flushed]->Flush();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    for (; renamed < flushed; ++renamed) saves[renamed]->Rename();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  std::vector<fs::path> directories;
  for (std::size_t i = 0; i < renamed; ++i) {
    fs::path dir = DirectoryOf(saves[i]->target());
    if (std::find(directories.begin(), directories.end(), dir) == directories.end())
      directories.push_back(std::move(dir));
  }
  for (const fs::path& dir : directories) SyncDirectory(dir);
  // The destructors remove the scratch files that were not renamed.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quillet
