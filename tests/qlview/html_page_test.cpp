// The HTML page: read back by an HTML parser and rendered by a real browser
// (headless Chromium), it shows the bulletin's golden cells and colours, and
// text from the files or the command line is shown, never run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <regex>

#include "tests/qlview/html_dom.h"
#include "tests/qlview/qlview_fixtures.h"

namespace quillet::testing {
namespace {

// The 16 PC colours as a VGA shows them, as a browser reports them.
const std::array<std::string, 16> kVgaRgb = {
    "rgb(0, 0, 0)",     "rgb(0, 0, 170)",    "rgb(0, 170, 0)",    "rgb(0, 170, 170)",
    "rgb(170, 0, 0)",   "rgb(170, 0, 170)",  "rgb(170, 85, 0)",   "rgb(170, 170, 170)",
    "rgb(85, 85, 85)",  "rgb(85, 85, 255)",  "rgb(85, 255, 85)",  "rgb(85, 255, 255)",
    "rgb(255, 85, 85)", "rgb(255, 85, 255)", "rgb(255, 255, 85)", "rgb(255, 255, 255)"};

int VgaIndex(const std::string& rgb) {
  for (int i = 0; i < 16; ++i)
    if (kVgaRgb[static_cast<std::size_t>(i)] == rgb) return i;
  return 99;
}

// Colours of a cell from its span's classes "fN bM".
Cell FromClasses(const HtmlCell& c) {
  std::smatch m;
  if (!std::regex_match(c.spanClass, m, std::regex("f([0-9]+) b([0-9]+)")))
    return Cell{' ', 99, 99};
  return Cell{' ', static_cast<std::uint8_t>(std::stoi(m[1])),
              static_cast<std::uint8_t>(std::stoi(m[2]))};
}

// Colours of a cell as the browser computed them: "colour|background".
Cell FromComputed(const HtmlCell& c) {
  const std::size_t bar = c.computed.find('|');
  if (bar == std::string::npos) return Cell{' ', 99, 99};
  return Cell{' ', static_cast<std::uint8_t>(VgaIndex(c.computed.substr(0, bar))),
              static_cast<std::uint8_t>(VgaIndex(c.computed.substr(bar + 1)))};
}

// The grid in the golden form, colours taken from the cells by `colours`.
template <typename ColoursOf>
std::string GoldenFromGrid(const HtmlDom& dom, ColoursOf colours) {
  std::string text;
  std::string letters;
  for (const auto& row : dom.rows) {
    std::string glyphs;
    std::string line;
    for (const HtmlCell& c : row) {
      glyphs += c.glyph;
      line += ColourLetter(colours(c));
    }
    glyphs.erase(glyphs.find_last_not_of(' ') + 1);
    line.erase(line.find_last_not_of('.') + 1);
    text += glyphs + "\n";
    letters += line + "\n";
  }
  return text + "--\n" + letters;
}

void ExpectEveryRowIs80Cells(const HtmlDom& dom) {
  for (std::size_t i = 0; i < dom.rows.size(); ++i)
    EXPECT_EQ(dom.rows[i].size(), 80u) << "row " << i + 1;
}

class HtmlPageTest : public InTempDir {
 protected:
  static constexpr const char* kHostileHandle = "<script>document.title='ran'</script>&";
  HtmlPageTest() { WriteTheNightsBulletins(kHostileHandle); }

  static std::string Page(const std::string& args) {
    const Outcome o = Qlview("--html " + args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    return o.out;
  }

  // Headless Chromium loads the page from a file; the DOM it ends with.
  static std::string Browser(const std::string& page) {
    WriteFileBytes("page.html", page);
    const std::filesystem::path file = std::filesystem::absolute("page.html");
    const std::string command =
        std::string("timeout 60 chromium --headless") + (::geteuid() == 0 ? " --no-sandbox" : "") +
        " --disable-gpu --disable-quic --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --user-data-dir=" +
        std::filesystem::absolute("profile").string() + " --dump-dom file://" + file.string();
    const CommandOutcome browser = RunCaptured(command);
    EXPECT_EQ(browser.status, 0) << "chromium failed (Debian's chromium package is needed): "
                                 << browser.err;
    return browser.out;
  }
};

TEST_F(HtmlPageTest, AnHtmlParserReadsTheGoldenCellsFromTheGrid) {
  for (const std::string& name : {std::string("qlleech.ans"), std::string("qlstats.ans")}) {
    SCOPED_TRACE(name);
    const HtmlDom dom = ReadHtml(Page("bull/" + name));
    EXPECT_EQ(dom.errors, std::vector<std::string>{});
    EXPECT_EQ(dom.title, name);
    ExpectEveryRowIs80Cells(dom);
    EXPECT_EQ(GoldenFromGrid(dom, FromClasses), ReadFileBytes(GoldenPath(name)));
    // Only the page's own few elements: no scripts, links, pictures or frames.
    EXPECT_EQ(dom.elements.count("script") + dom.elements.count("link") +
                  dom.elements.count("img") + dom.elements.count("iframe"),
              0u);
    for (const char* a : {"html", "head", "title", "style", "body", "pre"})
      EXPECT_EQ(dom.elements.at(a), 1) << a;
  }
}

TEST_F(HtmlPageTest, AHostileHandleAndTitleAreTextInTheParsedPage) {
  const HtmlDom dom = ReadHtml(Page("--title \"</title><script>x()</script>\" bull/qlnewusr.ans"));
  EXPECT_EQ(dom.errors, std::vector<std::string>{});
  EXPECT_EQ(dom.elements.count("script"), 0u);
  EXPECT_EQ(dom.title, "</title><script>x()</script>");
  std::string row10;
  for (const HtmlCell& c : dom.rows.at(9)) row10 += c.glyph;
  EXPECT_NE(row10.find(kHostileHandle), std::string::npos) << row10;
  for (const std::string& a : dom.attributes)
    EXPECT_TRUE(a == "lang" || a == "charset" || a == "name" || a == "content" || a == "class")
        << a;
}

TEST_F(HtmlPageTest, ABrowserRendersTheGoldenTextInTheGoldenColours) {
  std::string page = Page("bull/qlbestul.ans");
  // For the test only: the browser writes the colours it computed into the page.
  const std::string probe =
      "<script>for (const s of document.querySelectorAll('pre span')) {"
      " const c = getComputedStyle(s);"
      " s.setAttribute('data-computed', c.color + '|' + c.backgroundColor); }</script>\n";
  page.insert(page.find("</body>"), probe);
  const HtmlDom dom = ReadHtml(Browser(page));
  EXPECT_EQ(dom.title, "qlbestul.ans");
  ExpectEveryRowIs80Cells(dom);
  EXPECT_EQ(GoldenFromGrid(dom, FromComputed), ReadFileBytes(GoldenPath("qlbestul.ans")));
}

TEST_F(HtmlPageTest, ABrowserRunsNothingFromTheFileOrTheTitle) {
  const std::string dumped =
      Browser(Page("--title \"<script>document.title='ran'</script>\" bull/qlnewusr.ans"));
  const HtmlDom dom = ReadHtml(dumped);
  EXPECT_EQ(dom.elements.count("script"), 0u);
  EXPECT_EQ(dom.title, "<script>document.title='ran'</script>");
  std::string row10;
  for (const HtmlCell& c : dom.rows.at(9)) row10 += c.glyph;
  EXPECT_NE(row10.find(kHostileHandle), std::string::npos) << row10;
}

}  // namespace
}  // namespace quillet::testing
