// QLBULL started by root, as a nightly job of root's would start it: in a
// sysop's working directory it works as the sysop, so links the sysop plants
// reach nothing the sysop could not read; in root's own directory it refuses
// every place another user can write, a directory above the data and
// bulletin directories included, and no swap of names while it runs takes
// it anywhere else. The accounts are made for the test.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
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

// Root-only places outside the test's tree, as /etc/cron.d is: a tmpfs on
// /mnt, seen only by the child of InPrivateMounts.
const fs::path kRootOnly = "/mnt";
const fs::path kCronDirectory = kRootOnly / "cron.d";
const fs::path kSpoolDirectory = kRootOnly / "spool";
const fs::path kRootSecret = kRootOnly / "secret.dat";

// Runs `body` in a child process with a mount namespace of its own (every
// mount private to it) and a tmpfs on /mnt holding the root-only places:
// what the body reports ("" when all was well), or none with `skip` saying
// why the namespace could not be had. unshare moves the calling thread
// only, so the child makes every process of the test itself: the swapper
// and the nights.
std::optional<std::string> InPrivateMounts(const std::function<std::string()>& body,
                                           std::string& skip) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    skip = std::string("pipe2: ") + std::strerror(errno);
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string said;
    int status = 0;
    if (::unshare(CLONE_NEWNS) != 0) {
      said = std::string("unshare(CLONE_NEWNS) was refused: ") + std::strerror(errno);
      status = 77;
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      said = std::string("the mounts could not be made private: ") + std::strerror(errno);
      status = 77;
    } else if (::mount("tmpfs", kRootOnly.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") !=
               0) {
      said = std::string("a tmpfs could not be mounted on /mnt: ") + std::strerror(errno);
      status = 77;
    } else {
      try {
        fs::create_directory(kCronDirectory);
        fs::create_directory(kSpoolDirectory);
        fs::permissions(kCronDirectory, fs::perms::owner_all);
        fs::permissions(kSpoolDirectory, fs::perms::owner_all);
        quillet::testing::WriteFileBytes(kCronDirectory / "quillet", "0 3 * * * root qlbull\n");
        quillet::testing::WriteFileBytes(kSpoolDirectory / "job", "spooled\n");
        quillet::testing::WriteFileBytes(kRootSecret, SecretBytes());
        fs::permissions(kRootSecret, fs::perms::owner_read | fs::perms::owner_write);
        said = body();
      } catch (const std::exception& e) {
        said = std::string("the test's child failed: ") + e.what();
      }
    }
    for (std::size_t done = 0; done < said.size();) {
      const ssize_t n = ::write(fds[1], said.data() + done, said.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(status);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    skip = said;
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += "\nthe test's child did not end well";
  return said;
}

// The root-only places of the tmpfs, as they stand.
Tree RootOnlyPlaces() { return SnapshotTree(kRootOnly); }

class RootNightInPrivateMounts : public RootNight {
 protected:
  void SetUp() override {
    RootNight::SetUp();
    if (IsSkipped()) return;
    if (!fs::is_directory(kRootOnly)) GTEST_SKIP() << "no /mnt to mount the root-only tmpfs on";
    // The sysop owns the directory that holds DATA and BULLS, as /srv/bbs.
    bbs_ = paths_.root / "bbs";
    ASSERT_EQ(::chown(bbs_.c_str(), sysop_.uid(), sysop_.gid()), 0);
  }
  // The body's report, or the test skipped saying why.
  std::string Report(const std::function<std::string()>& body) {
    std::string skip;
    std::optional<std::string> said = InPrivateMounts(body, skip);
    if (!said) {
      skipReason_ = skip;
      return {};
    }
    return *said;
  }
  std::string Refusal() const {
    return "qlbull: refused to run as root: " + bbs_.string() +
           " can be written by a user or group other than root";
  }

  fs::path bbs_;
  std::string skipReason_;
};

TEST_F(RootNightInPrivateMounts, LinksInTheSysopsDirectoryReachNoRootOnlyPlace) {
  // DATA and BULLS become links to two directories only root may enter.
  fs::remove_all(paths_.data);
  fs::remove_all(paths_.bulls);
  fs::create_symlink(kCronDirectory, paths_.data);
  fs::create_symlink(kSpoolDirectory, paths_.bulls);
  sysop_.Own(paths_.data);
  sysop_.Own(paths_.bulls);
  const Tree before = SnapshotTree(paths_.root);
  const std::string report = Report([&] {
    const Tree places = RootOnlyPlaces();
    const RunResult r = Night();
    std::string problems;
    if (r.exitCode != 1) problems += "exit " + std::to_string(r.exitCode) + "\n";
    if (r.err.find(Refusal()) == std::string::npos)
      problems += "no refusal: " + r.Describe() + "\n";
    if (const std::string changed = DescribeDifference(places, RootOnlyPlaces()); !changed.empty())
      problems += "the root-only places changed: " + changed + "\n";
    return problems;
  });
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  EXPECT_EQ(report, "");
  EXPECT_EQ(DescribeDifference(before, SnapshotTree(paths_.root)), "");
}

// A user record of the planted file: its handle would show in the new-user
// bulletin and the record in NEWUSER.DAT.
constexpr std::string_view kPlantedMark = "PLANTED-HANDLE";

std::string PlantedBytes() {
  std::string bytes;
  for (int i = 1; i <= 30; ++i) {
    UserFields u;
    u.handle = std::string(kPlantedMark) + std::to_string(i);
    u.name = "Planted Name";
    bytes += UserRecordBytes(u);
  }
  return bytes;
}

bool Holds(const fs::path& file, std::string_view mark) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  return quillet::testing::ReadFileBytes(file).find(mark) != std::string::npos;
}

TEST_F(RootNightInPrivateMounts, NamesSwappedWhileTheNightRunsTakeItNowhereElse) {
  // Two directories of the sysop's to swap with DATA: one with a user file
  // of its own, one whose user file is a link to root's secret; and a link to
  // a root-only directory to swap with BULLS.
  const fs::path planted = bbs_ / "PLANTED", linked = bbs_ / "LINKED", spool = bbs_ / "SPOOL";
  fs::create_directory(planted);
  quillet::testing::WriteFileBytes(planted / "USERFILE.DAT", PlantedBytes());
  quillet::testing::WriteFileBytes(planted / "statvbbs.dat",
                                   NightBefore().at("bbs/DATA/statvbbs.dat"));
  fs::create_directory(linked);
  fs::create_symlink(kRootSecret, linked / "USERFILE.DAT");
  quillet::testing::WriteFileBytes(linked / "statvbbs.dat",
                                   NightBefore().at("bbs/DATA/statvbbs.dat"));
  fs::create_symlink(kSpoolDirectory, spool);
  for (const fs::path& p : {planted, linked, spool}) sysop_.Own(p);
  const fs::path work = paths_.work;
  const std::string report = Report([&] {
    const Tree places = RootOnlyPlaces();
    const pid_t swapper = ::fork();
    if (swapper == 0) {
      // The sysop swaps the names, as often as the system lets it.
      if (::setresgid(sysop_.gid(), sysop_.gid(), sysop_.gid()) != 0 ||
          ::setresuid(sysop_.uid(), sysop_.uid(), sysop_.uid()) != 0)
        ::_exit(1);
      for (;;)
        for (const fs::path* other : {&planted, &planted, &linked, &linked, &spool, &spool}) {
          const fs::path& name = other == &spool ? paths_.bulls : paths_.data;
          ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other->c_str(), RENAME_EXCHANGE);
        }
    }
    // How many nights did each wrong thing, with the first such night's account.
    std::map<std::string, int> wrong;
    std::string firstWrong;
    auto note = [&](const std::string& what, const RunResult& r) {
      if (wrong[what]++ == 0 && firstWrong.empty()) firstWrong = what + ": " + r.Describe();
    };
    std::map<int, int> exits;
    for (int night = 1; night <= 200; ++night) {
      const RunResult r = Night();
      ++exits[r.exitCode];
      if (r.exitCode != 1 || r.err.find(Refusal()) == std::string::npos) note("not refused", r);
      if (Holds(work / "qletdata.dat", kSecretMark)) note("the secret copied", r);
      for (const char* file : {"qletdata.dat", "NEWUSER.DAT"})
        if (Holds(work / file, kPlantedMark) || Holds(work / file, kSecretMark))
          note(std::string("planted users in ") + file, r);
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    std::string problems;
    for (const auto& [what, nights] : wrong)
      problems += what + " after " + std::to_string(nights) + " of 200 nights\n";
    // The bulletin directory is under one of its two names.
    for (const fs::path& bulls : {paths_.bulls, spool})
      if (Holds(bulls / "qlnewusr.ans", kPlantedMark) || Holds(bulls / "qlnewusr.ans", kSecretMark))
        problems += "planted users in " + (bulls / "qlnewusr.ans").string() + "\n";
    if (const std::string changed = DescribeDifference(places, RootOnlyPlaces()); !changed.empty())
      problems += "the root-only places changed:\n" + changed.substr(0, 600) + "\n";
    if (!problems.empty()) {
      problems += "nights by exit status:";
      for (const auto& [status, count] : exits)
        problems += " " + std::to_string(status) + ":" + std::to_string(count);
      problems += "\nfirst: " + firstWrong.substr(0, 600) + "\n";
    }
    return problems;
  });
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  EXPECT_EQ(report, "");
}

// A stranger (no account of the sysop's group) holding the lock shared, as
// `flock -s quillet.lck sleep` does, through a descriptor it could open; -1
// when it could not open the file.
pid_t StrangerHolds(const Account& stranger, const fs::path& lock) {
  const struct passwd* pw = ::getpwnam(stranger.name().c_str());
  if (pw == nullptr) return -1;
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(2);
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(3);
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  const bool held = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (held) return pid;
  ::waitpid(pid, nullptr, 0);
  return -1;
}

void EndStranger(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// An older build's root night left quillet.lck as root's 0644, so a stranger
// can hold every night off. The sysop's night says why it gave up; root's
// night gives the file to the sysop with mode 0660 before it drops, and the
// stranger can no longer open it.
TEST_F(RootNight, RootGivesALockFileOthersCanOpenToTheOwnerBeforeItDrops) {
  Account stranger;
  if (!stranger.made()) GTEST_SKIP() << "useradd could not make a second account";
  sysop_.Own(paths_.work);
  sysop_.Own(paths_.root / "bbs");
  const fs::path lock = paths_.work / "quillet.lck";
  quillet::testing::WriteFileBytes(lock, "qlbull 14540\n");
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);

  pid_t holder = StrangerHolds(stranger, lock);
  ASSERT_GT(holder, 0) << "the stranger could not hold the 0644 lock file";
  RunSpec waiting = As(sysop_, NightRun(paths_));
  waiting.env.emplace_back("QUILLET_LOCK_WAIT", "1");
  RunResult own = RunProgram(waiting);
  EndStranger(holder);
  EXPECT_EQ(own.exitCode, 75) << own.Describe();
  EXPECT_NE(own.err.find("qlbull: quillet.lck is held by another process; gave up after 1 seconds, "
                         "nothing changed; every account can open quillet.lck (mode 0644) and so "
                         "hold it: a run as root mends it\n"),
            std::string::npos)
      << own.Describe();

  RunResult root = Night();
  EXPECT_EQ(root.exitCode, 0) << root.Describe();
  const std::string said = "qlbull: gave " + lock.string() + " to " + sysop_.name() + ", group " +
                           sysop_.name() + ", mode 0660 (it was root's, group root, mode 0644)\n";
  EXPECT_EQ(Count(root.err, said), 1u) << root.Describe();
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_TRUE(sysop_.Owns(lock));
  struct stat dir {};
  ASSERT_EQ(::stat(paths_.work.c_str(), &dir), 0);
  EXPECT_EQ(st.st_gid, dir.st_gid);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  const pid_t still = StrangerHolds(stranger, lock);
  if (still > 0) EndStranger(still);
  ASSERT_EQ(still, -1) << "the stranger still opens the lock file";
  // Mended once: the next root night has nothing to say of it, and the
  // sysop's own night runs.
  root = Night();
  EXPECT_EQ(root.exitCode, 0) << root.Describe();
  EXPECT_EQ(root.err.find("quillet.lck"), std::string::npos) << root.Describe();
  own = RunProgram(As(sysop_, NightRun(paths_)));
  EXPECT_EQ(own.exitCode, 0) << own.Describe();
}

// Root changes a lock file only through a descriptor of it, and only one of
// a single name: a link of either kind planted at the name stays as it is,
// and so does the file it leads to.
TEST_F(RootNight, RootLeavesALinkPlantedAtTheLockNameAsItIs) {
  sysop_.Own(paths_.work);
  sysop_.Own(paths_.root / "bbs");
  const fs::path lock = paths_.work / "quillet.lck";
  const fs::path target = paths_.root / "vault" / "root.cfg";
  struct Case {
    const char* what;
    void (*plant)(const fs::path& target, const fs::path& lock);
    std::string said;
    int exitCode;  // a symlink is no lock file; a second name of one still locks
  } cases[] = {
      {"a symbolic link", [](const fs::path& t, const fs::path& l) { fs::create_symlink(t, l); },
       "qlbull: left " + lock.string() + " as it is: a symbolic link\n", 1},
      {"a hard link", [](const fs::path& t, const fs::path& l) { fs::create_hard_link(t, l); },
       "qlbull: left " + lock.string() +
           " as it is: a file with 2 names (it was root's, group root, mode 0644)\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(lock, ec);
    quillet::testing::WriteFileBytes(target, "root's own\n");
    ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    c.plant(target, lock);
    RunResult r = Night();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe();
    EXPECT_EQ(Count(r.err, c.said), 1u) << r.Describe();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(quillet::testing::ReadFileBytes(target), "root's own\n");
    fs::remove(lock);
  }
}

}  // namespace
}  // namespace quillet::reliability
