// The pause before a line-mode program (QLBULL) ends, so a sysop watching
// the run can read it. Here with the terminal code, the one place that
// changes terminal modes and holds back signals.
#pragma once

namespace quillet {

// Waits up to `seconds`, a key press ending it early, when standard input
// is a terminal; returns at once otherwise (a nightly job has no keyboard).
// The key is read and dropped so it does not reach the shell.
void ClosingPause(int seconds);

}  // namespace quillet
