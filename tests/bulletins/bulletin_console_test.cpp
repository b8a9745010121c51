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

}  // namespace
}  // namespace quillet
