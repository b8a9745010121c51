#include "common/files/atomic_save.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/scratch_file.h"

namespace quillet {

namespace fs = std::filesystem;

void ReplaceFileAtomically(std::string_view dosName, std::string_view contents) {
  fs::path p = ResolveDosPath(dosName);
  ScratchFile scratch(dosName, p);
  scratch.Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  scratch.Commit();
}

SaveGroup::SaveGroup() = default;
SaveGroup::~SaveGroup() = default;

void SaveGroup::Replace(std::string_view dosName, std::string_view contents) {
  auto scratch = std::make_unique<ScratchFile>(dosName, ResolveDosPath(dosName));
  scratch->Write(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  Add(std::move(scratch));
}

void SaveGroup::Add(std::unique_ptr<ScratchFile> scratch) {
  // The disk starts on it now, while the night goes on to the next step.
  scratch->StartWriteback();
  pending_.push_back(std::move(scratch));
}

ScratchFile* SaveGroup::Pending(std::string_view dosName) {
  const fs::path target = ResolveDosPath(dosName);
  for (const auto& scratch : pending_)
    if (scratch->target() == target) return scratch.get();
  return nullptr;
}

void SaveGroup::Commit() {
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

void SaveWholeFile(std::string_view dosName, std::string_view contents, SaveGroup* group) {
  if (group)
    group->Replace(dosName, contents);
  else
    ReplaceFileAtomically(dosName, contents);
}

}  // namespace quillet
