// The one owner of a file descriptor: closed when the owner goes, moved but
// never copied, so no path through the code can leak or double-close it.
#pragma once

#include <utility>

#include "common/files/syscalls.h"

namespace quillet {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without closing.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) Sys().close(fd_);
    fd_ = fd;
  }
  // Closes now and reports close()'s result (0, or -1 with errno set), for
  // writers that must see a late write error.
  int Close() {
    int result = fd_ >= 0 ? Sys().close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_ = -1;
};

}  // namespace quillet
