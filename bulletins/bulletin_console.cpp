#include "bulletins/bulletin_console.h"

#include <cstdint>
#include <string>

#include "common/console/screen.h"
#include "common/text/cp437.h"

namespace quillet {

namespace {

// Every byte of a message is a CP437 glyph shown in UTF-8, so text from the
// settings (a header) never acts on the terminal or puts escapes in a log.
std::string Shown(std::string_view cp437) { return Cp437TextToUtf8(cp437); }

}  // namespace

void BulletinConsole::SetColour(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  if (!colour_) return;
  std::string seq = "\x1b[0;";
  if (fg & 8) seq += "1;";
  seq += '3';
  seq += static_cast<char>('0' + SwapRedAndBlue(fg & 7));
  seq += ";4";
  seq += static_cast<char>('0' + SwapRedAndBlue(bg & 7));
  seq += 'm';
  out_ << seq;
}

void BulletinConsole::ClearScreen() {
  if (ansi_) out_ << "\x1b[2J\x1b[H" << std::flush;
  midLine_ = false;
}

void BulletinConsole::Print(std::string_view text) {
  out_ << Shown(text) << std::flush;
  if (!text.empty()) midLine_ = true;
}

void BulletinConsole::PrintLine(std::string_view text) {
  out_ << Shown(text) << '\n' << std::flush;
  midLine_ = false;
}

void BulletinConsole::Warn(std::string_view line) {
  if (midLine_) PrintLine();
  warnings_ << "qlbull: " << Shown(line) << '\n' << std::flush;
}

void BulletinConsole::Notice(std::string_view line) {
  if (midLine_) PrintLine();
  const int fg = fg_, bg = bg_;
  SetColour(kLightRed, kBlack);
  PrintLine(line);
  if (fg >= 0) {
    SetColour(fg, bg);
  } else {
    fg_ = bg_ = -1;
    if (colour_) out_ << "\x1b[0m" << std::flush;
  }
}

void BulletinConsole::LogLine(std::string_view line) {
  if (!ansi_) PrintLine(line);
}

void BulletinConsole::Finish() {
  if (midLine_) PrintLine();
  if (colour_) out_ << "\x1b[0m" << std::flush;
}

}  // namespace quillet
