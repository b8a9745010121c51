// The system statistics bulletin qlstats.ans and the BBS statistics record
// it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace quillet {

struct NightlyRun;

// Record 1 of the BBS's statvbbs.dat. Bytes 8 to 39 belong to the BBS and
// are not read.
struct StatsRecord {
  static constexpr std::size_t kSize = 76;

  std::int32_t TotalCalls = 0;
  std::int32_t CallsToday = 0;
  std::int32_t DaysOnline = 0;
  std::int32_t TotalDownloads = 0;
  std::int32_t DownloadsToday = 0;
  std::int32_t TotalUploads = 0;
  std::int32_t UploadsToday = 0;
  std::int32_t TotalPosts = 0;
  std::int32_t PostsToday = 0;
  std::int32_t TotalEmails = 0;
  std::int32_t EmailsToday = 0;

  static StatsRecord Decode(ByteView b);  // b holds at least kSize bytes
};

// Reads record 1 of dataDirectory + "\statvbbs.dat" for reading only. A
// missing file in an existing directory is created empty and reads as zeros;
// a directory that does not exist is "Path not found".
StatsRecord ReadStatsRecord(std::string_view dataDirectory);

// The bytes of qlstats.ans.
struct StatsFigures {
  StatsRecord stats;
  std::int64_t newUsersToday = 0;
  std::int64_t userRecords = 0;
  std::string date;  // MM-DD-YYYY
};
std::string StatsBulletinBytes(const StatsFigures& figures);

// Step 5 of the night: writes qlstats.ans into the bulletin directory.
void SystemStatsBulletin(NightlyRun& run);

}  // namespace quillet
