// QLBULL's console: colours only on a terminal, every message byte a glyph.
#include "bulletins/bulletin_console.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/console/screen.h"

namespace quillet {
namespace {

void Messages(BulletinConsole& c) {
  c.ClearScreen();
  c.SetColour(kYellow, kBlack);
  c.PrintLine("No New Users Today, Pat");
  c.SetColour(kLightGreen, kBlue);
  c.Print("Creating Caf\x82 \x1b[2J");  // a header from the settings file
  c.Finish();
}

TEST(BulletinConsoleTest, ATerminalGetsColoursAndTheClearANightlyJobPlainLines) {
  std::ostringstream terminal, log;
  BulletinConsole onTerminal(terminal, true), fromCron(log, false);
  Messages(onTerminal);
  Messages(fromCron);
  EXPECT_EQ(terminal.str(),
            "\x1b[2J\x1b[H\x1b[0;1;33;40mNo New Users Today, Pat\n"
            "\x1b[0;1;32;44mCreating Caf\u00e9 \u2190[2J\n\x1b[0m");
  EXPECT_EQ(log.str(), "No New Users Today, Pat\nCreating Caf\u00e9 \u2190[2J\n");
}

TEST(BulletinConsoleTest, NoColourKeepsATerminalsClearAndDropsItsColours) {
  std::ostringstream terminal;
  BulletinConsole noColour(terminal, true, nullptr, false);
  Messages(noColour);
  EXPECT_EQ(terminal.str(), "\x1b[2J\x1b[HNo New Users Today, Pat\nCreating Caf\u00e9 \u2190[2J\n");
}

// A notice shows in light red on a line of its own; the lines after it keep
// the colour they had before it.
TEST(BulletinConsoleTest, ANoticeIsLightRedAndTheColourBeforeItComesBack) {
  const auto notices = [](BulletinConsole& c) {
    c.Notice("first");
    c.PrintLine("after nothing set");
    c.SetColour(kYellow, kBlack);
    c.Print("Creating Caf\x82");
    c.Notice("second");
    c.PrintLine("yellow again");
  };
  std::ostringstream terminal, log;
  BulletinConsole onTerminal(terminal, true), fromCron(log, false);
  notices(onTerminal);
  notices(fromCron);
  EXPECT_EQ(terminal.str(),
            "\x1b[0;1;31;40mfirst\n\x1b[0mafter nothing set\n"
            "\x1b[0;1;33;40mCreating Caf\u00e9\n\x1b[0;1;31;40msecond\n"
            "\x1b[0;1;33;40myellow again\n");
  EXPECT_EQ(log.str(), "first\nafter nothing set\nCreating Caf\u00e9\nsecond\nyellow again\n");
}

}  // namespace
}  // namespace quillet
