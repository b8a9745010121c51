// A throwaway account for the tests that need a second user (made with
// useradd, so only when run as root), removed with its group at the end.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quillet::testing {

class Account {
 public:
  Account() {
    std::random_device random;
    name_ = "qltest" + std::to_string(::getpid()) + "x" + std::to_string(random() % 100000);
    made_ =
        std::system(("useradd -M -U -s /usr/sbin/nologin " + name_ + " 2>/dev/null").c_str()) == 0;
    if (const struct passwd* pw = made_ ? ::getpwnam(name_.c_str()) : nullptr) {
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    }
  }
  ~Account() {
    if (made_) (void)!std::system(("userdel " + name_ + " 2>/dev/null").c_str());
  }
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  bool made() const { return made_ && uid_ != 0; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Gives `p` and everything under it to the account; links themselves too.
  void Own(const std::filesystem::path& p) const {
    ASSERT_EQ(::lchown(p.c_str(), uid_, gid_), 0) << p;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(p))) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(p))
      ASSERT_EQ(::lchown(e.path().c_str(), uid_, gid_), 0) << e.path();
  }
  bool Owns(const std::filesystem::path& p) const {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && st.st_uid == uid_;
  }
  // The command line `argv` run as this account, with its groups, never root again.
  std::vector<std::string> As(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                               "--regid=" + std::to_string(gid_), "--init-groups", "--"});
    return argv;
  }

 private:
  std::string name_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace quillet::testing
