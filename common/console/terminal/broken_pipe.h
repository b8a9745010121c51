// Progress output that may go into a pipe (a nightly job's `| head` or a log
// reader that has gone away).
#pragma once

namespace quillet {

// A write to a closed pipe fails with EPIPE instead of ending the program, so
// a reader that has gone away never cuts a night short; the output is lost,
// the work goes on.
void IgnoreBrokenPipe();

}  // namespace quillet
