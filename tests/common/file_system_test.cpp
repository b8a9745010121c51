// The disk operations made through the system-call table answer as
// std::filesystem does on the same tree, and each one's call can be failed
// through the table.
#include "common/files/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/files/syscalls.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Builds a small tree of files, directories and links for each test and runs the helpers on it,
// mostly by relative names, so the tests depend on the working directory the base fixture leaves.
// The first test puts the same question to a helper and to its std::filesystem counterpart and
// compares answers and error codes. The second follows directories through making, copying,
// listing and removal. The last swaps one table entry at a time for a function that fails with
// EIO, each in its own block, and expects the failure to show in what the helper leaves behind.
class FileSystemHelpers : public testing::InTempDir {
 protected:
  // a file, a directory, a link to each, a dangling link, a link through a
  // link, a FIFO and a file under a name that is no directory.
  void SetUp() override {
    // The base goes first: the names below are relative, so they land in whatever directory is
    // current by then.
    InTempDir::SetUp();
    WriteFileBytes("file", "bytes");
    fs::create_directories("dir/sub");
    fs::create_symlink("file", "to-file");
    fs::create_symlink("dir/sub", "to-sub");
    fs::create_symlink("nowhere", "dangling");
    fs::create_symlink("to-sub", "to-to-sub");
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  }
  const RunContext& context() { return testing::ContextHere(); }
};

// A link is followed before a ".." after it, so "to-sub/.." is dir, not the top of the tree as
// cutting the text would give. "to-sub/new/../x" has an existing start and a missing tail, which
// weakly canonical turns into dir/sub/x.
const std::vector<fs::path> kNames = {
    "file",
    "dir",
    "dir/sub",
    "to-file",
    "to-sub",
    "dangling",
    "to-to-sub",
    "fifo",
    "missing",
    "file/under",
    "to-sub/..",
    "to-sub/../sub",
    "missing/a/b",
    "to-sub/new/../x",
    "dir/./sub/../sub",
    "./to-to-sub",
    ".",
    "",
};

TEST_F(FileSystemHelpers, EachAnswersAsStdFilesystemDoes) {
  for (const fs::path& p : kNames) {
    SCOPED_TRACE(p);
    // Both codes are reused from call to call, so a helper must clear an old error when it
    // succeeds. For "missing", canonical fails with ENOENT and weakly_canonical then succeeds; a
    // code left standing would fail the comparison.
    std::error_code ours, theirs;
    EXPECT_EQ(TypeOf(context(), p, ours), fs::status(p, theirs).type());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(LinkTypeOf(context(), p, ours), fs::symlink_status(p, theirs).type());
    EXPECT_EQ(ours, theirs);
    // These two helpers report no error; theirs is passed only to keep std::filesystem from
    // throwing.
    EXPECT_EQ(IsDirectory(context(), p), fs::is_directory(p, theirs));
    EXPECT_EQ(IsRegularFile(context(), p), fs::is_regular_file(p, theirs));
    EXPECT_EQ(AbsolutePath(context(), p, ours), fs::absolute(p, theirs));
    // Only failure or success has to agree here; the codes themselves may differ.
    EXPECT_EQ(bool(ours), bool(theirs));
    EXPECT_EQ(detail::CanonicalPath(p, ours), fs::canonical(p, theirs));
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(WeaklyCanonicalPath(context(), p, ours), fs::weakly_canonical(p, theirs));
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(detail::LinkTarget(p, ours), fs::read_symlink(p, theirs));
    EXPECT_EQ(ours, theirs);
    // The && runs equivalent before theirs is read, so an error counts as "not the same file", the
    // only answer SameFile can give for it.
    for (const fs::path& other : {fs::path("to-to-sub"), fs::path("dir/sub"), fs::path("file")})
      EXPECT_EQ(SameFile(context(), p, other), fs::equivalent(p, other, theirs) && !theirs)
          << other;
  }
  std::error_code ec;
  EXPECT_EQ(detail::CurrentDirectory(ec), fs::current_path());
}

