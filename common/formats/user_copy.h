// The copy of the BBS user file to qletdata.dat that QLET and QLBULL make at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/files/record_file.h"

namespace quillet {

class WorkLock;

inline constexpr std::string_view kUserCopyFile = "qletdata.dat";

// The command text as the programs spell it: verb + " " + dataDirectory +
// "\userfile.dat qletdata.dat" (verb "copy" for QLET, "Copy" for QLBULL).
std::string UserCopyCommand(std::string_view verb, std::string_view dataDirectory);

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
  // What a command processor would print: "        1 file(s) copied" or,
  // on failure, one line such as "File not found - USERFILE.DAT".
  std::string message;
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
// A copy that fails before its first byte reaches qletdata.dat returns with
// `copied` false and the earlier copy untouched. One that fails after it has
// begun to overwrite the earlier copy removes the half-made file and throws
// DosError naming qletdata.dat: no run may go on with a half-old copy.
//
// Made under the working-directory lock: no other run may replace the copy
// or read it half-made.
UserCopyOutcome CopyUserFile(const WorkLock& lock, std::string_view dataDirectory,
                             std::string_view target = kUserCopyFile);

// qletdata.dat opened for reading only; none when there is no copy. No
// program creates the copy by opening it: a missing copy reads as empty.
std::optional<RecordFile> OpenUserCopy(std::string_view dosName = kUserCopyFile);

}  // namespace quillet
