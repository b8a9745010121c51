// A BBS that rewrites its user file while the nights run, as a BBS does: it
// takes no lock, truncates the file and writes it back a record at a time.
// No night may take a half-written file for a shrunken one, or the next
// night counts the rest of the old users as new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/reliability/night_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillet::reliability {
namespace {

constexpr int kUsers = 400;

// Child side: rewrites `file` from `bytes` for ever, with pauses between.
[[noreturn]] void RewriteForEver(const fs::path& file, const std::string& bytes) {
  for (;;) {
    int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) ::_exit(2);
    for (std::size_t at = 0; at < bytes.size(); at += 1048) {
      if (::write(fd, bytes.data() + at, 1048) != 1048) ::_exit(3);
      ::usleep(50);
    }
    ::close(fd);
    ::usleep(30000);
  }
}

TEST(BbsWriter, NightsDuringRewritesOfTheUserFileFindNoFalseNewUser) {
  ScratchRoot scratch("bbs-writer");
  const NightPaths paths = NightLayout(scratch.path());
  Tree before = NightBefore(kUsers);
  // Every user counted already: tonight has no new user, whatever is copied.
  before["work/control.dat"] = ControlRecordBytes(kUsers, 0);
  before["work/qletdata.dat"] = before.at("bbs/DATA/USERFILE.DAT");
  LayTree(paths.root, before);

  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) RewriteForEver(paths.data / "USERFILE.DAT", before.at("bbs/DATA/USERFILE.DAT"));

  int nights = 0, retried = 0, keptChanging = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < end) {
    RunResult r = RunProgram(NightRun(paths));
    ++nights;
    EXPECT_EQ(r.out.find("New Users Since Quillet Last Checked!"), std::string::npos)
        << "night " << nights << ": " << r.Describe();
    if (r.exitCode == 1 &&
        r.err.find(
            "qlbull: the user file kept changing while it was copied: C:\\DATA\\userfile.dat") !=
            std::string::npos) {
      ++keptChanging;
      continue;
    }
    EXPECT_TRUE(r.Completed()) << "night " << nights << ": " << r.Describe();
    if (r.out.find("copied again") != std::string::npos ||
        r.out.find("copies were made") != std::string::npos)
      ++retried;
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  // The count the last night left is the whole file's.
  EXPECT_EQ(quillet::testing::ReadFileBytes(paths.work / "control.dat").substr(0, 2),
            ControlRecordBytes(kUsers, 0).substr(0, 2));
  std::printf("%d nights, %d copied again, %d ended on a user file that kept changing\n", nights,
              retried, keptChanging);
}

}  // namespace
}  // namespace quillet::reliability
