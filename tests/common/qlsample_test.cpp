/*
 * Runs the built qlsample program in a temporary directory and judges it from outside, by its exit
 * status, its standard output and the files it leaves. RunSample keeps the status alone; the tests
 * then read the files back as bytes and, for the user file, decode it record by record. Status 0
 * means written, 1 a run that could not or would not write, and 64 a command line it does not
 * accept.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/formats/records.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::InTempDir;
using testing::ReadFileBytes;

// The arguments join the program's path in one command text, so a test must itself quote a
// directory name that holds a backslash.
int RunSample(const std::string& args) {
  return testing::RunCaptured(testing::ProgramPath("qlsample") + " " + args).status;
}

class Sample : public InTempDir {};

TEST_F(Sample, WritesAPlausibleUserFileTheSameEveryTime) {
  std::filesystem::create_directory("bbs");
  ASSERT_EQ(RunSample("bbs/data 300"), 0);
  std::string users = ReadFileBytes("bbs/data/USERFILE.DAT");
  ASSERT_EQ(users.size(), 300u * 1048);
  EXPECT_EQ(ReadFileBytes("bbs/data/statvbbs.dat").size(), 76u);

  // Users count from 1: record(2) starts at byte 1048. The view points into users, which must stay
  // unchanged while records are decoded.
  auto record = [&](int n) {
    return BbsUserRecord::Decode(
        ByteView(reinterpret_cast<const std::uint8_t*>(users.data()) + (n - 1) * 1048, 1048));
  };
  EXPECT_EQ(record(1).Handle.Trimmed(), "SYSOP");
  std::set<std::string> handles, levels;
  bool duplicate = false, blankName = false, leadingBlank = false;
  for (int n = 1; n <= 300; ++n) {
    BbsUserRecord u = record(n);
    // insert gives false in second for a handle already seen. Handles are trimmed first, so two
    // that differ only in outer blanks count as duplicates.
    duplicate |= !handles.insert(u.Handle.Trimmed()).second;
    blankName |= u.Name.Trimmed().empty();
    // The blank must be looked for in the raw field, as Trimmed would take it away.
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

TEST_F(Sample, RefusesCountsOutOfRangeAndUnknownOptions) {
  // Count 1 is accepted further down, so 0 lies just under the lowest; 12x shows that digits
  // followed by junk are not read as 12.
  for (const char* args : {"d 0", "d 32768", "d 12x", "d -5", "", "--forse d", "a b c"})
    EXPECT_EQ(RunSample(args), 64) << args;
  // Bad arguments are refused before the directory is made, though most of these runs named d.
  EXPECT_FALSE(std::filesystem::exists("d"));
  EXPECT_EQ(RunSample("one 1"), 0);
  EXPECT_EQ(ReadFileBytes("one/USERFILE.DAT").size(), 1048u);
}

// DIR is a directory of this system, not a DOS name: a backslash or a drive
// letter in it is part of its name, and the files are written there.
TEST_F(Sample, WritesIntoADirectoryWhoseNameADosNameWouldReadOtherwise) {
  for (const char* dir : {"a\\b", "C:bbs"}) {
    SCOPED_TRACE(dir);
    ASSERT_EQ(RunSample("'" + std::string(dir) + "' 2"), 0);
    EXPECT_EQ(ReadFileBytes(std::filesystem::path(dir) / "USERFILE.DAT").size(), 2u * 1048);
    EXPECT_EQ(ReadFileBytes(std::filesystem::path(dir) / "statvbbs.dat").size(), 76u);
  }
  EXPECT_FALSE(std::filesystem::exists("a"));
}

TEST_F(Sample, ADirectoryNamedWithADashComesAfterTheEndOfTheOptions) {
  EXPECT_EQ(RunSample("-dash 1"), 64);
  EXPECT_EQ(RunSample("--force -- -dash 1"), 0);
  EXPECT_EQ(ReadFileBytes("-dash/USERFILE.DAT").size(), 1048u);
}

TEST_F(Sample, HelpIsShownOnStandardOutput) {
  const testing::CommandOutcome help =
      testing::RunCaptured(testing::ProgramPath("qlsample") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: qlsample [--force] DIR [USERS]\n")) << help.out;
  EXPECT_FALSE(std::filesystem::exists("--help"));
}

TEST_F(Sample, AnExistingUserOrStatisticsFileIsReplacedOnlyWithForce) {
  struct Case {
    const char* name;  // the file already there, in the letter case found
  } cases[] = {{"USERFILE.DAT"}, {"userfile.dat"}, {"statvbbs.dat"}, {"STATVBBS.DAT"}};
  for (const Case& c : cases) {
    // A forced run leaves two files, so each case starts from an empty directory.
    std::filesystem::remove_all("bbs");
    std::filesystem::create_directory("bbs");
    testing::WriteFileBytes(std::string("bbs/") + c.name, "the BBS's own");
    EXPECT_EQ(RunSample("bbs 5"), 1) << c.name;
    EXPECT_EQ(ReadFileBytes(std::string("bbs/") + c.name), "the BBS's own") << c.name;
    // A single entry means that both names are checked before either file is written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("bbs"),
                            std::filesystem::directory_iterator()),
              1)
        << c.name << ": nothing else written";

    EXPECT_EQ(RunSample("--force bbs 5"), 0) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("bbs"),
                            std::filesystem::directory_iterator()),
              2)
        << c.name << ": replaced under its own name, not written beside it";
    EXPECT_NE(ReadFileBytes(std::string("bbs/") + c.name), "the BBS's own") << c.name;
  }
}

TEST_F(Sample, MakesItsDirectoryButNoMissingParents) {
  EXPECT_EQ(RunSample("srv/bbs/DATA 5"), 1);
  EXPECT_FALSE(std::filesystem::exists("srv"));
  std::filesystem::create_directories("srv/bbs");
  EXPECT_EQ(RunSample("srv/bbs/DATA 5"), 0);
  EXPECT_EQ(ReadFileBytes("srv/bbs/DATA/USERFILE.DAT").size(), 5u * 1048);
  // A plain file standing at DIR's name fails the run and is kept.
  testing::WriteFileBytes("plain", "a file");
  EXPECT_EQ(RunSample("plain 5"), 1);
  EXPECT_EQ(ReadFileBytes("plain"), "a file");
}

}  // namespace
}  // namespace quillet
