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
#include "common/formats/user_fingerprints.h"
#include "common/formats/user_scan.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecordsPerRun = 256;

// What the one pass over the copy found: the batch records of the new users
// in user-file order, and how many users above the count came back as they
// were.
struct NewUserScan {
  Bytes batch;
  std::int64_t fresh = 0;
  std::int64_t cameBack = 0;
};

// The records that may be new are those above the count, and those at or
// below it where the copy was once seen without them (a night that kept its
// count over a short copy, or a copy that went): each holds a new user
// unless it is one whose handle and name were kept when the copy lost them.
NewUserScan ScanForNewUsers(const RunContext& context, std::int64_t checked, std::int64_t records,
                            const UserFingerprints& kept) {
  NewUserScan found;
  ReturningUsers returning(kept);
  const std::int64_t first = kept.Empty() ? checked + 1 : std::min(checked + 1, kept.First());
  if (first > records) return found;
  UserFileScan scan(context, kUserCopyFile, first);
  for (ByteView record; scan.Next(record) && scan.Number() <= records;) {
    const std::int64_t r = scan.Number();
    if (r <= checked && !kept.Holds(r)) continue;
    if (returning.CameBack(record)) {
      if (r > checked) ++found.cameBack;
      continue;
    }
    const Bytes b =
        MakeBatchRecord(BbsUserRecord::Decode(record), static_cast<std::int32_t>(r)).Encode();
    found.batch.insert(found.batch.end(), b.begin(), b.end());
    ++found.fresh;
  }
  return found;
}

// True when the last records of `file` are the new records already: a night
// that died before control.dat was written put them there.
bool AlreadyAppended(RecordFile& file, ByteView batch) {
  const auto adding = static_cast<std::int64_t>(batch.size() / BatchRecord::kSize);
  if (file.Count() < adding) return false;
  std::int64_t at = file.Count() - adding + 1;
  for (std::size_t i = 0; i < batch.size(); i += BatchRecord::kSize) {
    const Bytes stored = file.Read(at++);
    if (!std::equal(stored.begin(), stored.end(), batch.begin() + static_cast<std::ptrdiff_t>(i)))
      return false;
  }
  return true;
}

// The new records go in with one atomic replace of newuser.dat, so a night
// that is killed or fails leaves the file either without them or with all of
// them, never with some; they are not appended a second time. The file's
// records are streamed into the scratch file a run at a time.
void AppendNewUsers(const RunContext& context, ByteView batch) {
  const fs::path path = ResolveDosPath(context, kNewUserFileLower);
  std::optional<RecordFile> file;
  try {
    file.emplace(context, kNewUserFileLower, BatchRecord::kSize, RecordFile::Access::kReadOnly);
  } catch (const DosError& e) {
    // A missing file is an empty one; anything but a regular file is refused.
    if (e.number() != kFileNotFound) throw;
  }
  if (file && AlreadyAppended(*file, batch)) return;
  ScratchFile scratch(context, kNewUserFileLower, path);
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
  scratch.Write(batch.data(), batch.size());
  // On the disk before control.dat says these users were seen.
  scratch.Commit();
}

// control.dat counts at most kMostCheckedUsers users; the rest of a larger
// user file is never checked, and the sysop is told so.
void WarnOfUncheckedUsers(BulletinConsole& console, const std::optional<RecordFile>& users) {
  const std::int64_t records = users ? users->Count() : 0;
  if (records <= kMostCheckedUsers) return;
  console.SetColour(kLightRed, kBlack);
  console.PrintLine("The user file holds " + std::to_string(records) + " records; only the first " +
                    std::to_string(kMostCheckedUsers) + " are checked for new users.");
}

// The users of the copy that are checked.
std::int64_t CheckedRecords(const std::optional<RecordFile>& users) {
  return std::min<std::int64_t>(users ? users->Count() : 0, kMostCheckedUsers);
}

// Only a damaged control.dat holds a negative count: a negative checked
// count is a first check, a negative new-user count none to report. Returns
// the checked count the night goes on from.
std::int64_t RepairDamage(BulletinConsole& console, ControlRecord& control) {
  if (const std::string damage = ControlDamage(control); !damage.empty()) {
    std::string repair;
    if (control.CheckedUserCount < 0) repair = "counted as a first check";
    if (control.NewUserCount < 0) {
      if (!repair.empty()) repair += ", ";
      repair += "no new users kept";
      control.NewUserCount = 0;
    }
    console.Warn(damage + "; " + repair);
  }
  return control.CheckedUserCount < 0 ? 0 : control.CheckedUserCount;
}

