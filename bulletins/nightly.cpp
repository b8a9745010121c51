#include "bulletins/nightly.h"

#include "bulletins/frame.h"
#include "bulletins/list_bulletin.h"
#include "bulletins/new_users.h"
#include "bulletins/pack.h"
#include "bulletins/top_ten.h"
#include "bulletins/trim.h"
#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_system.h"
#include "common/files/privilege.h"
#include "common/files/record_file.h"
#include "common/files/scratch_file.h"
#include "common/files/work_lock.h"
#include "common/formats/settings.h"
#include "common/formats/user_copy.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr DosName kManagerSettingsFile{"qlset.cfg"};

// A root run reads from the data directory and writes into the bulletin
// directory only when no one but root can write there. The bulletin settings
// are read ahead for this alone; a settings file that cannot be read is
// reported where the start-up reads it.
void RefuseUntrustedPlaces(const RunContext& context, const DosName& dataDirectory,
                           const DosName& commandTail) {
  RefuseUntrustedDirectory(context, dataDirectory);
  if (commandTail.text().empty()) return;
  try {
    const std::string path = NightText(ReadBulletinSettings(context, commandTail).BulletinPath);
    // The bulletins go to BulletinPath + "\" + name: an empty path is the root.
    RefuseUntrustedDirectory(context, path.empty() ? DosName("\\") : DosName(path));
  } catch (const DosError&) {
  }
}

DosError CopyError(const UserCopyOutcome& copy) {
  DosError error(copy.error, copy.file);
  error.Because(copy.systemError, copy.linuxPath);
  return error;
}

// The bulletins in the order the night writes them, each with its switch.
struct BulletinStep {
  SettingSwitch on;
  void (*write)(NightlyRun&, SaveGroup&);
};
constexpr BulletinStep kBulletinSteps[] = {
    {&BulletinSettings::NewUserBulletinOn, NewUserBulletin},
    {&BulletinSettings::LeechBulletinOn, LeechBulletin},
    {&BulletinSettings::BestUploaderOn, BestUploaderBulletin},
    {&BulletinSettings::SystemStatsOn, SystemStatsBulletin},
    {&BulletinSettings::BulletinAOn, UserBulletinA},
    {&BulletinSettings::BulletinBOn, UserBulletinB},
};

// A step that a switch neither YES nor NO left off is said in its place.
void SayIfUnclear(NightlyRun& run, SettingSwitch step) {
  if (const auto notice = UnclearSwitchNotice(run.settingsName, run.settings, step))
    run.console.Notice(*notice);
}

}  // namespace

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return UpperCase(TrimLeadingBlanks(tail));
}

void RequireWorkingDirectory(const RunContext& context) {
  // Anything else at the name is for the reading to judge, under the lock.
  std::error_code ec;
  if (LinkTypeOf(context, ResolveDosPath(context, kManagerSettingsFile), ec) ==
      std::filesystem::file_type::not_found)
    throw MissingManagerSettings(context, kManagerSettingsFile);
}

NightlyRun StartNightlyRun(std::string_view commandTail, BulletinConsole& console,
                           const Clock& clock, std::ostream& errors, const ChangingLock& lock,
                           const UserCopyTiming& copyTiming) {
  const RunContext& context = lock.context();
  ManagerSettings manager = ReadManagerSettings(context, kManagerSettingsFile);
  // The command line names the bulletin settings file, a DOS name.
  const DosName settingsName(commandTail);
  const DosName dataDirectory(manager.DataDirectory);
  if (GuardingRootReads()) RefuseUntrustedPlaces(context, dataDirectory, settingsName);
  // The command processor's line goes to the screen or the job's log; a
  // failure is also said on the error stream, so a nightly job's mail fires.
  UserCopyOutcome copy = CopyUserFile(lock, dataDirectory, kUserCopyFile, copyTiming);
  console.PrintLine(copy.message);
  if (copy.copies > 1)
    console.LogLine("The user file changed while it was copied: " + std::to_string(copy.copies) +
                    " copies were made before it held still.");
  const bool onPreviousCopy = !copy.copied;
  if (onPreviousCopy) {
    // An empty copy counts as none: it holds no users to compare with.
    std::optional<RecordFile> previous = copy.previousCopy ? OpenUserCopy(context) : std::nullopt;
    if (!previous || previous->Count() == 0) throw NoUserFileCopy{CopyError(copy)};
  }
  StatsRecord stats = ReadStatsRecord(lock, dataDirectory);
  // An empty name is refused before the file system sees it.
  if (commandTail.empty()) throw DosError(kBadFileNameOrNumber);
  BulletinSettings settings = ReadBulletinSettings(context, settingsName);
  // Said only once the start-up has read all it needs: a night that ends
  // here never said that it would go on.
  if (onPreviousCopy) {
    console.Finish();
    errors << "qlbull: " << ReportDosError(CopyError(copy), ErrorStyle::kNightLog)
           << ": the user file was not copied; the night runs on the previous copy, "
           << kUserCopyFile.text() << '\n'
           << std::flush;
  }

  console.ClearScreen();
  console.PrintLine();
  console.PrintLine();
  return NightlyRun{
      .console = console,
      .clock = clock,
      .context = context,
      .sysopFirstName = manager.SysopFirstName,
      .dataDirectory = manager.DataDirectory,
      .settingsName = std::string(commandTail),
      .settings = std::move(settings),
      .stats = stats,
      .onPreviousCopy = onPreviousCopy,
      .copyTiming = copyTiming,
  };
}

void RunNightlySequence(NightlyRun& run, const ChangingLock& lock) {
  const BulletinSettings& s = run.settings;
  // A night killed while writing its bulletins leaves its scratch there.
  try {
    RemoveLeftoverScratch(lock, run.context,
                          ResolveDosPath(run.context, BulletinFileName(s, "x")).parent_path());
  } catch (const DosError&) {
    // An unusable bulletin path is reported by the step that writes there.
  }
  // Saves that depend on none of the others of their group are made durable
  // together, each group before the step that reads what it saved: the new
  // users are on the disk before control.dat counts them (the detection saves
  // them itself), control.dat and the six bulletins form one group, the five
  // packs and the trim the next (the night holds the lock throughout; the
  // trim's save of the new-user file takes the place of the pack's, so the
  // file is saved once). A step that fails still leaves the saves of the
  // steps before it made.
  SaveGroup saves(lock);
  try {
    DetectNewUsers(run, saves);
    for (const BulletinStep& bulletin : kBulletinSteps) {
      if (SwitchOn(s.*bulletin.on))
        bulletin.write(run, saves);
      else
        SayIfUnclear(run, bulletin.on);
    }
    saves.Commit();
    // With the trim to follow, the pack writes only what the trim keeps of
    // the new-user file, not the whole file for the trim to cut.
    std::int64_t cut = 0;
    const bool trim = SwitchOn(s.TrimNewUserFile);
    if (SwitchOn(s.PackFiles)) {
      NightPack pack = PackBatchFiles(run.console, saves, trim ? kNewUsersKept : -1);
      cut = pack.newUsersCut;
      run.summary.packs = std::move(pack.files);
      for (const auto& [file, dropped] : run.summary.packs) run.summary.recordsPacked += dropped;
    } else {
      SayIfUnclear(run, &BulletinSettings::PackFiles);
    }
    if (trim)
      run.summary.trimmed = TrimNewUserFile(run.console, saves) + cut;
    else
      SayIfUnclear(run, &BulletinSettings::TrimNewUserFile);
    saves.Commit();
  } catch (...) {
    try {
      saves.Commit();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
}

}  // namespace quillet
