// A console for tests: keys queued in advance, polls that find no key, and
// virtual time, so a test runs a screen procedure without a terminal.
#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <string>

#include "common/console.h"

namespace quillet {

// A read after the script's last key. Not a DosError, nor any error the
// programs handle, so no handler can take it for a fault of their own.
class OutOfKeys : public std::exception {
 public:
  const char* what() const noexcept override { return "out of keys"; }
};

class ScriptedConsole : public Console {
 public:
  // Queues keys: each byte of `text` is one key.
  void Type(std::string_view text);
  // Queues one key (one byte, or a zero byte and a scan code).
  void Press(Key key);
  void PressExtended(unsigned char scanCode);
  // Queues `polls` reads that find no key before the next queued key.
  void Idle(int polls);

  std::size_t PendingKeys() const { return queue_.size(); }
  // Virtual time spent waiting so far.
  std::chrono::milliseconds Elapsed() const { return elapsed_; }
  int Refreshes() const { return refreshes_; }

  // Called when ReadKey finds the queue empty; a test may queue more keys
  // there. When it queues nothing, ReadKey throws OutOfKeys, so a test
  // never hangs. KeyWaiting never throws: with an
  // empty queue it lets the virtual time pass and answers false; an Idle
  // entry at the front is used up by either call as one empty poll.
  std::function<void(ScriptedConsole&)> onEmpty;

  Key ReadKey(std::chrono::milliseconds wait) override;
  bool KeyWaiting(std::chrono::milliseconds wait) override;
  void Refresh() override { ++refreshes_; }

 private:
  struct Entry {
    Key key;  // empty: a poll that finds nothing
  };
  bool EnsureEntry();
  std::deque<Entry> queue_;
  std::chrono::milliseconds elapsed_{0};
  int refreshes_ = 0;
};

}  // namespace quillet
