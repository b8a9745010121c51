// QLBULL started by root, as a nightly job of root's would start it: in a
// sysop's working directory it works as the sysop, so links the sysop plants
// reach nothing the sysop could not read; in root's own directory it refuses
// every place another user can write. The accounts are made for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "tests/reliability/night_fixture.h"
#include "tests/support/account.h"
#include "tests/support/temp_dir.h"

namespace quillet::reliability {
namespace {

// The bytes no night may let out: user records whose handles would reach a
// bulletin and whose records would reach NEWUSER.DAT.
constexpr std::string_view kSecretMark = "TOPSECRET-HANDLE";

std::string SecretBytes() {
  std::string bytes;
  for (int i = 1; i <= 30; ++i) {
    UserFields u;
    u.handle = std::string(kSecretMark) + std::to_string(i);
    u.name = "Secret Name";
    bytes += UserRecordBytes(u);
  }
  return bytes;
}

using quillet::testing::Account;

// `run` as `account`.
RunSpec As(const Account& account, RunSpec run) {
  run.argv = account.As(std::move(run.argv));
  return run;
}

class RootNight : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root, to make a second account and run qlbull as root (CI runs as "
                      "root)";
    if (!sysop_.made()) GTEST_SKIP() << "useradd could not make an account";
    paths_ = NightLayout(scratch_.path());
    LayTree(paths_.root, NightBefore());
    // Root-only, as /root is: readable by root alone.
    secret_ = paths_.root / "vault" / "secret.dat";
    fs::create_directory(paths_.root / "vault");
    quillet::testing::WriteFileBytes(secret_, SecretBytes());
    ASSERT_EQ(::chmod(secret_.c_str(), 0600), 0);
    ASSERT_EQ(::chmod((paths_.root / "vault").c_str(), 0700), 0);
    // The others may pass through to their own directories.
    ASSERT_EQ(::chmod(paths_.root.c_str(), 0755), 0);
  }
  RunResult Night() { return RunProgram(NightRun(paths_)); }

  // Every file a user can read (links are not followed) that holds the
  // secret's mark, with its owner and mode.
  std::vector<std::string> SecretLeaks() const {
    std::vector<std::string> leaks;
    for (auto it = fs::recursive_directory_iterator(paths_.root);
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == paths_.root / "vault") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(/*follows*/) || it->is_symlink()) continue;
      if (quillet::testing::ReadFileBytes(it->path()).find(kSecretMark) != std::string::npos)
        leaks.push_back(it->path().lexically_relative(paths_.root).string());
    }
    return leaks;
  }

  ScratchRoot scratch_{"root-night"};
  Account sysop_;
  NightPaths paths_;
  fs::path secret_;
};

TEST_F(RootNight, InTheSysopsDirectoryPlantedLinksReachNothingTheSysopCannotRead) {
  // The sysop owns the working directory and the data directory QLSET.CFG names.
  sysop_.Own(paths_.work);
  sysop_.Own(paths_.root / "bbs");
  for (const fs::path& link : {paths_.data / "USERFILE.DAT", paths_.work / "NEWUSER.DAT"}) {
    fs::remove(link);
    fs::create_symlink(secret_, link);
    sysop_.Own(link);
  }
  RunResult r = Night();
  EXPECT_NE(r.err.find("qlbull: running as " + sysop_.name() + ", the owner of " +
                       paths_.work.string() + "\n"),
            std::string::npos)
      << r.Describe();
  // As the sysop the secret cannot be opened: the night says so and ends.
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.Describe();
  EXPECT_EQ(SecretLeaks(), std::vector<std::string>{});
  EXPECT_EQ(quillet::testing::ReadFileBytes(secret_), SecretBytes());
  // What the night made in the sysop's directory is the sysop's.
  for (const auto& e : fs::directory_iterator(paths_.work))
    EXPECT_TRUE(sysop_.Owns(e.path())) << e.path();
}

