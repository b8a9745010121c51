#include "tests/support/scripted_console.h"

namespace quillet {

void ScriptedConsole::Type(std::string_view text) {
  for (char ch : text) queue_.push_back(Entry{Key(1, ch)});
}

void ScriptedConsole::Press(Key key) { queue_.push_back(Entry{std::move(key)}); }

void ScriptedConsole::PressExtended(unsigned char scanCode) {
  queue_.push_back(Entry{Key{'\0', static_cast<char>(scanCode)}});
}

void ScriptedConsole::Idle(int polls) {
  for (int i = 0; i < polls; ++i) queue_.push_back(Entry{});
}

bool ScriptedConsole::EnsureEntry() {
  if (queue_.empty() && onEmpty) onEmpty(*this);
  return !queue_.empty();
}

Key ScriptedConsole::ReadKey(std::chrono::milliseconds wait) {
  Refresh();
  if (!EnsureEntry()) throw OutOfKeys();
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  // A key is there at once; a poll that finds nothing waits out its time.
  if (entry.key.empty()) elapsed_ += wait;
  return entry.key;
}

bool ScriptedConsole::KeyWaiting(std::chrono::milliseconds wait) {
  Refresh();
  if (!queue_.empty() && !queue_.front().key.empty()) return true;
  if (!queue_.empty()) queue_.pop_front();
  elapsed_ += wait;
  return false;
}

}  // namespace quillet
