/*
 * Checks how settings files are read, written and refused. SettingReader hands out values one
 * after another from a file's bytes. A manager or bulletin file is a run of such values in a fixed
 * order, so a value is known only by its position, and encoding or saving writes them back in that
 * order. The file tests work in a temporary directory, open files through a context and a DosName,
 * and save under a ChangingLock. A file with too few values is error 62, a missing one 53.
 */
#include "common/formats/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/work_lock.h"
#include "tests/support/error_of.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::DosErrorOf;
using testing::ErrorOf;
using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// All values until the bytes run out.
std::vector<std::string> AllValues(std::string bytes) {
  SettingReader r(std::move(bytes));
  std::vector<std::string> values;
  // The loop has no exit of its own: the read past the last value throws, and ErrorOf turns that
  // into a number to compare. Values pushed before it stay in the list.
  EXPECT_EQ(ErrorOf([&] {
              for (;;) values.push_back(r.ReadSettingValue());
            }),
            kInputPastEndOfFile);
  return values;
}

// A comma or a line end closes a value, so "a," and its line end give "a" and an empty value,
// while "a" and a line end give "a" alone. CR LF counts as one end, a lone CR or LF as one each.
// After a closing quote the next value may start at once, without a separator.
TEST(ReadSettingValue, Cases) {
  using V = std::vector<std::string>;
  // Literals are split after the Ctrl-Z because a hex escape takes every hex digit that follows
  // it, and the c would become part of it.
  struct Case {
    const char* name;
    std::string bytes;
    V values;
  } cases[] = {
      {"plain lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"blanks at both ends go", "   Main Street   \r\nx\r\n", {"Main Street", "x"}},
      {"leading tabs go", "\t\tA\r\n", {"A"}},
      {"a comma splits a line",
       "12 Main St, Suite 4\r\nTown\r\n",
       {"12 Main St", "Suite 4", "Town"}},
      {"quoted value keeps blanks and commas", "\"  a, b \"\r\nc\r\n", {"  a, b ", "c"}},
      {"quote runs to the end of the file", "\"open\r\nx", {"open\r\nx"}},
      {"text after a closing quote is the next value", "\"a\"b\r\n", {"a", "b"}},
      {"an empty line is an empty value", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"blank line with blanks", "a\r\n   \r\nb\r\n", {"a", "", "b"}},
      {"comma at the line end leaves an empty value", "a,\r\nb\r\n", {"a", "", "b"}},
      {"no line end after the last value", "a\r\nb", {"a", "b"}},
      {"LF-only line ends", "a\nb\n\nc\n", {"a", "b", "", "c"}},
      {"CR-only line ends", "a\rb\r\rc\r", {"a", "b", "", "c"}},
      {"Ctrl-Z ends the file",
       "a\r\nb\r\n\x1A"
       "c\r\n",
       {"a", "b"}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd",
       {"ab"}},
      {"empty file", "", {}},
      {"only a line end", "\r\n", {""}},
      {"CP437 bytes pass", "Caf\x82\r\n", {"Caf\x82"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllValues(c.bytes), c.values) << c.name;
}

TEST(ReadSettingValue, PastTheEndIsError62) {
  SettingReader r("only\r\n");
  EXPECT_EQ(r.ReadSettingValue(), "only");
  EXPECT_TRUE(r.AtEnd());
  const auto pastEnd = DosErrorOf([&] { r.ReadSettingValue(); });
  ASSERT_TRUE(pastEnd);
  EXPECT_EQ(pastEnd->number(), 62);
  EXPECT_STREQ(pastEnd->what(), "Input past end of file");
  EXPECT_TRUE(SettingReader("").AtEnd());
  EXPECT_TRUE(SettingReader("\x1A\r\n").AtEnd());
  // A line end alone still holds one empty value, so the reader is not at its end; a Ctrl-Z ends
  // it even with bytes behind it.
  EXPECT_FALSE(SettingReader("\r\n").AtEnd());
}

TEST(ReadNumber, PrintedFormsAndGarbage) {
  // Text that is no number, or one too large for a float such as 1e999, gives nullopt but is still
  // used up, so the next read starts at the following value.
  struct Case {
    std::string bytes;
    std::optional<float> value;
    std::string next;  // the value read after it
  } cases[] = {
      {" 100 \r\nNEXT\r\n", 100.0f, "NEXT"},
      {" 0 \r\nNEXT\r\n", 0.0f, "NEXT"},
      {"-5\r\nNEXT\r\n", -5.0f, "NEXT"},
      {" 2.5 \nNEXT\n", 2.5f, "NEXT"},
      {"100,NEXT\r\n", 100.0f, "NEXT"},
      {"\r\nNEXT\r\n", std::nullopt, "NEXT"},  // an empty line 7 does not swallow line 8
      {"abc\r\nNEXT\r\n", std::nullopt, "NEXT"},
      {"1e999\r\nNEXT\r\n", std::nullopt, "NEXT"},
  };
  for (const auto& c : cases) {
    SettingReader r(c.bytes);
    EXPECT_EQ(r.ReadNumber(), c.value) << c.bytes;
    EXPECT_EQ(r.ReadSettingValue(), c.next) << c.bytes;
  }
  SettingReader empty("");
  // Having no value left is an error, not nullopt.
  EXPECT_THROW(empty.ReadNumber(), DosError);
}

TEST(SwitchOn, OnlyYes) {
  EXPECT_TRUE(SwitchOn("YES"));
  EXPECT_TRUE(SwitchOn("  yes "));
  EXPECT_TRUE(SwitchOn("Yes"));
  for (const char* off : {"", "Y", "N", "NO", "YESS", "YE S", "  "})
    EXPECT_FALSE(SwitchOn(off)) << off;
}

const char kManagerFile[] =
    "Ada\r\nLovelace\r\n  kept, \"as is\" \r\nThe Engine Room\r\nC:\\VBBS\\DATA\r\n"
    "C:\\VBBS\\DB\r\nC:\\VBBS\\TEXT\r\n12 Analytical Way\r\nLondon\r\nLN\r\n12345\r\n";

class SettingsFiles : public InTempDir {};

TEST_F(SettingsFiles, ManagerSettingsReadInFileOrder) {
  WriteFileBytes("qlset.cfg", kManagerFile);
  ManagerSettings s = ReadManagerSettings(testing::ContextHere(),
                                          DosName("QLSET.CFG"));  // any letter case finds it
  EXPECT_EQ(s.SysopFirstName, "Ada");
  EXPECT_EQ(s.SysopLastName, "Lovelace");
  // The third value is taken as a whole line, with its quotes, comma and outer blanks. Split at
  // the comma, it would push every later value one field on.
  EXPECT_EQ(s.Reserved, "  kept, \"as is\" ");
  EXPECT_EQ(s.BbsName, "The Engine Room");
  EXPECT_EQ(s.DataDirectory, "C:\\VBBS\\DATA");
  EXPECT_EQ(s.DbDirectory, "C:\\VBBS\\DB");
  EXPECT_EQ(s.TextDirectory, "C:\\VBBS\\TEXT");
  EXPECT_EQ(s.BbsAddress, "12 Analytical Way");
  EXPECT_EQ(s.BbsCity, "London");
  EXPECT_EQ(s.BbsState, "LN");
  EXPECT_EQ(s.BbsZip, "12345");
  // Line 3 and everything else come back byte for byte.
  EXPECT_EQ(EncodeManagerSettings(s), kManagerFile);
}

TEST_F(SettingsFiles, LinuxEditedFileReadsTheSame) {
  std::string lf = kManagerFile;
  // Erasing one character where the pair starts drops the CR and leaves the LF. Each pass removes
  // one pair, so the search can start over and still ends.
  for (auto at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n")) lf.erase(at, 1);
  WriteFileBytes("QLSET.CFG", lf + "\x1A");
  WriteFileBytes("dos.cfg", kManagerFile);
  EXPECT_EQ(ReadManagerSettings(testing::ContextHere(), DosName("qlset.cfg")),
            ReadManagerSettings(testing::ContextHere(), DosName("dos.cfg")));
}

TEST_F(SettingsFiles, CommaShiftsLaterValuesAndExtraLinesAreIgnored) {
  std::string text = kManagerFile;
  // 17 is the length of the old address. The new one holds a comma and so makes two values: the
  // city moves to the state, the state to the zip, and the old zip, now twelfth, goes unused.
  text.replace(text.find("12 Analytical Way"), 17, "12 Main St, Suite 4");
  WriteFileBytes("qlset.cfg", text + "extra\r\nlines\r\n");
  ManagerSettings s = ReadManagerSettings(testing::ContextHere(), DosName("qlset.cfg"));
  EXPECT_EQ(s.BbsAddress, "12 Main St");
  EXPECT_EQ(s.BbsCity, "Suite 4");
  EXPECT_EQ(s.BbsState, "London");
  EXPECT_EQ(s.BbsZip, "LN");
}

TEST_F(SettingsFiles, MissingIs53AndShortIs62) {
  const auto missing =
      DosErrorOf([] { ReadManagerSettings(testing::ContextHere(), DosName("QLSET.CFG")); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->number(), 53);
  EXPECT_STREQ(missing->what(), "File not found - QLSET.CFG");
  // sizeof counts the closing zero, so taking 8 off drops the last seven characters, "12345" and
  // its CR LF, and leaves ten of the eleven values.
  for (std::string bytes : {std::string(), std::string("Ada\r\nLovelace\r\n"),
                            std::string(kManagerFile).substr(0, sizeof kManagerFile - 8)}) {
    WriteFileBytes("qlset.cfg", bytes);
    const auto shortFile =
        DosErrorOf([] { ReadManagerSettings(testing::ContextHere(), DosName("qlset.cfg")); });
    ASSERT_TRUE(shortFile) << bytes;
    EXPECT_EQ(shortFile->number(), 62);
    EXPECT_STREQ(shortFile->what(), "Input past end of file - qlset.cfg");
    EXPECT_EQ(ReadFileBytes("qlset.cfg"), bytes);  // reading never changes the file
  }
}

TEST_F(SettingsFiles, SaveReplacesTheWholeFileInCrLf) {
  WriteFileBytes("qlset.cfg", std::string(5000, 'x'));
  ManagerSettings s;
  s.BbsAddress = "1 Road";
  s.BbsCity = "Town";
  s.BbsState = "ST";
  s.BbsZip = "99999";
  SaveManagerSettings(ChangingLock(testing::ContextHere()), s, DosName("QLSET.CFG"));
  EXPECT_EQ(ReadFileBytes("qlset.cfg"),
            "\r\n\r\n\r\n\r\n\r\n\r\n\r\n1 Road\r\nTown\r\nST\r\n99999\r\n");
  // The save replaced the existing file under its own spelling, leaving no
  // scratch file: that one and the lock's.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++files;
  EXPECT_EQ(files, 2);
  EXPECT_EQ(ReadManagerSettings(testing::ContextHere(), DosName("qlset.cfg")), s);
}

const char kBulletinFile[] =
    "C:\\VBBS\\BULL\r\nYES\r\nYES\r\nNew Users\r\nN\r\nLeeches\r\n 100 \r\nYES\r\nTop Up\r\n"
    "YES\r\nYES\r\nnone\r\nN\r\nList B\r\nyes\r\n";

TEST_F(SettingsFiles, BulletinSettingsRoundTrip) {
  WriteFileBytes("night.cfg", kBulletinFile);
  BulletinSettings s = ReadBulletinSettings(testing::ContextHere(), DosName("NIGHT.CFG"));
  EXPECT_EQ(s.BulletinPath, "C:\\VBBS\\BULL");
  EXPECT_EQ(s.LeechHeader, "Leeches");
  EXPECT_EQ(s.LeechExcludeLevel, 100.0f);
  EXPECT_EQ(s.BestUploaderHeader, "Top Up");
  EXPECT_EQ(s.BulletinAHeader, "none");  // NONE is the generator's business
  EXPECT_EQ(s.TrimNewUserFile, "yes");
  // Switches are kept as the text that was read, so a lower-case yes is written back as it stood,
  // and 100 gets its blanks on both sides again.
  EXPECT_EQ(EncodeBulletinSettings(s), kBulletinFile);

  // Level 0 is a value of its own, written as " 0 "; the search below takes in the lines around it
  // to show that none moved.
  s.LeechExcludeLevel = 0;
  SaveBulletinSettings(ChangingLock(testing::ContextHere()), s, DosName("night.cfg"));
  std::string saved = ReadFileBytes("night.cfg");
  EXPECT_NE(saved.find("\r\nLeeches\r\n 0 \r\nYES\r\n"), std::string::npos);
  EXPECT_EQ(ReadBulletinSettings(testing::ContextHere(), DosName("night.cfg")).LeechExcludeLevel,
            0.0f);
}

TEST_F(SettingsFiles, BulletinSettingsFewerThanFifteenIs62) {
  std::string text = kBulletinFile;
  // rfind matches case, so it finds the lower-case yes that is the last value; cutting there
  // leaves fourteen.
  WriteFileBytes("night.cfg", text.substr(0, text.rfind("yes")));
  EXPECT_EQ(ErrorOf([] { ReadBulletinSettings(testing::ContextHere(), DosName("night.cfg")); }),
            62);
}

}  // namespace
}  // namespace quillet
