// A clock for tests and benchmarks: always the same day.
#pragma once

#include <string>
#include <utility>

#include "common/console/clock.h"

namespace quillet {

class FixedClock : public Clock {
 public:
  explicit FixedClock(std::string date) : date_(std::move(date)) {}
  std::string DateText() const override { return date_; }

 private:
  std::string date_;
};

}  // namespace quillet
