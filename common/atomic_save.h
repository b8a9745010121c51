// Whole-file saves that never leave half a file under the real name.
#pragma once

#include <string_view>

namespace quillet {

// Replaces (or creates) the file with `contents` so that at every instant
// either the old or the new file exists whole: a scratch file of this run
// beside it (see scratch_file.h) is written, flushed and renamed over it, and
// the directory flushed. The new file keeps the owner, group and mode of the
// one it replaces; a symlink at the name is replaced, never written through.
// On any error the scratch file goes and the original stays.
void ReplaceFileAtomically(std::string_view dosName, std::string_view contents);

}  // namespace quillet
