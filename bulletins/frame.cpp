/*
 * Builds an ANSI screen as one string of escape sequences and line-drawing bytes. Small helpers
 * return the rows or parts of rows, and AddLine puts a line end after each row. The constructor
 * draws everything down to the opened entry panel, AddEntry adds rows to that panel, and WriteTo
 * closes the box and hands the bytes to the save group. The box rows share one width, so a change
 * to one piece needs matching changes in the others.
 */
#include "bulletins/frame.h"

#include "bulletins/night_settings.h"
#include "common/console/screen.h"
#include "common/files/atomic_save.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The pieces, in the order each row draws them.
std::string RowStart() {
  // ESC[8C moves the cursor eight columns right without drawing. The four glyphs here, 53 columns
  // of text and the four glyphs of RowEnd make the 61 columns.
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinTeeRight + kThinCross + Esc("[0;1;47m") +
         kThinVertical;
}
std::string TextColour() { return Esc("[0;34;47m"); }
std::string RowEnd() {
  return Esc("[0;30;47m") + kThinVertical + Esc("[0;1;30m") + kThinCross + Esc("[0;1m") +
         kThinTeeLeft + Esc("[0;32m") + kThinVertical;
}

// The black background is set before the erase, since many terminals fill an erased screen with
// the current background.
std::string ScreenReset() { return Esc("[40m") + Esc("[2J") + Esc("[40m"); }
// Shared by the outer top and bottom: the bright run in the middle.
std::string OuterRun() {
  // 5 + 9 + 31 + 9 + 5 = 59 glyphs, and the two corners bring the row to 61.
  return Repeated(kThinHorizontal, 5) + Esc("[0;1;32m") + Repeated(kThinHorizontal, 9) +
         Esc("[0;1m") + Repeated(kThinHorizontal, 31) + Esc("[0;1;32m") +
         Repeated(kThinHorizontal, 9) + Esc("[0;32m") + Repeated(kThinHorizontal, 5);
}
std::string OuterTop() {
  return Esc("[0;1m") + Esc("[8C") + Esc("[0;32m") + kThinTopLeft + OuterRun() + kThinTopRight;
}
std::string GridTop() {
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinTopLeft + Repeated(kThinTeeDown, 57) +
         kThinTopRight + Esc("[0;32m") + kThinVertical;
}
std::string PanelTop() {
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinTeeRight + kThinCross + Esc("[0;1;47m") +
         kThinTopLeft + Repeated(kThinHorizontal, 53) + kThinTopRight + Esc("[0;1m") + kThinCross +
         kThinTeeLeft + Esc("[0;32m") + kThinVertical;
}
std::string PanelBottom() {
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinTeeRight + kThinCross + Esc("[0;1;47m") +
         kThinBottomLeft + Esc("[0;30;47m") + Repeated(kThinHorizontal, 53) + kThinBottomRight +
         Esc("[0;1;30m") + kThinCross + Esc("[0;1m") + kThinTeeLeft + Esc("[0;32m") + kThinVertical;
}
// The 55 dark crosses start and end one column right of the panel's edges, which reads as a shadow
// below it; the dark cross in RowEnd and PanelBottom carries that shadow up the side.
std::string ShadedGrid() {
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinTeeRight + Repeated(kThinCross, 2) +
         Esc("[0;1;30m") + Repeated(kThinCross, 55) + Esc("[0;1m") + kThinTeeLeft + Esc("[0;32m") +
         kThinVertical;
}
std::string PlainGrid() {
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinTeeRight + Repeated(kThinCross, 57) +
         kThinTeeLeft + Esc("[0;32m") + kThinVertical;
}
std::string GridBottom() {
  return Esc("[8C") + kThinVertical + Esc("[0;1m") + kThinBottomLeft + Repeated(kThinTeeUp, 57) +
         kThinBottomRight + Esc("[0;32m") + kThinVertical;
}
std::string OuterBottom() { return Esc("[8C") + kThinBottomLeft + OuterRun() + kThinBottomRight; }
std::string Closing() { return Esc("[0m") + Esc("[255D"); }

void AddLine(std::string& bytes, const std::string& line) {
  bytes += line;
  bytes += kLineEnd;
}

}  // namespace

std::string CenterText(std::string_view text, std::size_t limit) {
  // Without this, limit - 1 would wrap round and the cut below would let the whole text through.
  if (limit == 0) return {};
  if (text.size() >= limit) return std::string(text.substr(0, limit - 1));
  std::size_t k = limit - text.size();
  std::size_t left = k / 2;
  // With limit 54, a text of 10 bytes leaves k = 44: 22 blanks left and 21 right, 53 characters in
  // all. For 53 bytes k is 1, and the unsigned 0 - 1 + 1 comes back to 0.
  std::size_t right = k / 2 - 1 + (k % 2);
  return Repeated(' ', left) + std::string(text) + Repeated(' ', right);
}

BulletinFrame::BulletinFrame(std::string_view header) {
  AddLine(bytes_, ScreenReset());
  AddLine(bytes_, OuterTop());
  AddLine(bytes_, GridTop());
  AddLine(bytes_, PanelTop());
  // The title keeps the bright white that ends the row start.
  AddLine(bytes_, RowStart() + CenterText(header, kTitleLimit) + TextColour() + RowEnd());
  AddLine(bytes_, PanelBottom());
  AddLine(bytes_, ShadedGrid());
  AddLine(bytes_, PlainGrid());
  AddLine(bytes_, PanelTop());
}

void BulletinFrame::AddEntry(std::string_view entry) {
  AddLine(bytes_, RowStart() + TextColour() + std::string(entry) + RowEnd());
}

// Call it once, after the last AddEntry: the closing lines go into bytes_ itself, so rows added
// later would fall below the box.
void BulletinFrame::WriteTo(const DosName& dosName, SaveGroup& group) {
  AddLine(bytes_, PanelBottom());
  AddLine(bytes_, ShadedGrid());
  AddLine(bytes_, GridBottom());
  AddLine(bytes_, OuterBottom());
  AddLine(bytes_, Closing());
  group.Replace(dosName, bytes_);
}

DosName BulletinFileName(const BulletinSettings& settings, std::string_view name) {
  return DosFileIn(DosName(NightText(settings.BulletinPath)), name);
}

void PrintCreating(BulletinConsole& console, std::string_view header) {
  console.SetColour(kWhite, kBlack);
  console.Print("Creating ");
  console.Print(header);
}

}  // namespace quillet
