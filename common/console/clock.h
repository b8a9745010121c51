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

}  // namespace quillet
