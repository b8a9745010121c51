#include "common/console/key.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_console.h"

namespace quillet {
namespace {

// Up is a zero byte and 72, the code of "H": the two must never meet, nor
// may a plain key read as the start of an extended one.
TEST(KeyTest, PlainAndExtendedKeysOfTheSameCodeDiffer) {
  const Key up = Key::Extended(kScanUp);
  EXPECT_NE(up, Key::Plain('H'));
  EXPECT_EQ(up, Key::Extended('H'));
  EXPECT_TRUE(up.IsExtended());
  EXPECT_EQ(up.Char(), '\0');
  EXPECT_EQ(up.Scan(), 72);
  EXPECT_EQ(up.Bytes(), std::string("\0H", 2));

  const Key h = Key::Plain('H');
  EXPECT_FALSE(h.IsExtended());
  EXPECT_EQ(h.Char(), 'H');
  EXPECT_EQ(h.Scan(), 0);
  EXPECT_EQ(h.Bytes(), "H");
  EXPECT_EQ(Key::Plain('\xDB').Bytes(), "\xDB");  // CP437 bytes stay as they are
}

}  // namespace
}  // namespace quillet
