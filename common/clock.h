// Today's date as the screens, forms and bulletins show it.
#pragma once

#include <string>

namespace quillet {

class Clock {
 public:
  virtual ~Clock() = default;
  // "MM-DD-YYYY".
  virtual std::string DateText() const = 0;
};

class SystemClock : public Clock {
 public:
  std::string DateText() const override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(std::string date) : date_(std::move(date)) {}
  std::string DateText() const override { return date_; }

 private:
  std::string date_;
};

}  // namespace quillet
