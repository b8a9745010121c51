// A root run's walk of a name outside its working directory: which
// directories it passes, which it refuses (naming the one that failed), and
// where the links it follows take it.
#include "common/files/checked_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// An account that is not root; no such user needs to exist.
constexpr uid_t kOtherUser = 54321;
constexpr gid_t kOtherGroup = 54321;

// Missing parents are created too, but only the last directory gets the owner and mode given here.
// The explicit chmod makes the mode exact, since the umask would otherwise take bits such as group
// write out of 0775 or 01777. Calling it again on an existing directory just changes its owner and
// mode.
void MakeDirectory(const fs::path& p, mode_t mode, uid_t owner = 0, gid_t group = 0) {
  fs::create_directories(p);
  ASSERT_EQ(::chown(p.c_str(), owner, group), 0) << p;
  ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

class WalkTest : public testing::InTempDir {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so no chown is tried without root.
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root, to give directories to another account (CI runs as root)";
  }
};

// Each case starts from an emptied directory, lays out its own tree and locates one name in it.
// The outcome is a path, a failure number kept in the result, or an exception naming the refused
// directory.
TEST_F(WalkTest, EachDirectoryOnTheWayIsCheckedAndLinksAreFollowedOnlyFromCheckedOnes) {
  const fs::path here = fs::current_path();
  struct Case {
    const char* what;
    std::function<void()> lay;
    fs::path name;          // what is located
    fs::path located = {};  // where it is found, relative to here; empty: refused
    fs::path refused = {};  // the directory the refusal names, relative to here
    // The errno the walk hands back without throwing. When it is not 0, `located` is not compared.
    int failure = 0;
  } cases[] = {
      {"root's directories", [] { MakeDirectory("a/b", 0755); }, here / "a/b/f", "a/b/f"},
      {"another user's directory on the way",
       [] {
         MakeDirectory("a", 0755, kOtherUser, kOtherGroup);
         MakeDirectory("a/b", 0755);
       },
       here / "a/b/f", "", "a"},
      {"another group may write",
       [] {
         MakeDirectory("a/b", 0755);
         // Set after a/b exists, so this call only changes a. Root still owns it, and the write
         // bit for group 100 alone brings the refusal.
         MakeDirectory("a", 0775, 0, 100);
       },
       here / "a/b/f", "", "a"},
      {"a sticky directory of root's, towards root's directory",
       [] {
         MakeDirectory("s", 01777);
         // In a sticky directory only root or an entry's owner may rename or remove that entry, so
         // with s and d both root's, other users cannot swap d, although anyone may write to s.
         MakeDirectory("s/d", 0755);
       },
       here / "s/d/f", "s/d/f"},
      {"a sticky directory, towards another user's",
       [] {
         MakeDirectory("s", 01777);
         // This owner could rename d away inside s, which is why the refusal names s and not s/d.
         MakeDirectory("s/d", 0755, kOtherUser, kOtherGroup);
       },
       here / "s/d/f", "", "s"},
      {"a file in a sticky directory", [] { MakeDirectory("s", 01777); }, here / "s/f", "", "s"},
      {"a relative link climbing out",
       [] {
         MakeDirectory("a", 0755);
         MakeDirectory("b", 0755);
         // The target counts from the directory holding the link: a/../b/f comes out as b/f.
         fs::create_symlink("../b/f", "a/l");
       },
       here / "a/l", "b/f"},
      {"a link in another user's directory",
       [] {
         MakeDirectory("u", 0755, kOtherUser, kOtherGroup);
         MakeDirectory("b", 0755);
         // The target b/f lies under root's directories, but u's owner could point the link
         // elsewhere, so the walk stops at u before following it.
         fs::create_symlink(fs::current_path() / "b/f", "u/l");
       },
       here / "u/l", "", "u"},
      {"a link through another user's directory",
       [] {
         MakeDirectory("u", 0755, kOtherUser, kOtherGroup);
         fs::create_symlink(fs::current_path() / "u/f", "l");
       },
       "l", "", "u"},
      {"a directory link to another user's directory",
       [] {
         // Mode 0700 shuts out group and others, so it is the ownership alone that gets this one
         // refused.
         MakeDirectory("u", 0700, kOtherUser, kOtherGroup);
         fs::create_symlink("u", "d");
       },
       "d/f", "", "u"},
      {"links in a loop",
       [] {
         fs::create_symlink("l2", "l1");
         fs::create_symlink("l1", "l2");
       },
       "l1", "l1", "", ELOOP},
      {"\"..\" taken by the name, before any link",
       [] {
         MakeDirectory("u", 0755, kOtherUser, kOtherGroup);
         MakeDirectory("b", 0755);
         // Following a first would lead through u and be refused. Dropping "a/.." from the name
         // leaves b/f, and the link is never met.
         fs::create_symlink("u", "a");
       },
       "a/../b/f", "b/f"},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(here)) fs::remove_all(e.path());
    c.lay();
    const RunContext context = testing::StayedRootContext();
    try {
      const LocatedFile place = LocatedFile::Locate(context, c.name, FinalLink::kFollow);
      EXPECT_TRUE(c.refused.empty()) << c.what << ": not refused";
      EXPECT_TRUE(place.walked()) << c.what;
      EXPECT_EQ(place.failure(), c.failure) << c.what;
      if (c.failure == 0) {
        EXPECT_EQ(place.path(), here / c.located) << c.what;
      }
    } catch (const UntrustedDirectory& refusal) {
      // Searching backwards from position 0 can match only at the start, so this tests a prefix
      // and leaves the rest of the message free.
      EXPECT_EQ(std::string(refusal.what())
                    .rfind("refused to run as root: " + (here / c.refused).string() +
                               " can be written by a user or group",
                           0),
                0u)
          << c.what << ": " << refusal.what();
      EXPECT_FALSE(c.refused.empty()) << c.what << ": " << refusal.what();
    }
  }
}

