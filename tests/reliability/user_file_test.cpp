// The user-file copy of the real QLBULL: a user file that is no regular file
// is refused without a hang and the night goes on with the earlier copy,
// ending with status 3; the copy never has wider permission bits than the
// user file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/reliability/night_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillet::reliability {
namespace {

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class NightUserFile : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = NightLayout(scratch_.path());
    before_ = NightBefore();
    LayTree(paths_.root, before_);
  }
  RunResult Night() {
    RunSpec run = NightRun(paths_);
    run.timeout = std::chrono::milliseconds(30000);
    return RunProgram(run);
  }

  ScratchRoot scratch_{"night-user-file"};
  NightPaths paths_;
  Tree before_;
};

TEST_F(NightUserFile, AUserFileThatIsNoRegularFileIsRefusedAndTheNightGoesOn) {
  const fs::path userFile = paths_.data / "USERFILE.DAT";
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a symbolic link to /dev/zero", [&] { fs::create_symlink("/dev/zero", userFile); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(userFile.c_str(), 0600), 0); }},
      {"a directory", [&] { fs::create_directory(userFile); }},
  };
  for (const Case& c : cases) {
    LayTree(paths_.root, before_);
    fs::remove(userFile);
    c.plant();
    RunResult r = Night();
    // Completed on the previous copy: status 3, said on standard error.
    EXPECT_EQ(r.exitCode, 3) << c.what << ": " << r.Describe();
    EXPECT_NE(r.err.find("the user file was not copied; the night runs on the previous copy"),
              std::string::npos)
        << c.what << ": " << r.Describe();
    EXPECT_NE(r.out.find("Path/File access error - USERFILE.DAT is not a regular file"),
              std::string::npos)
        << c.what << ": " << r.out;
    // The night worked on the copy it had: the count it keeps is the old one.
    EXPECT_EQ(quillet::testing::ReadFileBytes(paths_.work / "qletdata.dat"),
              before_.at("work/qletdata.dat"))
        << c.what;
    fs::remove_all(userFile);
  }
}

TEST_F(NightUserFile, TheCopyHasThePermissionBitsOfTheUserFile) {
  const mode_t mask = ::umask(022);
  for (bool earlierCopy : {true, false}) {
    LayTree(paths_.root, before_);
    if (!earlierCopy) fs::remove(paths_.work / "qletdata.dat");
    ASSERT_EQ(::chmod((paths_.data / "USERFILE.DAT").c_str(), 0600), 0);
    RunResult r = Night();
    EXPECT_TRUE(r.Completed()) << r.Describe();
    EXPECT_EQ(quillet::testing::ReadFileBytes(paths_.work / "qletdata.dat"),
              before_.at("bbs/DATA/USERFILE.DAT"));
    EXPECT_EQ(ModeOf(paths_.work / "qletdata.dat"), 0600u) << earlierCopy;
  }
  ::umask(mask);
}

}  // namespace
}  // namespace quillet::reliability
