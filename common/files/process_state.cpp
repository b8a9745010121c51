/*
 * Gives every caller the same ProcessState, built on first use.
 */
#include "common/files/process_state.h"

namespace quillet {

ProcessState& Process() {
  static ProcessState state;
  return state;
}

}  // namespace quillet
