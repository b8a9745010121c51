// The qlview program: its command line, its exit statuses and messages, the
// terminal form, and the picture beside the art scene's own renderer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "common/console/version.h"
#include "tests/qlview/qlview_fixtures.h"

namespace quillet::testing {
namespace {

// Each case writes small inputs by relative name, runs the built program on them through Qlview,
// and compares the exit status, both output streams and, for pictures, the file left behind. A bad
// command line is held to status 64, a file that fails to status 1. The captured output is not a
// terminal, so a case that wants escape sequences passes --color=always. PngSize reads a picture's
// size from its header and GoldenRows counts the rows of the golden text, which ties pictures and
// text to one page height.
class QlviewTest : public InTempDir {};

struct UsageCase {
  const char* name;
  const char* args;
  const char* message;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageCase; a failing case then shows its arguments instead of the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.args; }

class QlviewUsageTest : public QlviewTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(QlviewUsageTest, AWrongCommandLineIsStatus64WithTheUsage) {
  // The file exists, so a failure can only come from the command line and not from a missing
  // input.
  WriteFileBytes("a.ans", "A");
  const Outcome o = Qlview(GetParam().args);
  EXPECT_EQ(o.status, 64);
  EXPECT_EQ(o.out, "");
  // Only the first line is compared: for NoFile it must be "qlview: no FILE given".
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), std::string("qlview: ") + GetParam().message);
  EXPECT_NE(o.err.find("\nusage: qlview "), std::string::npos);
  EXPECT_TRUE(o.err.ends_with("\nTry 'qlview --help' for more information.\n")) << o.err;
}

