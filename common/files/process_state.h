// What the file layer keeps for the whole process, in one place: the locks
// held, the root run's guard, the DOS names' listings and redirects, the
// record files open and the scratch files' serial. Each module reaches its
// part through Process() and owns what it means; nothing else of the layer
// lives for the whole process but the system-call table (syscalls.h), which
// is constant-initialised so that it is there before any other code runs.
// (The console's terminal and open print run are read by signal handlers:
// they stay globals of their own, gTerminal and gOpenRun.)
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/files/stop_deferral.h"
#include "common/files/unique_fd.h"

namespace quillet {

class DosPathRedirect;

// One directory's working-directory lock held by this process, known by the
// descriptor it was taken through (work_lock).
struct LockHold {
  std::uint64_t serial;  // one of its own for every take
  int dirFd;
  int depth;      // the guards nested on it
  bool changing;  // the outermost take was for a change
  UniqueFd fd;
  bool named = false;  // its holder line was written, to be blanked at release
};

struct LockState {
  // Raised once a lock is taken, never while waiting for it.
  std::vector<LockHold> holds;
  // Stop signals held back while any lock is held.
  std::unique_ptr<DeferredStop> stop;
  std::uint64_t lastSerial = 0;

  LockHold* Find(int dirFd) {
    for (LockHold& hold : holds)
      if (hold.dirFd == dirFd) return &hold;
    return nullptr;
  }
  bool Holding(std::uint64_t serial) const {
    for (const LockHold& hold : holds)
      if (hold.serial == serial) return true;
    return false;
  }
};

// Set once by SettlePrivilege, before the program opens its first file
// (privilege).
struct RootGuard {
  bool guardingReads = false;
  std::string program;
};

// How DOS names resolve while a run changes it (dos_path).
struct DosNameRedirect {
  const DosPathRedirect* owner;
  std::filesystem::path from;  // canonical
  std::filesystem::path to;
  std::vector<std::string> names;
};
struct DosNameState {
  using Listings = std::map<std::string, std::vector<std::string>>;
  // The listings of a run that keeps a DosListingCache, by directory.
  std::unique_ptr<Listings> listings;
  std::vector<DosNameRedirect> redirects;
};

// The files this process has open as RecordFiles, by descriptor: their
// device and inode (record_file; debug builds only).
struct OpenRecordFiles {
  std::mutex mutex;
  std::map<int, std::pair<dev_t, ino_t>> open;
};

struct ProcessState {
  LockState lock;
  RootGuard root;
  DosNameState names;
  OpenRecordFiles recordFiles;
  unsigned scratchSerial = 0;  // scratch_file: the last name's serial
};

ProcessState& Process();

}  // namespace quillet
