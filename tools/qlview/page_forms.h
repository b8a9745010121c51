// An ANSI page as text for a UTF-8 terminal and as a standalone HTML page.
// Pure: every cell is its CP437 glyph, so no byte of the file it came from
// acts on the terminal or the browser.
#pragma once

#include <string>
#include <string_view>

#include "common/console/terminal/charset.h"
#include "tools/qlview/ansi_page.h"

namespace quillet {

// The page's rows, each up to its last cell that shows something and ended by
// "\n". With colour, each run of cells is preceded by its SGR colours (bright
// backgrounds as 100 to 107) and each row ends with a reset. The user's
// terminal is never cleared or moved about. Each cell is its glyph in
// `charset`.
std::string PageText(const AnsiPage& page, bool colour,
                     TerminalCharset charset = TerminalCharset::kUtf8);

// One HTML5 page: inline style, no scripts, no outside resources; a <pre>
// grid of 80 cells a row in spans of their 16 PC colours (classes fN bN).
std::string PageHtml(const AnsiPage& page, std::string_view title);

// The page again as ANSI text for the art scene's renderer, which reads it
// back cell for cell: every row in full, so that its own wrap after column
// 80 ends each; bright foregrounds as bold and bright backgrounds as blink,
// to be read with iCE colours. However the file moved the cursor about, the
// text is one pass over at most 1000 rows.
std::string PageAnsi(const AnsiPage& page);

}  // namespace quillet
