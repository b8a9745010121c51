// A step of a terminal program typed on the end-to-end harness's 80x25
// terminal: wait for a text, type keys, and so on, then wait for the end.
//
// Keys are typed ahead of the prompts that take them wherever the program
// allows: a prompt that finds its key waiting takes it at once, so the
// spinners of the waiting prompts never turn and every run makes the same
// calls, whatever the speed of the machine (which the sweeps rely on when
// they count calls on one run and interrupt them on the next).
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/reliability/support.h"

namespace quillet::reliability {

struct TypedStep {
  std::string waitFor;  // shown somewhere on the screen; empty: do not wait
  std::string keys;
  int row = 0;  // only in this row (0: anywhere)
  // Also needed before typing (a menu that takes keys once it has drawn its
  // highlight); with no text to wait for, it alone is waited for.
  std::function<bool(e2e::PtySession&)> ready = {};
};

// Stops typing once the program has ended (killed, or ended on an error).
// `out` is everything the program wrote; `err` the screen it left.
//
// `pausedOn`: the last texts of screens that then wait some seconds for a
// key before the program ends (its error reports). Once one is on the screen
// there is nothing more to see there, so a key is typed to end the wait,
// once a run; the screen stays in `out` as drawn.
inline RunResult RunTyped(const RunSpec& run, const std::vector<TypedStep>& steps,
                          const std::vector<std::string>& pausedOn = {}) {
  using namespace std::chrono_literals;
  e2e::PtySession::Options options;
  options.program = run.argv.front();
  options.args.assign(run.argv.begin() + 1, run.argv.end());
  options.workDir = run.cwd;
  options.env = run.env;
  // The faults are injected for the working files: the locale's files are not read.
  options.env.emplace_back("QUILLET_CHARSET", "utf-8");
  e2e::PtySession session(options);
  RunResult result;
  bool pauseEnded = pausedOn.empty();
  auto endPause = [&] {
    if (pauseEnded) return;
    const std::string screen = session.ScreenText();
    for (const std::string& text : pausedOn) {
      if (screen.find(text) == std::string::npos) continue;
      session.SendBytes(" ");
      pauseEnded = true;
      return;
    }
  };
  for (const TypedStep& step : steps) {
    if (!step.waitFor.empty() || step.ready) {
      bool shown = session.WaitUntil(
          [&] {
            if (!session.Running()) return true;
            endPause();
            // Rows are UTF-8 (box characters take three bytes): look for the text in the row.
            std::string text = step.row ? session.RowText(step.row) : session.ScreenText();
            if (!step.waitFor.empty() && text.find(step.waitFor) == std::string::npos) return false;
            return !step.ready || step.ready(session);
          },
          10s);
      if (!shown) result.feedIncomplete = true;
      if (!shown || !session.Running()) break;
    }
    session.SendBytes(step.keys);
  }
  session.WaitUntil(
      [&] {
        endPause();
        return !session.Running();
      },
      15s);
  std::optional<int> status = session.WaitExit(0ms);
  result.out = session.Output();
  result.err = session.ScreenText();
  if (!status) {
    result.timedOut = true;
    session.Signal(SIGKILL);
  } else if (*status > 128) {
    result.signal = *status - 128;
  } else {
    result.exitCode = *status;
  }
  return result;
}

}  // namespace quillet::reliability