// How the log line ends: what the copies made the count do.
std::string ShortCopyVerdict(const ShortCopyCheck& check, bool keepCount, std::int64_t records) {
  if (check.confirmed) return "the count follows it down";
  if (keepCount) return "the copies disagree and the count stays";
  return "it holds " + std::to_string(records) + " records again";
}

// A BBS rewriting its user file leaves it short for a moment: the count is
// lowered only when copies a second apart all have the same length. `users`
// and `records` are those of the copy made last. Returns true when the
// stored count is to stay.
bool RecheckShortCopy(NightlyRun& run, SaveGroup& saves, std::optional<RecordFile>& users,
                      std::int64_t& records, std::int64_t checked) {
  const std::int64_t shortCount = records;
  users.reset();
  const ShortCopyCheck check = ConfirmShortCopy(saves.lock(), DosName(run.dataDirectory), checked,
                                                kUserCopyFile, run.copyTiming);
  users = OpenUserCopy(run.context);
  records = CheckedRecords(users);
  const bool keepCount = !check.confirmed && records < checked;
  run.console.LogLine("The user file held " + std::to_string(shortCount) +
                      " records, fewer than the " + std::to_string(checked) + " counted: copied " +
                      std::to_string(check.copies) + " more times, " +
                      ShortCopyVerdict(check, keepCount, records) + ".");
  return keepCount;
}

// The new users the scan found are counted, said and appended to newuser.dat.
void ReportNewUsers(NightlyRun& run, ControlRecord& control, const NewUserScan& found) {
  BulletinConsole& console = run.console;
  const std::int64_t fresh = found.fresh;
  control.NewUserCount = static_cast<std::int16_t>(fresh);
  console.SetColour(kLightGreen, kBlack);
  console.Print(PrintedNumber(fresh));
  console.SetColour(kLightRed, kBlack);
  console.PrintLine(" New Users Since Quillet Last Checked!");
  console.SetColour(kWhite, kBlack);
  console.PrintLine();
  console.PrintLine("Writing to New-Users Batch-File...");
  AppendNewUsers(run.context, ByteView(found.batch));
  run.summary.newUsers = fresh;
}

}  // namespace

void DetectNewUsers(NightlyRun& run, SaveGroup& saves) {
  std::optional<RecordFile> users = OpenUserCopy(run.context);
  WarnOfUncheckedUsers(run.console, users);
  std::int64_t n = CheckedRecords(users);
  ControlRecord control = ReadControlRecord(run.context);
  const std::int16_t storedCount = control.CheckedUserCount;
  const std::int64_t checked = RepairDamage(run.console, control);
  bool keepCount = false;
  if (checked > 0 && n < checked) keepCount = RecheckShortCopy(run, saves, users, n, checked);

  users.reset();
  // Read after the copies, which add the users a shorter copy loses.
  const FingerprintFile kept = ReadUserFingerprints(run.context);
  if (!kept.damage.empty()) run.console.Warn(kept.damage);
  UserFingerprints prints = kept.prints;
  if (prints.countedUsers != storedCount) prints.DropUpTo(checked);

  if (checked > 0) {
    // Not on a first check: only the count is recorded then.
    const NewUserScan found = ScanForNewUsers(run.context, checked, n, prints);
    if (found.cameBack > 0)
      run.console.LogLine(std::to_string(found.cameBack) +
                          " users came back as they were before the user file was seen "
                          "shorter: not counted as new.");
    if (found.fresh > 0) {
      ReportNewUsers(run, control, found);
    } else if (n >= checked) {
      run.console.SetColour(kYellow, kBlack);
      run.console.PrintLine("No New Users Today, " + run.sysopFirstName);
    }
    // A user file that shrank: nothing to report, the count follows it down.
  }

  control.CheckedUserCount = static_cast<std::int16_t>(keepCount ? checked : n);
  WriteControlRecord(saves, control);
  // After control.dat: a night killed between the two leaves fingerprints
  // that name another count, and the next night passes over those it has
  // counted; the other way round, the users who came back would be new to it.
  UserFingerprints after = prints;
  after.DropUpTo(n);
  after.countedUsers = control.CheckedUserCount;
  SaveUserFingerprints(saves, kept, after);
  run.control = control;
}

}  // namespace quillet
