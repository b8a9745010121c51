/*
 * Polls for a key and takes it, so no later prompt reads it.
 */
#include "manager/abort_key.h"

#include <chrono>

namespace quillet {

bool AbortKeyPressed(Console& console) {
  if (!console.KeyWaiting(std::chrono::milliseconds(0))) return false;
  console.ReadKey(std::chrono::milliseconds(0));
  return true;
}

}  // namespace quillet
