// qlbull --preview DIR: tonight's bulletins and what the night would do,
// with nothing changed in the working or the bulletin directory.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "bulletins/nightly.h"
#include "common/files/run_context.h"

namespace quillet {

// Why `dir` cannot take a preview of the night that the settings named by
// `commandTail` describe: missing, not a directory, or their bulletin
// directory. Empty when it can (also when the settings cannot be read: the
// night reports that in its turn).
std::string PreviewDirectoryRefusal(const RunContext& context, std::string_view commandTail,
                                    const std::filesystem::path& dir);

// The night's own start-up and steps, run under the working directory's
// lock taken only to read (ReadingLock), with what they write sent
// elsewhere: the bulletins into `dir`, the user-file copy, control.dat and
// the batch files into a private directory that starts as a copy of the
// working ones and goes at the end. The steps' changes are made under that
// private directory's own changing lock. Throws as the night does.
NightlyRun PreviewNight(const RunContext& context, std::string_view commandTail,
                        const std::filesystem::path& dir, BulletinConsole& console,
                        const Clock& clock, std::ostream& errors,
                        const UserCopyTiming& copyTiming = {});

// The summary in the form qlbull(1) fixes: one "qlbull preview:" line per
// fact, in the order of the night.
void PrintPreviewSummary(std::ostream& out, const NightlyRun& run,
                         const std::filesystem::path& dir);

}  // namespace quillet
