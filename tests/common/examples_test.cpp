// The examples installed for the sysop: read as the programs read them, and
// of the lengths that fill one form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/formats/settings.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::ReadFileBytes;

const std::filesystem::path kExamples = std::filesystem::path(QUILLET_SOURCE_DIR) / "examples";

// Lines ended by CR LF, every one of them; -1 when a line end is bare.
int CrLfLines(const std::string& text) {
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return -1;
    if (text[i] == '\n') ++lines;
  }
  return text.empty() || text.back() == '\n' ? lines : -1;
}

TEST(Examples, TheBulletinSettingsFileReadsAsFifteenValues) {
  const std::string bytes = ReadFileBytes(kExamples / "nightly.cfg");
  EXPECT_EQ(CrLfLines(bytes), 15);
  const BulletinSettings s =
      ReadBulletinSettings(testing::ContextHere(), DosName((kExamples / "nightly.cfg").string()));
  EXPECT_EQ(s.BulletinPath, "C:\\VBBS\\BULLS");
  EXPECT_EQ(s.LeechExcludeLevel, 100);
  EXPECT_EQ(s.NewUserHeader, "New Users of the Board");
  EXPECT_EQ(s.BulletinBOn, "NO");
  EXPECT_EQ(s.BulletinBHeader, "NONE");
  EXPECT_EQ(s.TrimNewUserFile, "YES");
}

TEST(Examples, TheTemplatesFillOneLetterAndOneCardBack) {
  // A letter holds 61 template lines on its page, a card back 19; lines stay
  // inside the width left by the five-blank margin.
  for (const auto& [name, most] : {std::pair{"QLTEXT.DAT", 61}, std::pair{"QLCARD.DAT", 19}}) {
    const std::string bytes = ReadFileBytes(kExamples / name);
    const int lines = CrLfLines(bytes);
    EXPECT_GT(lines, 0) << name;
    EXPECT_LE(lines, most) << name;
    std::size_t longest = 0, start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      longest = std::max(longest, end - start);
    EXPECT_LE(longest, 75u) << name;
  }
}

}  // namespace
}  // namespace quillet
