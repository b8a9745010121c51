/*
 * Turns the first records of a batch file into a framed bulletin of handles. ListBulletin does the
 * work, and the three functions after it only choose the source file, the title, the message for
 * an empty file and the bulletin's name. The finished frame goes into the caller's save group, and
 * the run's summary counts it.
 */
#include "bulletins/list_bulletin.h"

#include <algorithm>

#include "bulletins/frame.h"
#include "bulletins/night_settings.h"
#include "bulletins/nightly.h"
#include "common/console/screen.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr std::int64_t kMostListed = 10;

}  // namespace

void ListBulletin(NightlyRun& run, SaveGroup& saves, const DosName& sourceFile,
                  std::string_view header, std::string_view emptyMessage,
                  std::string_view bulletinName) {
  BulletinConsole& console = run.console;
  PrintCreating(console, header);
  BatchFile source(run.context, sourceFile);
  const std::int64_t n = source.Count();
  // Returning before a frame is made leaves the save group and the bulletin count untouched.
  if (n == 0) {
    console.SetColour(kLightRed, kBlack);
    // Ends the line PrintCreating left open.
    console.PrintLine();
    console.PrintLine(emptyMessage);
    return;
  }
  BulletinFrame frame(header);
  console.SetColour(kWhite, kBlack);
  // Counts down: 3 records are listed as 3, 2, 1, and of 25 records the rows show 10 down to 1.
  for (std::int64_t r = std::min(n, kMostListed); r >= 1; --r) {
    console.Print(".");
    // The handle is the caller's own text: its control bytes go as blanks
    // before the trim, so a handle padded with NUL bytes centres as one
    // padded with blanks.
    const FixedText<40> handle(BlankControlBytes(source.Read(r).Handle.View()));
    // A handle has at most 40 bytes, so the limit of 54 never cuts it; one of 8 bytes gets 23
    // blanks before it and 22 after.
    frame.AddEntry(CenterText(handle.Trimmed(), kTitleLimit));
  }
  console.PrintLine();
  frame.WriteTo(BulletinFileName(run.settings, bulletinName), saves);
  ++run.summary.bulletinsWritten;
}

void NewUserBulletin(NightlyRun& run, SaveGroup& saves) {
  ListBulletin(run, saves, kNewUserFileLower, NightText(run.settings.NewUserHeader),
               "The New-User File is Empty... Skipping...", "qlnewusr.ans");
}

void UserBulletinA(NightlyRun& run, SaveGroup& saves) {
  ListBulletin(run, saves, kBulletinListALower, BulletinTitle(run.settings.BulletinAHeader),
               "The User-Defined Bulletin(QLBULL-A.DAT) is empty... Skipping...", "qlbull-a.ans");
}

void UserBulletinB(NightlyRun& run, SaveGroup& saves) {
  ListBulletin(run, saves, kBulletinListBLower, BulletinTitle(run.settings.BulletinBHeader),
               "The User-Defined Bulletin(QLBULL-B.DAT) is empty... Skipping...", "qlbull-b.ans");
}

}  // namespace quillet