TEST_F(FileSystemHelpers, DirectoriesAreMadeCopiedIntoAndRemovedWhole) {
  std::error_code ec;
  EXPECT_TRUE(MakeDirectory(context(), "made", ec));
  EXPECT_FALSE(MakeDirectory(context(), "made", ec));  // there already: no error
  EXPECT_FALSE(ec);
  // False alone does not tell a directory already there from a failure; ec does. A file holding
  // the name is a failure.
  EXPECT_FALSE(MakeDirectory(context(), "file", ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_FALSE(MakeDirectory(context(), "missing/made", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

  ::chmod("file", 0640);
  EXPECT_EQ(CopyToNewFile(context(), "file", "made/copy"), 0);
  EXPECT_EQ(ReadFileBytes("made/copy"), "bytes");
  struct stat st {};
  ASSERT_EQ(::stat("made/copy", &st), 0);
  // st_mode also carries the file type, so the mask leaves the permission bits, which must be the
  // 0640 given to the source above.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The result is the errno value itself, 0 for success, and a target that exists is refused.
  EXPECT_EQ(CopyToNewFile(context(), "file", "made/copy"), EEXIST);
  EXPECT_EQ(CopyToNewFile(context(), "missing", "made/other"), ENOENT);

  // The X's are replaced in place, so after the call pattern holds the real name that the lines
  // below use.
  std::string pattern = (fs::current_path() / "private.XXXXXX").string();
  ASSERT_TRUE(MakePrivateDirectory(context(), pattern));
  EXPECT_EQ(fs::status(pattern).permissions(), fs::perms::owner_all);
  // A link inside goes, never what it points to.
  fs::create_directories(pattern + "/deep/er");
  WriteFileBytes(pattern + "/deep/er/x", "x");
  // The target is absolute because a relative "dir" would be looked up from pattern/deep and
  // dangle, and the survival of dir/sub would then prove nothing.
  fs::create_symlink(fs::current_path() / "dir", pattern + "/deep/to-dir");
  RemoveTree(context(), pattern);
  EXPECT_FALSE(fs::exists(pattern));
  EXPECT_TRUE(fs::exists("dir/sub"));

  std::vector<std::string> names;
  EXPECT_EQ(ListDirectory(context(), "dir", names), 0);
  // The names are bare, and "." and ".." are left out.
  EXPECT_EQ(names, std::vector<std::string>{"sub"});
  EXPECT_EQ(ListDirectory(context(), "file", names), ENOTDIR);
  // A directory held for a lock of its own; a file is none.
  const UniqueFd held = OpenDirectory(context(), "to-sub");
  ASSERT_TRUE(held);
  ASSERT_EQ(::fstat(held.get(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(OpenDirectory(context(), "file"));
  // The error comes back in errno, so nothing that could change errno may be put between the call
  // and this check.
  EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(FileSystemHelpers, ACallFailedThroughTheTableIsTheHelpersError) {
  std::error_code ec;
  const std::error_code eio(EIO, std::generic_category());
  {
    ReplacedSyscall<char* (*)(char*, std::size_t)> failing(&Syscalls::getcwd,
                                                           [](char*, std::size_t) -> char* {
                                                             errno = EIO;
                                                             return nullptr;
                                                           });
    // A relative name needs the current directory; when that fails the result is an empty path,
    // not a half-made one.
    EXPECT_EQ(AbsolutePath(context(), "file", ec), fs::path());
    EXPECT_EQ(ec, eio);
    EXPECT_EQ(AbsolutePath(context(), "/abs", ec), fs::path("/abs"));  // no call needed
  }
  {
    ReplacedSyscall<char* (*)(const char*, char*)> failing(&Syscalls::realpath,
                                                           [](const char*, char*) -> char* {
                                                             errno = EIO;
                                                             return nullptr;
                                                           });
    // The existing part, to-sub, has to be resolved. EIO does not mean a name is missing, so it
    // must not be taken for the new tail that is allowed here.
    EXPECT_EQ(WeaklyCanonicalPath(context(), "to-sub/new", ec), fs::path());
    EXPECT_EQ(ec, eio);
  }
  {
    ReplacedSyscall<ssize_t (*)(int, const char*, char*, std::size_t)> failing(
        &Syscalls::readlinkat, [](int, const char*, char*, std::size_t) -> ssize_t {
          errno = EIO;
          return -1;
        });
    detail::LinkTarget("to-file", ec);
    EXPECT_EQ(ec, eio);
  }
  {
    ReplacedSyscall<int (*)(const char*, mode_t)> failing(&Syscalls::mkdir,
                                                          [](const char*, mode_t) {
                                                            errno = EIO;
                                                            return -1;
                                                          });
    EXPECT_FALSE(MakeDirectory(context(), "made", ec));
    EXPECT_EQ(ec, eio);
  }
  {
    ReplacedSyscall<char* (*)(char*)> failing(&Syscalls::mkdtemp, [](char*) -> char* {
      errno = EIO;
      return nullptr;
    });
    std::string pattern = "private.XXXXXX";
    EXPECT_FALSE(MakePrivateDirectory(context(), pattern));
    EXPECT_EQ(errno, EIO);
  }
  {
    // The replacement fails unlinkat whatever its flags, so f can only have gone by some other
    // call, while dir/sub stays because its removal does come here.
    ReplacedSyscall<int (*)(int, const char*, int)> failing(&Syscalls::unlinkat,
                                                            [](int, const char*, int) {
                                                              errno = EIO;
                                                              return -1;
                                                            });
    WriteFileBytes("dir/sub/f", "f");
    RemoveTree(context(), "dir");
    EXPECT_FALSE(fs::exists("dir/sub/f"));  // emptied, then each directory's removal failed
    EXPECT_TRUE(fs::exists("dir/sub"));
  }
}

}  // namespace
}  // namespace quillet
