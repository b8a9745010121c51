// Whole-file saves that never leave half a file under the real name.
#pragma once

#include <string_view>

namespace quillet {

// Replaces (or creates) the file with `contents` so that at every instant
// either the old or the new file exists whole: a scratch file beside it is
// written, flushed and renamed over it, and the directory flushed. On any
// error the scratch file goes and the original stays.
void ReplaceFileAtomically(std::string_view dosName, std::string_view contents);

// Copies the file `from` to `to` the same way: streamed into a scratch file
// beside `to`, flushed, and renamed over it only when complete, so a failed
// copy leaves `to` as it was. Errors name the file they concern.
// kRenameOnly leaves out the flushes, for a copy that every run makes afresh
// before reading it (qletdata.dat): the rename still keeps it whole if the
// run is killed, and flushing 34 MB each night would only cost time.
enum class CopyFlush { kToDisk, kRenameOnly };
void CopyFileAtomically(std::string_view from, std::string_view to,
                        CopyFlush flush = CopyFlush::kToDisk);

// Renames `from` over `to` (both DOS names in the same directory), flushing
// `from` first and the directory after, so `to` is either old or new, whole.
// When `to` exists, `from` takes its permission bits first.
void RenameOverAtomically(std::string_view from, std::string_view to);

}  // namespace quillet
