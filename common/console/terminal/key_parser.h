// Bytes typed at a terminal turned into PC keys. Pure: it is fed bytes and
// the time they arrived, and never reads anything itself.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/console/key.h"

namespace quillet {

// The time the terminal feeds the parser with: a steady clock, in
// milliseconds. The parser itself never reads it.
std::chrono::milliseconds KeyTimeNow();

class KeyParser {
 public:
  // A lone Esc is a key once nothing has followed it for this long.
  static constexpr std::chrono::milliseconds kEscWait{50};

  // Adds bytes read at `now` (any steady time base).
  void Feed(std::string_view bytes, std::chrono::milliseconds now);
  // Settles what waited long enough by `now` (a lone Esc, a cut-off sequence).
  void Settle(std::chrono::milliseconds now);
  // The next complete key, taken or only looked at.
  std::optional<Key> Take();
  const Key* Peek() const { return keys_.empty() ? nullptr : &keys_.front(); }
  // When Settle should next be called, if bytes are waiting for more.
  std::optional<std::chrono::milliseconds> Deadline() const;

 private:
  // Parses from the front of pending_; false when more bytes are needed.
  bool ParseOne();
  bool ParseEscape();
  bool ParseUtf8();

  std::string pending_;
  std::chrono::milliseconds pendingSince_{0};
  std::deque<Key> keys_;
};

}  // namespace quillet
