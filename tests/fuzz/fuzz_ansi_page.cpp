// The ANSI page of arbitrary file bytes: it stays within 1000 rows of valid
// cells, it is the same fed whole or in two pieces, its terminal text holds
// no control byte but the viewer's own colours and line ends, its HTML has
// no markup but the page's own, and its text for the picture reads back as it.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tools/qlview/ansi_page.h"
#include "tools/qlview/page_forms.h"

using namespace quillet;

namespace {

void CheckTerminalText(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      // Only SGR colours: Esc [ digits and ; then m.
      FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '[');
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
      FUZZ_CHECK(j < out.size() && out[j] == 'm');
      i = j;
      continue;
    }
    FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7F));
    // No C1 control (U+0080 to U+009F) among the UTF-8 glyphs.
    if (c == 0xC2) FUZZ_CHECK(i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0xA0);
  }
}

void CheckHtml(const std::string& page) {
  const std::size_t open = page.find("<pre class=\"ansi\">");
  const std::size_t close = page.rfind("</pre>");
  FUZZ_CHECK(open != std::string::npos && close != std::string::npos && open < close);
  for (std::size_t i = open + 1; i < close; ++i) {
    if (page[i] == '<') {
      const std::string_view rest = std::string_view(page).substr(i);
      FUZZ_CHECK(rest.starts_with("<span class=\"f") || rest.starts_with("</span>"));
    }
    if (page[i] == '&') {
      const std::string_view rest = std::string_view(page).substr(i);
      FUZZ_CHECK(rest.starts_with("&amp;") || rest.starts_with("&lt;") ||
                 rest.starts_with("&gt;") || rest.starts_with("&quot;") ||
                 rest.starts_with("&#39;"));
    }
  }
  FUZZ_CHECK(page.find("<script") == std::string::npos);
}

// A SAUCE record that asks for iCE colours.
std::string IceSauce() {
  return "SAUCE00" + std::string(87, ' ') + "\x01\x01" + std::string(9, '\0') + "\x01" +
         std::string(22, '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const AnsiPage page = DrawAnsiFile(file);
  FUZZ_CHECK(page.RowCount() >= 0 && page.RowCount() <= AnsiPage::kMaxRows);
  for (int row = 1; row <= page.RowCount(); ++row)
    for (int col = 1; col <= AnsiPage::kCols; ++col)
      FUZZ_CHECK(page.At(row, col).fg < 16 && page.At(row, col).bg < 16);

  // In two pieces, split where the first byte says.
  const SauceInfo sauce = ReadSauce(file);
  const std::string_view text = file.substr(0, sauce.textLength);
  const std::size_t split = size > 0 ? data[0] % (text.size() + 1) : 0;
  AnsiDrawer drawer(sauce.iceColours);
  drawer.Feed(text.substr(0, split));
  drawer.Feed(text.substr(split));
  FUZZ_CHECK(drawer.Page().RowCount() == page.RowCount());
  for (int row = 1; row <= page.RowCount(); ++row)
    for (int col = 1; col <= AnsiPage::kCols; ++col)
      FUZZ_CHECK(drawer.Page().At(row, col) == page.At(row, col));

  // The page as ANSI text for the picture reads back as the same page.
  const AnsiPage again = DrawAnsiFile(PageAnsi(page) + "\x1A" + IceSauce());
  FUZZ_CHECK(again.RowCount() == page.RowCount());
  for (int row = 1; row <= page.RowCount(); ++row)
    for (int col = 1; col <= AnsiPage::kCols; ++col)
      FUZZ_CHECK(again.At(row, col) == page.At(row, col));

  CheckTerminalText(PageText(page, true));
  CheckTerminalText(PageText(page, false));
  CheckHtml(PageHtml(page, file.substr(0, 40)));
  return 0;
}
