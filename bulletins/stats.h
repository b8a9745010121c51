// The system statistics bulletin qlstats.ans and the BBS statistics record
// it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/formats/records.h"

namespace quillet {

class ChangingLock;
class SaveGroup;
struct NightlyRun;

// Reads record 1 of dataDirectory + "\statvbbs.dat" for reading only. A
// missing file in an existing directory is created empty and reads as zeros;
// a directory that does not exist is "Path not found". Made under the night's
// lock.
StatsRecord ReadStatsRecord(const ChangingLock& lock, const DosName& dataDirectory);

// The bytes of qlstats.ans.
struct StatsFigures {
  StatsRecord stats;
  std::int64_t newUsersToday = 0;
  std::int64_t userRecords = 0;
  std::string date;  // MM-DD-YYYY
};
std::string StatsBulletinBytes(const StatsFigures& figures);

// Step 5 of the night: writes qlstats.ans into the bulletin directory.
void SystemStatsBulletin(NightlyRun& run, SaveGroup& saves);

}  // namespace quillet