// The lambda turns the name field into the test's suffix, so names must be unique and without
// spaces or punctuation; that is why the arguments can't serve as names.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, QlviewUsageTest,
    ::testing::Values(
        UsageCase{"NoFile", "", "no FILE given"},
        UsageCase{"UnknownOption", "--bold a.ans", "unknown option '--bold'"},
        UsageCase{"BadColour", "--color=pink a.ans", "--color takes auto, always or never"},
        UsageCase{"TwoForms", "--plain --html a.ans", "--plain, --html and --png go one at a time"},
        UsageCase{"HtmlOfTwoFiles", "--html a.ans a.ans", "--html draws one FILE"},
        UsageCase{"PngOfTwoFiles", "--png o.png a.ans a.ans", "--png draws one FILE"},
        UsageCase{"PngWithoutName", "--png", "--png needs the name of the picture to write"},
        UsageCase{"TitleWithoutHtml", "--title T a.ans", "--title goes with --html"},
        // Each argument in its turn: the first wrong one is reported.
        UsageCase{"BadColourBeforeUnknown", "--colour=pink --bold a.ans",
                  "--color takes auto, always or never"},
        UsageCase{"MisspeltTitle", "--titles a.ans", "--title needs a text"},
        UsageCase{"EmptyPngName", "--png= a.ans", "--png needs the name of the picture to write"},
        UsageCase{"FlagWithAValue", "--plain=yes a.ans", "unknown option '--plain=yes'"}),
    [](const ::testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

TEST_F(QlviewTest, HelpAndVersionGoToStandardOutput) {
  const Outcome version = Qlview("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "qlview " + std::string(kVersion) + "\n");
  const Outcome help = Qlview("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 14), "usage: qlview ");
  EXPECT_NE(help.out.find("--png OUT.png"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

// The readable files stand first and last, so B in the output shows that drawing went on past all
// the failures between them.
TEST_F(QlviewTest, AFileThatCannotBeReadIsReportedAndTheOthersAreStillDrawn) {
  WriteFileBytes("a.ans", "A\r\n");
  WriteFileBytes("b.ans", "B\r\n");
  std::filesystem::create_directory("dir.ans");
  ASSERT_EQ(::mkfifo("pipe.ans", 0600), 0);  // never opened for writing: must not hang
  WriteFileBytes("big.ans", "");
  // One byte over the limit: 16 MiB is 16777216 bytes, the file has 16777217.
  std::filesystem::resize_file("big.ans", (16u << 20) + 1);  // sparse: costs no disk
  // A name that would clear the screen if shown as it is.
  const Outcome o = Qlview("a.ans missing.ans dir.ans pipe.ans big.ans '\x1B[2Jgone' b.ans");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "A\nB\n");
  // Messages come in argument order, and the escape byte of the last name is shown as '?', which
  // leaves its "[2J" as harmless text.
  EXPECT_EQ(o.err,
            "qlview: No such file or directory: missing.ans\n"
            "qlview: Not a regular file: dir.ans\n"
            "qlview: Not a regular file: pipe.ans\n"
            "qlview: File too large (over 16 MiB): big.ans\n"
            "qlview: No such file or directory: ?[2Jgone\n");
}

TEST_F(QlviewTest, TheTerminalFormHasColoursAndNoControlByteFromTheFile) {
  // A bell, a backspace, a mode change and a title sequence among the text.
  WriteFileBytes("a.ans",
                 "\x1B[0;1;31;44mHi\x07\x08\x1B[?1049h\x1B]0;t\x07!\x1B[0m  \r\n"
                 "\r\n\x1B[5;42mX\x1A");
  const std::string colours = Qlview("--color=always a.ans").out;
  // Bold with red (1;31) comes out as the single bright code 91. The bell and the backspace are
  // drawn as their CP437 glyphs, while the mode change and the title, with the bell that ends it,
  // vanish. The blanks before the line end are dropped, and blink (5) leaves the green background
  // as plain 42.
  EXPECT_EQ(colours,
            "\x1B[91;44mHi\xE2\x80\xA2\xE2\x97\x98!\x1B[0m\n"
            "\n"
            "\x1B[37;42mX\x1B[0m\n");
  // Not a terminal: the text only, as --plain gives it.
  EXPECT_EQ(Qlview("a.ans").out, "Hi\xE2\x80\xA2\xE2\x97\x98!\n\nX\n");
  EXPECT_EQ(Qlview("--plain a.ans").out, Qlview("a.ans").out);
  EXPECT_EQ(Qlview("--color=never a.ans").out, Qlview("a.ans").out);
}

TEST_F(QlviewTest, BrightBackgroundsWhereTheFileAsksForICEColours) {
  // Builds a 128-byte SAUCE record: 94 bytes of identifier, version and blank text fields, then
  // the types, sizes and flags.
  std::string sauce = "SAUCE00" + std::string(87, ' ');
  sauce += "\x01\x01" + std::string(8, '\0');
  // The explicit length 2 keeps the leading zero byte, which would otherwise end the literal. The
  // first byte is the comment count, the second the flags, whose lowest bit asks for iCE colours.
  sauce += std::string("\0\x01", 2) + std::string(22, '\0');
  ASSERT_EQ(sauce.size(), 128u);
  WriteFileBytes("ice.ans", "\x1B[5;44mA\x1A" + sauce);
  // With the flag set, blink brightens the background: 5;44 becomes 104, not 44.
  EXPECT_EQ(Qlview("--color=always ice.ans").out, "\x1B[37;104mA\x1B[0m\n");
}

// The size of a PNG picture from its header.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
  // Width and height end at byte 24 (16 + 4 + 4). Anything shorter or not a PNG gives {0, 0},
  // which matches no expected size.
  if (png.size() < 24 || png.substr(1, 3) != "PNG") return {0, 0};
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // The cast matters where char is signed: a byte above 0x7F would be sign-extended and spoil
    // the higher bits. Bytes 00 00 02 80 give 640.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

int GoldenRows(const std::string& bulletin) {
  const std::string golden = ReadFileBytes(GoldenPath(bulletin));
  // The colour rows after "--" also end in newlines, so they are cut off before counting.
  const std::string text = golden.substr(0, golden.find("--\n"));
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(QlviewTest, AnsiloveAndThePictureGiveEachBulletinItsRowsOf16Pixels) {
  WriteTheNightsBulletins();
  for (const std::string& name : kBulletins) {
    SCOPED_TRACE(name);
    const std::string file = "bull/" + name;
    const Outcome ansilove = RunCaptured("ansilove -q -o reference.png " + file);
    ASSERT_EQ(ansilove.status, 0) << "ansilove failed (Debian's ansilove package is needed): "
                                  << ansilove.out << ansilove.err;
    const auto reference = PngSize(ReadFileBytes("reference.png"));
    // 640 is 80 columns of 8 pixels.
    EXPECT_EQ(reference, (std::pair<std::uint32_t, std::uint32_t>{640, 16 * GoldenRows(name)}));

    const Outcome o = Qlview("--png picture.png " + file);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    // Sizes are compared first because a mismatch here prints numbers, while the byte comparison
    // only says false.
    EXPECT_EQ(PngSize(ReadFileBytes("picture.png")), reference);
    // Drawn from the page by the same library, the picture is the reference's, byte for byte.
    EXPECT_TRUE(ReadFileBytes("picture.png") == ReadFileBytes("reference.png"));
  }
  EXPECT_EQ(GoldenRows("qlbestul.ans"), 23);  // 24 lines: 368 pixels
}

TEST_F(QlviewTest, APictureReplacesTheOldOneWholeAndLeavesNoScratchFile) {
  WriteFileBytes("a.ans", "\x1B[1;32mA\r\n");
  WriteFileBytes("picture.png", "last night's");
  ::chmod("picture.png", 0644);
  const Outcome o = Qlview("--png picture.png a.ans");
  ASSERT_EQ(o.status, 0) << o.err;
  // The old content would measure {0, 0}. The line end after A adds no second row, so the height
  // is 16.
  EXPECT_EQ(PngSize(ReadFileBytes("picture.png")),
            (std::pair<std::uint32_t, std::uint32_t>{640, 16}));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++entries;
  // Just a.ans and picture.png; a third entry would be a leftover scratch file.
  EXPECT_EQ(entries, 2);
}

// The picture is made afresh: the mode of a new file under the umask, not
// that of the picture it replaces.
TEST_F(QlviewTest, APictureTakesANewFilesModeWhateverTheOldOneHad) {
  WriteFileBytes("a.ans", "A");
  WriteFileBytes("picture.png", "last night's");
  ::chmod("picture.png", 0600);
  // The program inherits this umask. It is put back before the first assertion, which could leave
  // the test early.
  const mode_t saved = ::umask(027);
  const Outcome o = Qlview("--png picture.png a.ans");
  ::umask(saved);
  ASSERT_EQ(o.status, 0) << o.err;
  struct stat st {};
  ASSERT_EQ(::stat("picture.png", &st), 0);
  // 0666 without the bits of 027 is 0640; the mask 07777 drops the file type from st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(QlviewTest, APictureIsAtMostTheThousandRowsOfThePage) {
  // The sequence moves the cursor down 30000 rows from row 1 before X is written.
  WriteFileBytes("deep.ans", "\x1B[30000BX");  // the renderer alone would make it 30001 rows
  const Outcome o = Qlview("--png picture.png deep.ans");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(PngSize(ReadFileBytes("picture.png")),
            (std::pair<std::uint32_t, std::uint32_t>{640, 16 * 1000}));
}

TEST_F(QlviewTest, APictureOfNothingOrIntoNoDirectoryFailsWithStatus1) {
  WriteFileBytes("empty.ans", "");
  WriteFileBytes("a.ans", "A");
  Outcome o = Qlview("--png picture.png empty.ans");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "qlview: Nothing to draw: empty.ans\n");
  o = Qlview("--png no/such/picture.png a.ans");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "qlview: No such file or directory: no/such/picture.png\n");
  // The empty input was to be drawn into this very name, so a picture created before finding
  // nothing to draw would show up here.
  EXPECT_FALSE(std::filesystem::exists("picture.png"));
}

}  // namespace
}  // namespace quillet::testing