TEST_F(WalkTest, AFileIsMadeAndRenamedThroughTheCheckedDirectory) {
  MakeDirectory("d", 0755);
  const RunContext context = testing::StayedRootContext();
  const LocatedFile target = LocatedFile::Locate(context, "d/f", FinalLink::kKeep);
  // A sibling in the directory already walked to, so the rename below stays within one directory.
  const LocatedFile scratch = target.Beside("f.new");
  // The directory is swapped for another user's after the walk: the file
  // still goes where the walk checked.
  fs::rename("d", "checked");
  // A save that looked up "d" by name again would land in this directory, which the last check
  // expects to be empty.
  MakeDirectory("d", 0777, kOtherUser, kOtherGroup);
  {
    const UniqueFd fd(scratch.Open(O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(fd);
  }
  ASSERT_EQ(target.RenameFrom(scratch), 0);
  EXPECT_EQ(target.SyncDirectory(), 0);
  EXPECT_TRUE(fs::is_regular_file("checked/f"));
  EXPECT_TRUE(fs::is_empty("d"));
}

// The error a flush of a directory gives in WalkTest's test of it.
int gDirectoryFlushError = 0;

// Fails only for directories and passes regular files to the real fsync, so a save gets through
// flushing its data and meets the error at the directory. The error number sits in a global
// because a plain function pointer carries no state.
int FsyncFailingADirectory(int fd) {
  struct stat st {};
  if (gDirectoryFlushError != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = gDirectoryFlushError;
    return -1;
  }
  return ::fsync(fd);
}

TEST_F(WalkTest, AFailedFlushOfTheCheckedDirectoryIsTheSavesError) {
  MakeDirectory("bulls", 0755);
  const RunContext context = testing::StayedRootContext();
  const ReplacedSyscall<decltype(Syscalls::fsync)> fsync(&Syscalls::fsync, &FsyncFailingADirectory);
  const fs::path bulletin = fs::current_path() / "bulls/qlstats.ans";
  const ChangingLock lock(context);
  gDirectoryFlushError = EIO;
  try {
    ReplaceFileAtomically(lock, DosName(bulletin.native()), "new");
    ADD_FAILURE() << "a failed directory flush was not reported";
  } catch (const DosError& e) {
    EXPECT_EQ(e.systemError(), EIO);
    // The error names the directory whose flush failed, not the bulletin.
    EXPECT_EQ(e.linuxPath(), (fs::current_path() / "bulls").string());
  }
  // Renamed all the same: only its being on the disk is in doubt.
  EXPECT_EQ(testing::ReadFileBytes(bulletin), "new");
  // A file system that cannot flush a directory is no error.
  gDirectoryFlushError = EINVAL;
  EXPECT_NO_THROW(ReplaceFileAtomically(lock, DosName(bulletin.native()), "newer"));
  // The global outlives this test, so it goes back to 0, which lets directory flushes through
  // again.
  gDirectoryFlushError = 0;
  EXPECT_EQ(testing::ReadFileBytes(bulletin), "newer");
}

}  // namespace
}  // namespace quillet
