#include "common/files/privilege.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/files/checked_directory.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_system.h"
#include "common/files/process_state.h"
#include "common/files/syscalls.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

RootGuard& Guard() { return Process().root; }

std::string Failure(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Supplementary groups, group and user, in that order, then proof that root
// cannot be taken back. Empty on success, else why not.
std::string BecomeUser(uid_t uid, const struct stat& dir) {
  const struct passwd* pw = ::getpwuid(uid);
  const std::string name = pw != nullptr ? pw->pw_name : "";
  const gid_t gid = pw != nullptr ? pw->pw_gid : dir.st_gid;
  if (pw != nullptr ? ::initgroups(name.c_str(), gid) != 0 : ::setgroups(1, &dir.st_gid) != 0)
    return Failure(pw != nullptr ? "initgroups" : "setgroups");
  if (::setresgid(gid, gid, gid) != 0) return Failure("setresgid");
  if (::setresuid(uid, uid, uid) != 0) return Failure("setresuid");
  if (::setuid(0) == 0) return "root could still be taken back";
  uid_t r = 0, e = 0, s = 0;
  if (::getresuid(&r, &e, &s) != 0) return Failure("getresuid");
  if (r != uid || e != uid || s != uid) return "the user ids did not all change";
  gid_t rg = 0, eg = 0, sg = 0;
  if (::getresgid(&rg, &eg, &sg) != 0 || rg != gid || eg != gid || sg != gid)
    return "the group ids did not all change";
  return {};
}

}  // namespace

PrivilegeStep StepFor(uid_t euid, const struct stat& dir) {
  if (euid != 0) return PrivilegeStep::kAsStarted;
  if (dir.st_uid != 0) return PrivilegeStep::kBecomeOwner;
  return WritableByOthers(dir) ? PrivilegeStep::kRefuseAsRoot : PrivilegeStep::kStayRoot;
}

// The one maker of a program's run context outside the tests.
class RunContextSettlement {
 public:
  static std::variant<RunContext, int> Settle(std::string_view program);
  static RunContext WithoutDirectory(std::string_view program) {
    return RunContext({}, std::string(program), UniqueFd(), PrivilegeOutcome::kAsStarted);
  }
};

std::variant<RunContext, int> RunContextSettlement::Settle(std::string_view program) {
  Guard().program = std::string(program);
  // Held as a descriptor from here on: the lock and its sweep act on this
  // directory whatever the current one becomes. O_PATH needs no right to
  // read it, as the stat of before needed none.
  UniqueFd here(Sys().open(".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
  if (!here) {
    std::fprintf(stderr, "%s: %s\n", Guard().program.c_str(),
                 Failure("the working directory").c_str());
    return 1;
  }
  auto context = [&](PrivilegeOutcome outcome) -> std::variant<RunContext, int> {
    return RunContext({}, Guard().program, std::move(here), outcome);
  };
  if (::geteuid() != 0) return context(PrivilegeOutcome::kAsStarted);
  struct stat dir {};
  if (Sys().fstat(here.get(), &dir) != 0) {
    std::fprintf(stderr, "%s: %s\n", Guard().program.c_str(),
                 Failure("the working directory").c_str());
    return 1;
  }
  std::error_code ec;
  const fs::path herePath = detail::CurrentDirectory(ec);
  switch (StepFor(::geteuid(), dir)) {
    case PrivilegeStep::kAsStarted: return context(PrivilegeOutcome::kAsStarted);
    case PrivilegeStep::kBecomeOwner: {
      const std::string owner = AccountName(dir.st_uid);
      if (const std::string why = BecomeUser(dir.st_uid, dir); !why.empty()) {
        std::fprintf(stderr, "%s: cannot become %s: %s\n", Guard().program.c_str(), owner.c_str(),
                     why.c_str());
        return 1;
      }
      std::fprintf(stderr, "%s: running as %s, the owner of %s\n", Guard().program.c_str(),
                   owner.c_str(), herePath.c_str());
      return context(PrivilegeOutcome::kBecameOwner);
    }
    case PrivilegeStep::kRefuseAsRoot: try { RefuseAsRoot(herePath, dir);
      } catch (const UntrustedDirectory& refusal) {
        std::fprintf(stderr, "%s: %s\n", Guard().program.c_str(), refusal.what());
      }
      return 1;
    case PrivilegeStep::kStayRoot: break;
  }
  Guard().guardingReads = true;
  return context(PrivilegeOutcome::kStayedRoot);
}

std::variant<RunContext, int> SettlePrivilege(std::string_view program) {
  return RunContextSettlement::Settle(program);
}

RunContext RunWithoutWorkingDirectory(std::string_view program) {
  return RunContextSettlement::WithoutDirectory(program);
}

void RefuseUntrustedDirectory(const RunContext& context, const DosName& dosDirectory) {
  if (context.privilege != PrivilegeOutcome::kStayedRoot) return;
  fs::path dir;
  try {
    dir = ResolveDosPath(context, dosDirectory);
  } catch (const DosError&) {
    return;
  }
  RefuseUntrustedPath(context, dir);
}

bool GuardingRootReads() { return Guard().guardingReads; }

}  // namespace quillet
