// Which working directories a root run may stay root in, and which it must
// leave to their owner.
#include "common/files/privilege.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/files/checked_directory.h"
#include "tests/support/run_context.h"

namespace quillet {
namespace {

struct stat Directory(uid_t owner, gid_t group, mode_t mode) {
  struct stat st {};
  st.st_uid = owner;
  st.st_gid = group;
  st.st_mode = S_IFDIR | mode;
  return st;
}

TEST(Privilege, TheWorkingDirectoryDecidesWhatARootRunDoes) {
  struct Case {
    uid_t euid, owner;
    gid_t group;
    mode_t mode;
    PrivilegeStep step;
  } cases[] = {
      // Not root: whatever the directory, nothing changes.
      {1000, 0, 0, 0777, PrivilegeStep::kAsStarted},
      {1000, 1001, 1001, 0700, PrivilegeStep::kAsStarted},
      // Root in a sysop's directory becomes the sysop, whatever the mode.
      {0, 1000, 1000, 0755, PrivilegeStep::kBecomeOwner},
      {0, 1000, 0, 0700, PrivilegeStep::kBecomeOwner},
      // Root in its own directory.
      {0, 0, 0, 0755, PrivilegeStep::kStayRoot},
      {0, 0, 0, 0775, PrivilegeStep::kStayRoot},    // root's group may write
      {0, 0, 50, 02755, PrivilegeStep::kStayRoot},  // another group may only read
      {0, 0, 50, 0775, PrivilegeStep::kRefuseAsRoot},
      {0, 0, 0, 0757, PrivilegeStep::kRefuseAsRoot},
      {0, 0, 0, 01777, PrivilegeStep::kRefuseAsRoot},  // sticky: anyone still adds names
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepFor(c.euid, Directory(c.owner, c.group, c.mode)), c.step)
        << c.euid << " in " << c.owner << ":" << c.group << " " << std::oct << c.mode;
}

TEST(Privilege, ARunThatDidNotStayRootGuardsNothing) {
  // No program start here: every place may be read, links and all.
  EXPECT_FALSE(GuardingRootReads());
  EXPECT_NO_THROW(RefuseUntrustedDirectory(testing::ContextHere(), DosName("/tmp")));
  EXPECT_FALSE(
      LocatedFile::Locate(testing::ContextHere(), "/proc/self/cwd", FinalLink::kFollow).walked());
}

}  // namespace
}  // namespace quillet
