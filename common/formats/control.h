// control.dat: record 1, the counts that pass between the nightly run and the manager.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/text/bytes.h"

namespace quillet {

class ChangingLock;
class SaveGroup;
struct RunContext;

inline constexpr DosName kControlFileName{"control.dat"};

struct ControlRecord {
  static constexpr std::size_t kSize = 16;

  std::int16_t CheckedUserCount = 0;
  std::int16_t NewUserCount = 0;
  // Bytes 4 to 15, written back as read.
  std::array<std::uint8_t, 12> Reserved{};

  static ControlRecord Decode(ByteView b);  // b holds at least kSize bytes
  Bytes Encode() const;
  bool operator==(const ControlRecord&) const = default;
};

// What a damaged record holds: a count below 0, which no program writes.
// "" for a sound record; else the damage, naming the counts and the file,
// e.g. "control.dat is damaged: checked user count -5".
std::string ControlDamage(const ControlRecord& record);

// Record 1 (a missing file is created empty; missing bytes read as zeros).
ControlRecord ReadControlRecord(const RunContext& context,
                                const DosName& dosName = kControlFileName);
// Writes record 1 at position 0 under the working-directory lock; bytes past
// the first 16 are kept as they are. The file is replaced whole (a scratch
// file renamed over it), never written in place, so a symlink at the name is
// replaced, not followed.
void WriteControlRecord(const ChangingLock& lock, const ControlRecord& record,
                        const DosName& dosName = kControlFileName);
// The same save, added to `group` (see atomic_save.h).
void WriteControlRecord(SaveGroup& group, const ControlRecord& record,
                        const DosName& dosName = kControlFileName);

}  // namespace quillet
