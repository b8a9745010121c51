#include "bulletins/frame.h"

#include "common/atomic_save.h"
#include "common/screen.h"

namespace quillet {

namespace {


constexpr std::string_view kLineEnd = "\r\n";

std::string Esc(std::string_view sequence) { return "\x1b" + std::string(sequence); }
std::string Run(char c, std::size_t count) { return std::string(count, c); }

// The pieces, in the order each row draws them.
std::string RowStart() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kTeeRight + kCross + Esc("[0;1;47m") + kVertical;
}
std::string TextColour() { return Esc("[0;34;47m"); }
std::string RowEnd() {
  return Esc("[0;30;47m") + kVertical + Esc("[0;1;30m") + kCross + Esc("[0;1m") + kTeeLeft +
         Esc("[0;32m") + kVertical;
}

std::string ScreenReset() { return Esc("[40m") + Esc("[2J") + Esc("[40m"); }
// Shared by the outer top and bottom: the bright run in the middle.
std::string OuterRun() {
  return Run(kHorizontal, 5) + Esc("[0;1;32m") + Run(kHorizontal, 9) + Esc("[0;1m") +
         Run(kHorizontal, 31) + Esc("[0;1;32m") + Run(kHorizontal, 9) + Esc("[0;32m") +
         Run(kHorizontal, 5);
}
std::string OuterTop() {
  return Esc("[0;1m") + Esc("[8C") + Esc("[0;32m") + kTopLeft + OuterRun() + kTopRight;
}
std::string GridTop() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kTopLeft + Run(kTeeDown, 57) + kTopRight +
         Esc("[0;32m") + kVertical;
}
std::string PanelTop() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kTeeRight + kCross + Esc("[0;1;47m") + kTopLeft +
         Run(kHorizontal, 53) + kTopRight + Esc("[0;1m") + kCross + kTeeLeft + Esc("[0;32m") +
         kVertical;
}
std::string PanelBottom() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kTeeRight + kCross + Esc("[0;1;47m") +
         kBottomLeft + Esc("[0;30;47m") + Run(kHorizontal, 53) + kBottomRight + Esc("[0;1;30m") +
         kCross + Esc("[0;1m") + kTeeLeft + Esc("[0;32m") + kVertical;
}
std::string ShadedGrid() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kTeeRight + Run(kCross, 2) + Esc("[0;1;30m") +
         Run(kCross, 55) + Esc("[0;1m") + kTeeLeft + Esc("[0;32m") + kVertical;
}
std::string PlainGrid() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kTeeRight + Run(kCross, 57) + kTeeLeft +
         Esc("[0;32m") + kVertical;
}
std::string GridBottom() {
  return Esc("[8C") + kVertical + Esc("[0;1m") + kBottomLeft + Run(kTeeUp, 57) + kBottomRight +
         Esc("[0;32m") + kVertical;
}
std::string OuterBottom() { return Esc("[8C") + kBottomLeft + OuterRun() + kBottomRight; }
std::string Closing() { return Esc("[0m") + Esc("[255D"); }

void AddLine(std::string& bytes, const std::string& line) {
  bytes += line;
  bytes += kLineEnd;
}

}  // namespace

std::string CenterText(std::string_view text, std::size_t limit) {
  if (limit == 0) return {};
  if (text.size() >= limit) return std::string(text.substr(0, limit - 1));
  std::size_t k = limit - text.size();
  std::size_t left = k / 2;
  std::size_t right = k / 2 - 1 + (k % 2);
  return Run(' ', left) + std::string(text) + Run(' ', right);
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

void BulletinFrame::WriteTo(std::string_view dosName) {
  AddLine(bytes_, PanelBottom());
  AddLine(bytes_, ShadedGrid());
  AddLine(bytes_, GridBottom());
  AddLine(bytes_, OuterBottom());
  AddLine(bytes_, Closing());
  ReplaceFileAtomically(dosName, bytes_);
}

std::string BulletinFileName(std::string_view bulletinPath, std::string_view name) {
  return std::string(bulletinPath) + "\\" + std::string(name);
}

void PrintCreating(BulletinConsole& console, std::string_view header) {
  console.SetColour(kWhite, kBlack);
  console.Print("Creating ");
  console.Print(header);
}

}  // namespace quillet
