/*
 * Plays queued keys and empty polls to the code under test, adding each fruitless wait to a
 * virtual clock instead of sleeping. Both ways to wait first refuse a held lock, then count a
 * refresh, then look at the queue.
 */
#include "tests/support/scripted_console.h"

#include "common/files/work_lock.h"
#include "common/text/text.h"

namespace quillet {

void ScriptedConsole::Type(std::string_view text) {
  for (char ch : text) queue_.push_back(Entry{Key::Plain(ch)});
}

void ScriptedConsole::Press(Key key) { queue_.push_back(Entry{key}); }

void ScriptedConsole::Idle(int polls) {
  for (int i = 0; i < polls; ++i) queue_.push_back(Entry{});
}

void ScriptedConsole::Queue(const KeyScript& script) {
  for (const KeyStep& step : script) {
    if (step.noKey) Idle(1);
    if (step.key) Press(*step.key);
    Type(step.text);
  }
}

bool ScriptedConsole::EnsureEntry() {
  // The callback may queue more, so the queue is looked at again afterwards.
  if (queue_.empty() && onEmpty) onEmpty(*this);
  return !queue_.empty();
}

void ScriptedConsole::CheckNoLockHeld(std::string_view call, std::chrono::milliseconds wait) const {
  if (!WorkLockHeld()) return;
  // The cursor's row names the prompt that waits.
  const int row = screen_.CursorRow();
  throw KeyWaitUnderLock(
      std::string(call) + " (" + std::to_string(wait.count()) + " ms) with " +
      std::string(kWorkLockFile) + " held, cursor at row " + std::to_string(row) + " column " +
      std::to_string(screen_.CursorCol()) + ": \"" +
      std::string(TrimTrailingBlanks(screen_.TextAt(row, 1, Screen::kCols))) + "\"");
}

std::optional<Key> ScriptedConsole::ReadKey(std::chrono::milliseconds wait) {
  // Checked before the queue is touched, so the entry is still there when this throws.
  CheckNoLockHeld("ReadKey", wait);
  Refresh();
  if (!EnsureEntry()) throw OutOfKeys();
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  // A key is there at once; a poll that finds nothing waits out its time.
  if (!entry.key) elapsed_ += wait;
  return entry.key;
}

bool ScriptedConsole::KeyWaiting(std::chrono::milliseconds wait) {
  CheckNoLockHeld("KeyWaiting", wait);
  Refresh();
  // A waiting key stays queued for ReadKey; only an empty poll is removed. onEmpty is not called
  // here, so polling with KeyWaiting alone never brings on the next stage.
  if (!queue_.empty() && queue_.front().key) return true;
  if (!queue_.empty()) queue_.pop_front();
  elapsed_ += wait;
  return false;
}

}  // namespace quillet
