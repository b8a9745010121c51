// Keys given to a screen in steps, the screen kept as it stood before each
// step: when a procedure wants a key and the queue is empty, one poll that
// finds nothing goes first (so a prompt that redraws on every turn has drawn
// once), then the screen is kept and the next step's keys are queued. When
// the steps are used up, the next read fails the test ("out of keys").
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/console/screen.h"
#include "tests/support/scripted_console.h"

namespace quillet::testing {

class KeySteps {
 public:
  KeySteps(ScriptedConsole& console, std::vector<std::string> steps) : steps_(std::move(steps)) {
    console.onEmpty = [this](ScriptedConsole& c) {
      if (!idled_) {
        c.Idle(1);
        idled_ = true;
        return;
      }
      idled_ = false;
      if (next_ >= steps_.size()) return;
      shown.push_back(c.screen());
      if (beforeStep) beforeStep(next_);
      c.Type(steps_[next_++]);
    };
  }
  // shown[i]: the screen as it stood when step i was typed.
  std::vector<Screen> shown;
  // Runs just before step i is typed: another program's work while the
  // screen waits for its key.
  std::function<void(std::size_t)> beforeStep;
  std::size_t StepsTaken() const { return next_; }

 private:
  std::vector<std::string> steps_;
  std::size_t next_ = 0;
  bool idled_ = false;
};

}  // namespace quillet::testing
