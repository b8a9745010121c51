#include "bulletins/new_users.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "bulletins/nightly.h"
#include "common/console/screen.h"
#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/record_file.h"
#include "common/files/scratch_file.h"
#include "common/formats/batch.h"
#include "common/formats/number_text.h"
#include "common/formats/records.h"
#include "common/formats/user_copy.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecordsPerRun = 256;

// The batch records of users `from` to `to`, handed to `put` a run of whole
// records at a time, so that no more than one run is held in memory.
template <typename Put>
void ForEachNewRun(RecordFile& users, std::int64_t from, std::int64_t to, Put&& put) {
  Bytes run;
  run.reserve(kRecordsPerRun * BatchRecord::kSize);
  for (std::int64_t r = from; r <= to; ++r) {
    Bytes record =
        MakeBatchRecord(BbsUserRecord::Decode(users.Read(r)), static_cast<std::int32_t>(r))
            .Encode();
    run.insert(run.end(), record.begin(), record.end());
    if (run.size() >= kRecordsPerRun * BatchRecord::kSize || r == to) {
      put(ByteView(run));
      run.clear();
    }
  }
}

// True when the last records of `file` are the new records already: a night
// that died before control.dat was written put them there.
bool AlreadyAppended(RecordFile& file, RecordFile& users, std::int64_t from, std::int64_t to) {
  const std::int64_t adding = to - from + 1;
  if (file.Count() < adding) return false;
  std::int64_t at = file.Count() - adding + 1;
  bool same = true;
  ForEachNewRun(users, from, to, [&](ByteView run) {
    for (std::size_t i = 0; same && i < run.size(); i += BatchRecord::kSize) {
      Bytes stored = file.Read(at++);
      same = std::equal(stored.begin(), stored.end(), run.begin() + static_cast<std::ptrdiff_t>(i));
    }
  });
  return same;
}

// The new records go in with one atomic replace of newuser.dat, so a night
// that is killed or fails leaves the file either without them or with all of
// them, never with some; they are not appended a second time. The file's
// records and the new ones are streamed into the scratch file a run at a time.
void AppendNewUsers(RecordFile& users, std::int64_t from, std::int64_t to) {
  const fs::path path = ResolveDosPath(kNewUserFileLower);
  std::optional<RecordFile> file;
  try {
    file.emplace(kNewUserFileLower, BatchRecord::kSize, RecordFile::Access::kReadOnly);
  } catch (const DosError& e) {
    // A missing file is an empty one; anything but a regular file is refused.
    if (e.number() != kFileNotFound) throw;
  }
  if (file && AlreadyAppended(*file, users, from, to)) return;
  ScratchFile scratch(kNewUserFileLower, path);
  if (file) {
    // A trailing part of a record is overwritten, as a write at record count + 1 does.
    Bytes run;
    run.reserve(kRecordsPerRun * BatchRecord::kSize);
    const std::int64_t count = file->Count();
    for (std::int64_t k = 1; k <= count; ++k) {
      Bytes record = file->Read(k);
      run.insert(run.end(), record.begin(), record.end());
      if (run.size() >= kRecordsPerRun * BatchRecord::kSize || k == count) {
        scratch.Write(run.data(), run.size());
        run.clear();
      }
    }
    file.reset();
  }
  ForEachNewRun(users, from, to, [&](ByteView run) { scratch.Write(run.data(), run.size()); });
  // On the disk before control.dat says these users were seen.
  scratch.Commit();
}

}  // namespace

void DetectNewUsers(NightlyRun& run, SaveGroup& saves) {
  BulletinConsole& console = run.console;
  std::optional<RecordFile> users = OpenUserCopy();
  std::int64_t n = users ? users->Count() : 0;
  if (n > kMostCheckedUsers) {
    console.SetColour(kLightRed, kBlack);
    console.PrintLine("The user file holds " + std::to_string(n) + " records; only the first " +
                      std::to_string(kMostCheckedUsers) + " are checked for new users.");
    n = kMostCheckedUsers;
  }
  ControlRecord control = ReadControlRecord();
  // Only a damaged control.dat holds a negative count: a negative checked
  // count is a first check, a negative new-user count none to report.
  if (const std::string damage = ControlDamage(control); !damage.empty()) {
    std::string repair;
    if (control.CheckedUserCount < 0) repair = "counted as a first check";
    if (control.NewUserCount < 0) {
      repair += repair.empty() ? "" : ", ";
      repair += "no new users kept";
      control.NewUserCount = 0;
    }
    console.Warn(damage + "; " + repair);
  }
  std::int64_t checked = control.CheckedUserCount < 0 ? 0 : control.CheckedUserCount;
  // A BBS rewriting its user file leaves it short for a moment: the count is
  // lowered only when copies a second apart all have the same length.
  bool keepCount = false;
  if (checked > 0 && n < checked) {
    const std::int64_t shortCount = n;
    users.reset();
    const ShortCopyCheck check =
        ConfirmShortCopy(saves.lock(), run.dataDirectory, checked, kUserCopyFile, run.copyTiming);
    users = OpenUserCopy();
    n = std::min<std::int64_t>(users ? users->Count() : 0, kMostCheckedUsers);
    keepCount = !check.confirmed && n < checked;
    console.LogLine("The user file held " + std::to_string(shortCount) +
                    " records, fewer than the " + std::to_string(checked) + " counted: copied " +
                    std::to_string(check.copies) + " more times, " +
                    (check.confirmed ? "the count follows it down"
                     : keepCount     ? "the copies disagree and the count stays"
                                     : "it holds " + std::to_string(n) + " records again") +
                    ".");
  }

  if (checked == 0) {
    // First check: only the count is recorded.
  } else if (n == checked) {
    console.SetColour(kYellow, kBlack);
    console.PrintLine("No New Users Today, " + run.sysopFirstName);
  } else if (checked < n) {
    std::int64_t fresh = n - checked;
    control.NewUserCount = static_cast<std::int16_t>(fresh);
    console.SetColour(kLightGreen, kBlack);
    console.Print(PrintedNumber(fresh));
    console.SetColour(kLightRed, kBlack);
    console.PrintLine(" New Users Since Quillet Last Checked!");
    console.SetColour(kWhite, kBlack);
    console.PrintLine();
    console.PrintLine("Writing to New-Users Batch-File...");
    AppendNewUsers(*users, checked + 1, n);
    run.summary.newUsers = fresh;
  }
  // A user file that shrank: nothing to report, the count follows it down.

  control.CheckedUserCount = static_cast<std::int16_t>(keepCount ? checked : n);
  WriteControlRecord(saves, control);
  run.control = control;
}

}  // namespace quillet
