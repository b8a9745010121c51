#include "bulletins/bulletin_console.h"

#include <string>

namespace quillet {

namespace {

// PC colour number (0 to 7) -> ANSI colour digit: PC puts blue in bit 0 and
// red in bit 2, ANSI the other way round.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

void BulletinConsole::SetColour(int fg, int bg) {
  if (!ansi_) return;
  std::string seq = "\x1b[0;";
  if (fg & 8) seq += "1;";
  seq += '3';
  seq += kAnsiDigit[fg & 7];
  seq += ";4";
  seq += kAnsiDigit[bg & 7];
  seq += 'm';
  out_ << seq;
}

void BulletinConsole::ClearScreen() {
  if (ansi_) out_ << "\x1b[2J\x1b[H" << std::flush;
  midLine_ = false;
}

void BulletinConsole::Print(std::string_view text) {
  out_ << text << std::flush;
  if (!text.empty()) midLine_ = true;
}

void BulletinConsole::PrintLine(std::string_view text) {
  out_ << text << '\n' << std::flush;
  midLine_ = false;
}

void BulletinConsole::Finish() {
  if (midLine_) PrintLine();
  if (ansi_) out_ << "\x1b[0m" << std::flush;
}

}  // namespace quillet
