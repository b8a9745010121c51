// The working directory's lock file: its name and the mode it is made with,
// for the lock itself (work_lock) and for root's mend of an old one
// (privilege), which must not include the lock.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

namespace quillet {

inline constexpr std::string_view kWorkLockFile = "quillet.lck";

// Only the directory's owner and group may open the lock: flock needs no more
// than a read-only descriptor, so anyone who can open it could hold it.
inline constexpr mode_t kLockFileMode = 0660;

// A lock file accounts beyond its owner and group can open, and so hold.
inline bool OpenToOthers(const struct stat& st) { return (st.st_mode & (S_IROTH | S_IWOTH)) != 0; }

}  // namespace quillet
