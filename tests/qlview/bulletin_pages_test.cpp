// Every bulletin QLBULL writes, drawn by the viewer: the cells and colours the
// bulletin layouts put there, from golden pages checked against the layouts.
#include <gtest/gtest.h>

#include "tests/qlview/qlview_fixtures.h"

namespace quillet::testing {
namespace {

class BulletinPagesTest : public InTempDir {
 protected:
  BulletinPagesTest() { WriteTheNightsBulletins(); }
};

TEST_F(BulletinPagesTest, EachBulletinDrawsItsGoldenCellsAndColours) {
  for (const std::string& name : kBulletins) {
    SCOPED_TRACE(name);
    const std::string golden = ReadFileBytes(GoldenPath(name));
    ASSERT_FALSE(golden.empty()) << GoldenPath(name);
    EXPECT_EQ(GoldenText(DrawAnsiFile(ReadFileBytes("bull/" + name))), golden);
  }
}

TEST_F(BulletinPagesTest, ThePlainFormIsTheGoldenTextOfEachFileInTurn) {
  std::string args = "--plain";
  std::string expected;
  for (const std::string& name : kBulletins) {
    args += " bull/" + name;
    const std::string golden = ReadFileBytes(GoldenPath(name));
    expected += golden.substr(0, golden.find("--\n"));
  }
  const Outcome o = Qlview(args);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, expected);
}

}  // namespace
}  // namespace quillet::testing
