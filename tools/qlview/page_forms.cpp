/*
 * Writes a drawn AnsiPage out as terminal text, as a complete HTML page or as ANSI bytes again.
 * Each form reads the cells through At, row by row from 1 to RowCount, and starts new colours only
 * where they change. PageText drops blanks at the end of a row, while the other two write the full
 * 80 columns.
 */
#include "tools/qlview/page_forms.h"

#include "common/console/terminal/render.h"
#include "common/text/cp437.h"

namespace quillet {

namespace {

// Characters 0 and 255 count as blanks like the space. On a coloured background a blank still
// shows, so it is kept.
bool BlankOnBlack(const Cell& c) {
  return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && c.bg == kBlack;
}

// Columns of a row up to its last cell that shows something.
int UsedColumns(const AnsiPage& page, int row) {
  int used = AnsiPage::kCols;
  while (used > 0 && BlankOnBlack(page.At(row, used))) --used;
  return used;
}

// The 16 PC text colours as a VGA shows them.
constexpr std::string_view kPcColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Works byte by byte on UTF-8. The unsigned cast matters: bytes above 127 would be negative as
// signed char and be dropped as control characters.
void AppendEscaped(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // A title from the command line may hold control characters: left out.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    }
  }
}

}  // namespace

std::string PageText(const AnsiPage& page, bool colour, TerminalCharset charset) {
  std::string out;
  for (int row = 1; row <= page.RowCount(); ++row) {
    const int used = UsedColumns(page, row);
    // No colour is -1, so the first cell of each row writes its colours; this is needed because
    // the row before ended with a reset.
    int fg = -1;
    int bg = -1;
    for (int col = 1; col <= used; ++col) {
      const Cell& c = page.At(row, col);
      if (colour && (c.fg != fg || c.bg != bg)) {
        out += ColourSequence(c.fg, c.bg);
        fg = c.fg;
        bg = c.bg;
      }
      AppendGlyph(out, c.ch, charset);
    }
    // Reset before the newline, so that a background does not run on past the text.
    if (colour && used > 0) out += "\x1B[0m";
    out += '\n';
  }
  return out;
}

std::string PageHtml(const AnsiPage& page, std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<title>";
  AppendEscaped(out, title);
  out +=
      "</title>\n"
      "<style>\n"
      "body { background: #000000; margin: 1em; }\n"
      "pre.ansi { display: inline-block; margin: 0; padding: 0; line-height: 1.15;\n"
      "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace; font-size: 16px;\n"
      "  color: #aaaaaa; background: #000000; }\n";
  for (int i = 0; i < 16; ++i) {
    out += ".f" + std::to_string(i) + " { color: " + std::string(kPcColours[i]) + "; }\n";
    out += ".b" + std::to_string(i) + " { background: " + std::string(kPcColours[i]) + "; }\n";
  }
  out +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<pre class=\"ansi\">";
  // One span for each run of cells in the same colours; every row is 80 cells.
  for (int row = 1; row <= page.RowCount(); ++row) {
    int col = 1;
    while (col <= AnsiPage::kCols) {
      const Cell& first = page.At(row, col);
      out += "<span class=\"f" + std::to_string(first.fg) + " b" + std::to_string(first.bg) + "\">";
      // The first cell matches itself, so each span holds at least one cell and the outer loop
      // moves on.
      for (; col <= AnsiPage::kCols; ++col) {
        const Cell& c = page.At(row, col);
        if (c.fg != first.fg || c.bg != first.bg) break;
        AppendEscaped(out, Cp437ToUtf8(c.ch));
      }
      out += "</span>";
    }
    out += '\n';
  }
  out +=
      "</pre>\n"
      "</body>\n"
      "</html>\n";
  return out;
}

// Writes no line breaks: 80 cells fill a row, and AnsiDrawer wraps on the next byte. Colours
// therefore carry over from row to row.
std::string PageAnsi(const AnsiPage& page) {
  std::string out;
  int fg = -1;
  int bg = -1;
  for (int row = 1; row <= page.RowCount(); ++row) {
    for (int col = 1; col <= AnsiPage::kCols; ++col) {
      const Cell& c = page.At(row, col);
      if (c.fg != fg || c.bg != bg) {
        // The leading 0 clears bold and blink left from the run before. Colour 12 on 1 gives ESC
        // [0;1;31;44m: bit 8 becomes bold, and 4 and 1 are swapped.
        out += "\x1B[0;";
        if (c.fg & 8) out += "1;";
        // A bright background is written as blink, so it reads back as bright only with iCE
        // colours on.
        if (c.bg & 8) out += "5;";
        out += "3" + std::to_string(SwapRedAndBlue(c.fg & 7)) + ";4" +
               std::to_string(SwapRedAndBlue(c.bg & 7)) + "m";
        fg = c.fg;
        bg = c.bg;
      }
      out += static_cast<char>(c.ch);
    }
  }
  return out;
}

}  // namespace quillet
