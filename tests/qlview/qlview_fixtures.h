// What the viewer's tests share: the night's six bulletins written by QLBULL's
// own steps, the program run on them, and a page as golden text.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bulletins/list_bulletin.h"
#include "bulletins/stats.h"
#include "bulletins/top_ten.h"
#include "common/text/cp437.h"
#include "tests/bulletins/bulletin_fixtures.h"
#include "tests/support/run_command.h"
#include "tools/qlview/ansi_page.h"

namespace quillet::testing {

inline const std::vector<std::string> kBulletins = {"qlbestul.ans", "qlleech.ans",  "qlnewusr.ans",
                                                    "qlbull-a.ans", "qlbull-b.ans", "qlstats.ans"};

// Writes the six bulletins into bull/ from a small BBS; a handle of each
// list bulletin is given by the caller.
inline void WriteTheNightsBulletins(const std::string& listHandle = "NEW THREE") {
  std::filesystem::create_directories("bull");
  WriteUsers("qletdata.dat", {User("JOHN DOE", 15, 2), User(" sysop ", 99, 99), User("AL", 0, 7),
                              User("Tom & Jerry", 3, 1), User("BOB", 0, 9, 100)});
  WriteBatch(kNewUserFileLower.text(), {Batch("NEW ONE"), Batch("NEW TWO"), Batch(listHandle)});
  WriteBatch(kBulletinListALower.text(), {Batch(std::string(40, 'H'))});
  std::vector<BatchRecord> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back(Batch("USER " + std::to_string(i)));
  WriteBatch(kBulletinListBLower.text(), twelve);

  RunOnTape t;
  t.run.settings.LeechHeader = "Top Leeches";
  t.run.settings.LeechExcludeLevel = 50;
  t.run.settings.BestUploaderHeader = "Best Uploaders";
  t.run.settings.NewUserHeader = "New Users";
  t.run.settings.BulletinAHeader = "";  // NONE
  t.run.settings.BulletinBHeader = "List B";
  t.run.stats.TotalCalls = 987;
  t.run.stats.CallsToday = 5;
  t.run.stats.DaysOnline = 1200;
  t.run.stats.TotalDownloads = 4400;
  t.run.stats.DownloadsToday = 44;
  t.run.stats.TotalUploads = 5200;
  t.run.stats.UploadsToday = 52;
  t.run.stats.TotalPosts = 6000;
  t.run.stats.PostsToday = 6;
  t.run.stats.TotalEmails = 7100;
  t.run.stats.EmailsToday = 71;
  t.run.control.NewUserCount = 3;
  t.Run(LeechBulletin);
  t.Run(BestUploaderBulletin);
  t.Run(NewUserBulletin);
  t.Run(UserBulletinA);
  t.Run(UserBulletinB);
  t.Run(SystemStatsBulletin);
}

using Outcome = CommandOutcome;

// The real program, its standard output a file (not a terminal).
inline Outcome Qlview(const std::string& args) {
  return RunCaptured(ProgramPath("qlview") + " " + args);
}

// The colours of a cell as one letter; '?' for a pair no bulletin uses.
inline char ColourLetter(const Cell& c) {
  static const std::vector<std::pair<std::pair<int, int>, char>> kLetters = {
      {{7, 0}, '.'}, {{2, 0}, 'g'}, {{10, 0}, 'G'}, {{15, 0}, 'W'}, {{8, 0}, 'K'}, {{1, 0}, 'u'},
      {{9, 0}, 'U'}, {{3, 0}, 'c'}, {{11, 0}, 'C'}, {{15, 7}, 'w'}, {{8, 7}, 'k'}, {{0, 7}, '0'},
      {{1, 7}, 'b'}, {{4, 7}, 'r'}, {{5, 7}, 'm'},  {{14, 7}, 'y'}, {{7, 7}, '7'}};
  for (const auto& [pair, letter] : kLetters)
    if (pair == std::pair<int, int>{c.fg, c.bg}) return letter;
  return '?';
}

// A page as golden text: its rows in UTF-8, a line "--", then one colour
// letter per cell; blanks on the right of the text and light grey on black
// ('.') on the right of the colours are left out.
inline std::string GoldenText(const AnsiPage& page) {
  std::string text;
  std::string colours;
  for (int row = 1; row <= page.RowCount(); ++row) {
    std::string glyphs;
    std::string letters;
    for (int col = 1; col <= AnsiPage::kCols; ++col) {
      glyphs += Cp437ToUtf8(page.At(row, col).ch);
      letters += ColourLetter(page.At(row, col));
    }
    glyphs.erase(glyphs.find_last_not_of(' ') + 1);
    letters.erase(letters.find_last_not_of('.') + 1);
    text += glyphs + "\n";
    colours += letters + "\n";
  }
  return text + "--\n" + colours;
}

inline std::filesystem::path GoldenPath(const std::string& bulletin) {
  return std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/qlview/golden" /
         (bulletin.substr(0, bulletin.find('.')) + ".cells");
}

}  // namespace quillet::testing
