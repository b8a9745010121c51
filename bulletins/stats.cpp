/*
 * Builds the system statistics bulletin, a framed panel drawn with ANSI escape codes.
 * ReadStatsRecord supplies the stored figures at the start-up; SystemStatsBulletin later joins
 * them with the count the new-user detection left in the run and the size of the user-file copy,
 * so it must follow both. StatsBulletinBytes lays the figures out without touching a file, and the
 * finished bytes go into the night's save group.
 */
#include "bulletins/stats.h"

#include "bulletins/frame.h"
#include "bulletins/nightly.h"
#include "common/console/screen.h"
#include "common/files/atomic_save.h"
#include "common/files/dos_path.h"
#include "common/files/file_changes.h"
#include "common/files/file_io.h"
#include "common/files/record_file.h"
#include "common/files/work_lock.h"
#include "common/formats/number_text.h"
#include "common/formats/records.h"
#include "common/formats/user_copy.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr std::size_t kTodayWidth = 7;
constexpr std::size_t kTotalWidth = 10;

// A figure padded with blanks to its field. A figure too long for its field
// is written whole: the row grows rather than show a wrong number.
std::string Figure(std::int64_t value, std::size_t width) {
  return PadRight(NumberText(value), width);
}

// The eight short pieces and the long middle make 24 + 31 = 55 dashes: the panel's 53 columns and
// the inner frame's two sides.
std::string Outer(char left, char right) {
  std::string dashes = Repeated(kThinHorizontal, 3);
  return Esc("[255D") + Esc("[0;34m") + Repeated(' ', 11) + left + dashes + Esc("[0;1;34m") +
         dashes + Esc("[0;36m") + dashes + Esc("[0;1;36m") + dashes + Esc("[0;1m") +
         Repeated(kThinHorizontal, 31) + Esc("[0;1;36m") + dashes + Esc("[0;36m") + dashes +
         Esc("[0;1;34m") + dashes + Esc("[0;34m") + dashes + right + Esc("[0m");
}
std::string PanelTop() {
  return Esc("[0;34m") + Repeated(' ', 11) + kThinVertical + Esc("[0;1;47m") + kThinTopLeft +
         Repeated(kThinHorizontal, 53) + kThinTopRight + Esc("[0;34m") + kThinVertical;
}
// Moves the cursor 11 columns right instead of writing blanks, which lines the row up with the
// frame only if the cursor starts at the left edge.
std::string RowLead() { return Esc("[11C") + kThinVertical + Esc("[0;1;47m") + kThinVertical; }
std::string LineEnd() { return Esc("[0;30;47m") + kThinVertical + Esc("[0;34m") + kThinVertical; }
std::string DateHead() { return RowLead() + " " + Esc("[0;35;47m") + "System Stats as of: "; }
// The date line has 21 columns before the date and 22 here, so it fills the 53 of the panel with a
// ten-character date.
std::string ColumnHead() { return Esc("[0;34;47m") + "    Today   Total     " + LineEnd(); }
std::string EmptyLine() { return RowLead() + Repeated(' ', 53) + LineEnd(); }
// The blank, 12 for the label, 29 dots, another blank and the 10-wide figure add up to 53;
// changing one of them shifts the right border.
std::string DaysOnline(std::int64_t days) {
  return RowLead() + " " + Esc("[0;34;47m") + "Days Online:" + Esc("[0;1;47m") + Repeated('.', 29) +
         " " + Figure(days, kTotalWidth) + Esc("[0;1;33;47m") + LineEnd();
}
// A label and its dots fill 37 columns; then Today in red, Total in yellow.
std::string FigureLine(std::string_view label, std::int64_t today, std::int64_t total) {
  // "Calls" gets 28 dots, so label, colon and dots take 34 columns; the leading blank, the 7-wide
  // and 10-wide figures and the blank between them bring the row to 53. A label may have at most
  // 33 characters, as the subtraction is unsigned.
  std::size_t dots = 37 - 3 - label.size() - 1;
  return RowLead() + " " + Esc("[0;34;47m") + std::string(label) + ":" + Esc("[0;1;47m") +
         Repeated('.', dots) + Esc("[0;31;47m") + Figure(today, kTodayWidth) + " " +
         Esc("[0;1;33;47m") + Figure(total, kTotalWidth) + LineEnd();
}
std::string PanelBottom() {
  return Esc("[11C") + kThinVertical + Esc("[0;1;47m") + kThinBottomLeft + Esc("[0;30;47m") +
         Repeated(kThinHorizontal, 53) + kThinBottomRight + Esc("[0;34m") + kThinVertical;
}

}  // namespace

// Takes the changing lock although it mainly reads, because it may have to create the file.
StatsRecord ReadStatsRecord(const ChangingLock& lock, const DosName& dataDirectory) {
  const DosName name = DosFileIn(dataDirectory, "statvbbs.dat");
  // Created empty when missing; in a missing directory that fails as
  // "Path not found".
  if (!DosFileExists(lock.context(), name)) TouchDosFile(lock, name);
  RecordFile file(lock.context(), name, StatsRecord::kSize, RecordFile::Access::kReadOnly);
  return StatsRecord::Decode(file.Read(1));
}

std::string StatsBulletinBytes(const StatsFigures& f) {
  const StatsRecord& s = f.stats;
  const std::string lines[] = {
      Esc("[255D") + Esc("[40m"),
      Outer(kThinTopLeft, kThinTopRight),
      PanelTop(),
      DateHead() + f.date + ColumnHead(),
      EmptyLine(),
      DaysOnline(s.DaysOnline),
      FigureLine("Calls", s.CallsToday, s.TotalCalls),
      FigureLine("Uploads", s.UploadsToday, s.TotalUploads),
      FigureLine("Downloads", s.DownloadsToday, s.TotalDownloads),
      FigureLine("Posts", s.PostsToday, s.TotalPosts),
      FigureLine("E-Mails", s.EmailsToday, s.TotalEmails),
      FigureLine("New Users", f.newUsersToday, f.userRecords),
      EmptyLine(),
      PanelBottom(),
      Outer(kThinBottomLeft, kThinBottomRight),
      Esc("[0m") + Esc("[255D"),
  };
  std::string bytes;
  // The carriage return brings the cursor back to the left edge, from which the next row's move to
  // the right counts.
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

void SystemStatsBulletin(NightlyRun& run, SaveGroup& saves) {
  run.console.SetColour(kWhite, kBlack);
  run.console.PrintLine("Creating System Status Bulletin...");
  StatsFigures figures;
  figures.stats = run.stats;
  figures.newUsersToday = run.control.NewUserCount;
  std::optional<RecordFile> users = OpenUserCopy(run.context);
  // Without a user-file copy the total is shown as 0 and the bulletin is still written.
  figures.userRecords = users ? users->Count() : 0;
  figures.date = run.clock.DateText();
  // Only added to the group here; RunNightlySequence commits it later, so the count below can rise
  // before the bulletin is durable.
  saves.Replace(BulletinFileName(run.settings, "qlstats.ans"), StatsBulletinBytes(figures));
  ++run.summary.bulletinsWritten;
}

}  // namespace quillet
