#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/records.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::InTempDir;
using testing::ReadFileBytes;

int RunSample(const std::string& args) {
  std::string command = std::string(QUILLET_BIN_DIR) + "/qlsample " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Sample : public InTempDir {};

TEST_F(Sample, WritesAPlausibleUserFileTheSameEveryTime) {
  ASSERT_EQ(RunSample("bbs/data 300"), 0);
  std::string users = ReadFileBytes("bbs/data/USERFILE.DAT");
  ASSERT_EQ(users.size(), 300u * 1048);
  EXPECT_EQ(ReadFileBytes("bbs/data/statvbbs.dat").size(), 76u);

  auto record = [&](int n) {
    return BbsUserRecord::Decode(
        ByteView(reinterpret_cast<const std::uint8_t*>(users.data()) + (n - 1) * 1048, 1048));
  };
  EXPECT_EQ(record(1).Handle.Trimmed(), "SYSOP");
  std::set<std::string> handles, levels;
  bool duplicate = false, blankName = false, leadingBlank = false;
  for (int n = 1; n <= 300; ++n) {
    BbsUserRecord u = record(n);
    duplicate |= !handles.insert(u.Handle.Trimmed()).second;
    blankName |= u.Name.Trimmed().empty();
    leadingBlank |= u.Handle.View()[0] == ' ' || u.Name.View()[0] == ' ';
    levels.insert(std::to_string(u.Security));
  }
  EXPECT_TRUE(duplicate);
  EXPECT_TRUE(blankName);
  EXPECT_TRUE(leadingBlank);
  EXPECT_GE(levels.size(), 4u);

  ASSERT_EQ(RunSample("again 300"), 0);
  EXPECT_EQ(ReadFileBytes("again/USERFILE.DAT"), users);
}

TEST_F(Sample, RefusesCountsOutOfRange) {
  for (const char* args : {"d 0", "d 32768", "d 12x", "d -5", ""}) EXPECT_EQ(RunSample(args), 2) << args;
  EXPECT_EQ(RunSample("one 1"), 0);
  EXPECT_EQ(ReadFileBytes("one/USERFILE.DAT").size(), 1048u);
}

}  // namespace
}  // namespace quillet
