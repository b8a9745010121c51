// A console for tests: keys queued in advance, polls that find no key, and
// virtual time, so a test runs a screen procedure without a terminal.
#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/console/console.h"

namespace quillet {

// A read after the script's last key. Not a DosError, nor any error the
// programs handle, so no handler can take it for a fault of their own.
class OutOfKeys : public std::exception {
 public:
  const char* what() const noexcept override { return "out of keys"; }
};

// A key waited for while this process holds the working-directory lock:
// another program would wait on the sysop for as long as the key takes. It
// is thrown from the wait, and no handler of the programs takes it, so the
// test fails naming the wait.
class KeyWaitUnderLock : public std::exception {
 public:
  explicit KeyWaitUnderLock(std::string wait) : what_(std::move(wait)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// A poll that finds no key, as a step of a key script.
struct NoKey {};
inline constexpr NoKey kNoKey{};

// One step of a key script as a test writes it: text typed (each byte one
// plain key), one key (an extended one, say), or kNoKey.
struct KeyStep {
  KeyStep(const char* typed) : text(typed) {}
  KeyStep(Key k) : key(k) {}
  KeyStep(NoKey) : noKey(true) {}
  std::string text;
  std::optional<Key> key;
  bool noKey = false;
};
using KeyScript = std::vector<KeyStep>;

// Shows a key in a test's failure message.
inline void PrintTo(const Key& key, std::ostream* out) {
  if (key.IsExtended()) {
    *out << "extended " << static_cast<int>(key.Scan());
  } else {
    *out << "plain " << static_cast<int>(static_cast<unsigned char>(key.Char()));
  }
}

class ScriptedConsole : public Console {
 public:
  // Queues keys: each byte of `text` is one plain key.
  void Type(std::string_view text);
  // Queues one key.
  void Press(Key key);
  // Queues `polls` reads that find no key before the next queued key.
  void Idle(int polls);
  // Queues the steps of `script` in order.
  void Queue(const KeyScript& script);

  std::size_t PendingKeys() const { return queue_.size(); }
  // Virtual time spent waiting so far.
  std::chrono::milliseconds Elapsed() const { return elapsed_; }
  int Refreshes() const { return refreshes_; }

  // Called when ReadKey finds the queue empty; a test may queue more keys
  // there. When it queues nothing, ReadKey throws OutOfKeys, so a test
  // never hangs. KeyWaiting never throws: with an
  // empty queue it lets the virtual time pass and answers false; an Idle
  // entry at the front is used up by either call as one empty poll. Either
  // call made while the working-directory lock is held throws
  // KeyWaitUnderLock.
  std::function<void(ScriptedConsole&)> onEmpty;

  std::optional<Key> ReadKey(std::chrono::milliseconds wait) override;
  bool KeyWaiting(std::chrono::milliseconds wait) override;
  void Refresh() override { ++refreshes_; }

 private:
  struct Entry {
    std::optional<Key> key;  // nothing: a poll that finds no key
  };
  bool EnsureEntry();
  void CheckNoLockHeld(std::string_view call, std::chrono::milliseconds wait) const;
  std::deque<Entry> queue_;
  std::chrono::milliseconds elapsed_{0};
  int refreshes_ = 0;
};

}  // namespace quillet
