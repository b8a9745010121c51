// The best-uploader and file-leech bulletins: the top ten users by files
// uploaded, and by files downloaded among those who never upload.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/dos_name.h"
#include "common/files/run_context.h"

namespace quillet {

class SaveGroup;
struct NightlyRun;

struct RankSlot {
  std::string Handle;  // trimmed
  std::int32_t Count = 0;
  bool operator==(const RankSlot&) const = default;
};
using RankTable = std::array<RankSlot, 10>;

enum class RankKind { kBestUploaders, kFileLeeches };

struct RankRule {
  RankKind kind = RankKind::kBestUploaders;
  float excludeLevel = 0;  // leeches: security levels from here up are left out
};

// The ten places of repeated maximum, found in one pass over the user file:
// place 1 takes the largest count, each later place the largest among the
// rest; on a tie the lower record number places first; a record with the
// same handle and count as a placed one is the same user; only counts above
// 0 are placed, and "SYSOP" never is. Places left over keep the empty
// handle and count 0.
RankTable RankTopTen(const RunContext& context, const DosName& userFile, const RankRule& rule);
// Several rankings from the same one pass, one table per rule.
std::vector<RankTable> RankTopTen(const RunContext& context, const DosName& userFile,
                                  std::span<const RankRule> rules);

// The entry text of one place, centred in the 53 columns of its row. A long
// handle is cut so the count always shows.
std::string TopTenEntry(const RankSlot& slot);

// Steps 3 and 4 of the night. When both run, the leech step's pass ranks
// the best uploaders too and leaves their table in the run.
void LeechBulletin(NightlyRun& run, SaveGroup& saves);
void BestUploaderBulletin(NightlyRun& run, SaveGroup& saves);

}  // namespace quillet