TEST_F(RootNight, InRootsOwnDirectoryAPlaceAnotherUserCanWriteIsRefusedBeforeAnythingIsTouched) {
  const fs::path theirs = paths_.root / "theirs";
  struct Case {
    const char* what;
    std::function<void()> plant;
    fs::path named;  // the directory the refusal names
    // The link is met when the file is read, after the user file was copied.
    bool copied = false;
  } cases[] = {
      {"the data directory is another user's", [&] { sysop_.Own(paths_.data); }, paths_.data},
      {"the data directory is writable by all",
       [&] { ASSERT_EQ(::chmod(paths_.data.c_str(), 01777), 0); }, paths_.data},
      {"the bulletin directory is another user's", [&] { sysop_.Own(paths_.bulls); }, paths_.bulls},
      {"the working directory is another group's to write",
       [&] {
         ASSERT_EQ(::chown(paths_.work.c_str(), 0, static_cast<gid_t>(100)), 0);
         ASSERT_EQ(::chmod(paths_.work.c_str(), 0775), 0);
       },
       paths_.work},
      {"USERFILE.DAT links into another user's directory",
       [&] {
         fs::create_directory(theirs);
         quillet::testing::WriteFileBytes(theirs / "USERFILE.DAT",
                                          NightBefore().at("bbs/DATA/USERFILE.DAT"));
         sysop_.Own(theirs);
         fs::remove(paths_.data / "USERFILE.DAT");
         fs::create_symlink(theirs / "USERFILE.DAT", paths_.data / "USERFILE.DAT");
       },
       theirs},
      {"NEWUSER.DAT links on through another user's directory",
       [&] {
         fs::create_directory(theirs);
         sysop_.Own(theirs);
         fs::create_symlink(secret_, theirs / "NEWUSER.DAT");
         fs::remove(paths_.work / "NEWUSER.DAT");
         fs::create_symlink(theirs / "NEWUSER.DAT", paths_.work / "NEWUSER.DAT");
       },
       theirs, true},
  };
  for (const Case& c : cases) {
    LayTree(paths_.root, NightBefore());
    fs::create_directory(paths_.root / "vault");
    quillet::testing::WriteFileBytes(secret_, SecretBytes());
    c.plant();
    Tree before = SnapshotTree(paths_.root);
    if (c.copied) before["work/qletdata.dat"] = before.at("bbs/DATA/USERFILE.DAT");
    RunResult r = Night();
    EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.Describe();
    EXPECT_NE(r.err.find("qlbull: refused to run as root: " + c.named.string() +
                         " can be written by a user or group other than root"),
              std::string::npos)
        << c.what << ": " << r.Describe();
    EXPECT_NE(r.err.find("chown it to the sysop's account, or run qlbull as that account"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(DescribeDifference(before, SnapshotTree(paths_.root)), "") << c.what;
    EXPECT_EQ(SecretLeaks(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(RootNight, ARootNightLeavesTheSysopsDirectoryToTheSysop) {
  sysop_.Own(paths_.work);
  sysop_.Own(paths_.root / "bbs");
  RunResult root = Night();
  EXPECT_EQ(root.exitCode, 0) << root.Describe();
  for (const auto& e : fs::directory_iterator(paths_.work))
    EXPECT_TRUE(sysop_.Owns(e.path())) << e.path() << " after root's night";
  // The night counted the four new users; the sysop's own night finds none.
  RunResult own = RunProgram(As(sysop_, NightRun(paths_)));
  EXPECT_EQ(own.exitCode, 0) << own.Describe();
  EXPECT_EQ(own.err.find("running as"), std::string::npos) << own.err;
  EXPECT_NE(own.out.find("No New Users Today, Pat"), std::string::npos) << own.Describe();
  EXPECT_TRUE(sysop_.Owns(paths_.work / "quillet.lck"));
}

// An older build's root night left quillet.lck as root's 0644: the sysop's
// night still locks it (read-only) and runs; the file stays as it was.
TEST_F(RootNight, ALockFileARootNightLeftStillLetsTheSysopsNightRun) {
  sysop_.Own(paths_.work);
  sysop_.Own(paths_.root / "bbs");
  const fs::path lock = paths_.work / "quillet.lck";
  quillet::testing::WriteFileBytes(lock, "qlbull 14540\n");
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
  RunResult own = RunProgram(As(sysop_, NightRun(paths_)));
  EXPECT_EQ(own.exitCode, 0) << own.Describe();
  EXPECT_EQ(quillet::testing::ReadFileBytes(lock), "qlbull 14540\n");
  EXPECT_FALSE(sysop_.Owns(lock));
}

}  // namespace
}  // namespace quillet::reliability
