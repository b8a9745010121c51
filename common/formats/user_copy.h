// The copy of the BBS user file to qletdata.dat that QLET and QLBULL make at start.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/files/record_file.h"

namespace quillet {

class ChangingLock;
struct RunContext;

inline constexpr DosName kUserCopyFile{"qletdata.dat"};

// The command text as the programs spell it: verb + " " + dataDirectory +
// "\userfile.dat qletdata.dat" (verb "copy" for QLET, "Copy" for QLBULL).
std::string UserCopyCommand(std::string_view verb, const DosName& dataDirectory);

// How the copy waits between its tries, and what happens while it copies;
// the programs use the defaults, a test puts a writer or a clock of its own.
struct UserCopyTiming {
  // Empty: the thread sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Runs in each try between the two looks at the user file.
  std::function<void()> betweenStats;
};

// The waits of the copy: a try that saw the user file change is made again
// after kChangedWait, at most kMostCopies tries in all (about 2 s of waiting);
// a copy shorter than the stored count is confirmed kConfirmingCopies times,
// kConfirmWait apart.
inline constexpr int kMostCopies = 6;
inline constexpr std::chrono::milliseconds kChangedWait{400};
inline constexpr int kConfirmingCopies = 3;
inline constexpr std::chrono::milliseconds kConfirmWait{1000};

// The user file never held still through a copy (the BBS kept writing it):
// there is no copy to work on, and none is left in qletdata.dat.
class UserFileKeptChanging : public std::runtime_error {
 public:
  explicit UserFileKeptChanging(std::string file)
      : std::runtime_error("the user file kept changing while it was copied: " + file),
        file_(std::move(file)) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

struct UserCopyOutcome {
  // qletdata.dat is now a whole copy of USERFILE.DAT as it was at the open.
  bool copied = false;
  // After a failed copy: a qletdata.dat from an earlier copy is there, as it
  // was (the run goes on with it). False when there is none.
  bool previousCopy = false;
  // The error of a failed copy (a DosErrorNumber); 0 when copied.
  int error = 0;
  // The file a failed copy concerns: the user file's DOS name as built from
  // the data directory, or the copy's.
  std::string file;
  // What the system said about it: the errno (0 when none) and the absolute
  // Linux path concerned (empty when not known).
  int systemError = 0;
  std::string linuxPath;
  // What a command processor would print: "        1 file(s) copied" or,
  // on failure, one line such as "File not found - USERFILE.DAT".
  std::string message;
  // The tries it took for the user file to hold still through one (1 when
  // nothing changed), and the length of the copy.
  int copies = 0;
  std::int64_t bytes = 0;
};

// Carries the copy out in-process, never through a shell. Only a regular
// USERFILE.DAT is copied (a FIFO, device or directory is refused without
// waiting on it), and no further than its size at the open.
//
// qletdata.dat is rebuilt at every start and read only after that, so it is
// never flushed to the disk: an existing copy is overwritten in place and cut
// to the new length (its blocks are reused and nothing forces them out), and a
// missing one is written beside and renamed into the free name. It takes the
// permission bits of USERFILE.DAT, never wider, from its creation on.
//
// A copy shorter than the one it replaces first adds the handle and name of
// each user record it loses to qlfinger.dat (user_fingerprints.h), as does a
// copy removed because the user file never held still: the users of a file
// that the BBS was rewriting are known again when they come back.
//
// A copy that fails before its first byte reaches qletdata.dat returns with
// `copied` false and the earlier copy untouched. One that fails after it has
// begun to overwrite the earlier copy removes the half-made file and throws
// DosError naming qletdata.dat: no run may go on with a half-old copy.
//
// The BBS takes no lock: a copy counts only when the user file's size,
// modification and change times (to the nanosecond) are the same after it as
// before. Otherwise it is made again; a user file that never holds still
// throws UserFileKeptChanging, naming it as built from the data directory.
// Made under the working-directory lock: no other run may replace the copy
// or read it half-made.
UserCopyOutcome CopyUserFile(const ChangingLock& lock, const DosName& dataDirectory,
                             const DosName& target = kUserCopyFile,
                             const UserCopyTiming& timing = {});

struct ShortCopyCheck {
  // Of the copy now in qletdata.dat.
  std::int64_t records = 0;
  // Every copy had the same length, fewer records than the stored count:
  // the BBS did remove users.
  bool confirmed = false;
  // The copies made to confirm it.
  int copies = 0;
};

// The copy in qletdata.dat holds fewer records than `storedCount`: it may be
// of a user file the BBS is halfway through rewriting, so it is made again
// after kConfirmWait, up to kConfirmingCopies times. Ends early, unconfirmed,
// when a copy holds the stored count again or fails.
ShortCopyCheck ConfirmShortCopy(const ChangingLock& lock, const DosName& dataDirectory,
                                std::int64_t storedCount, const DosName& target = kUserCopyFile,
                                const UserCopyTiming& timing = {});

// qletdata.dat opened for reading only; none when there is no copy. No
// program creates the copy by opening it: a missing copy reads as empty.
std::optional<RecordFile> OpenUserCopy(const RunContext& context,
                                       const DosName& dosName = kUserCopyFile);

}  // namespace quillet
