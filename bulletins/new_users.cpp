#include "bulletins/new_users.h"

#include <string>

#include "bulletins/nightly.h"
#include "common/batch.h"
#include "common/dos_path.h"
#include "common/file_io.h"
#include "common/atomic_save.h"
#include "common/record_file.h"
#include "common/number_text.h"
#include "common/records.h"
#include "common/screen.h"
#include "common/user_copy.h"

namespace quillet {

namespace {

constexpr std::string_view kNewUserFile = "newuser.dat";

// The new records go in with one atomic replace of newuser.dat, so a night
// that is killed or fails leaves the file either without them or with all of
// them, never with some. If they already stand at the end of the file, a
// night that died before control.dat was written put them there: they are
// not appended a second time.
void AppendNewUsers(RecordFile& users, std::int64_t from, std::int64_t to) {
  std::string added;
  for (std::int64_t r = from; r <= to; ++r) {
    Bytes record = MakeBatchRecord(BbsUserRecord::Decode(users.Read(r)),
                                   static_cast<std::int32_t>(r)).Encode();
    added.append(record.begin(), record.end());
  }
  std::string file = DosFileExists(kNewUserFile) ? ReadWholeFile(kNewUserFile) : std::string();
  // A trailing part of a record is overwritten, as a write at record count + 1 does.
  file.resize(file.size() - file.size() % BatchRecord::kSize);
  if (file.size() >= added.size() &&
      file.compare(file.size() - added.size(), added.size(), added) == 0)
    return;
  // On the disk before control.dat says these users were seen.
  ReplaceFileAtomically(kNewUserFile, file + added);
}

}  // namespace

void DetectNewUsers(NightlyRun& run) {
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
  }
  // A user file that shrank: nothing to report, the count follows it down.

  control.CheckedUserCount = static_cast<std::int16_t>(n);
  WriteControlRecord(control);
  run.control = control;
}

}  // namespace quillet
