// Shared by the damaged-input tables of the programs that need a terminal:
// a typed script run on the real binary in the pty, and the check that the
// terminal received nothing from data but the renderer's own sequences.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/reliability/support.h"

namespace quillet::reliability {

using namespace std::chrono_literals;

// One step of a typed script: wait until `text` stands in `row` (0: anywhere
// on the screen), then send `keys` as raw bytes.
struct Typed {
  int row;
  std::string text;
  std::string keys;
  std::string orText = "";  // shown instead of `text`, it does as well
  // When set, also true before the keys go (a screen that takes keys only
  // once it has drawn something more).
  std::function<bool(e2e::PtySession&)> ready = nullptr;
};

struct TypedRun {
  std::optional<int> status;       // nothing: still running at the time limit (then killed)
  int stepsDone = 0;               // steps whose text was shown
  std::string raw;                 // every byte the terminal received
  std::string screen;              // the screen the program left
  std::string stuckAt;             // the text of the step that never came, and the screen then
  std::vector<std::string> shown;  // the screen as each step found it
};

inline TypedRun RunTypedScript(const e2e::PtySession::Options& options,
                               const std::vector<Typed>& steps,
                               std::chrono::milliseconds stepWait = 15s) {
  e2e::PtySession session(options);
  TypedRun run;
  for (const Typed& step : steps) {
    bool shown = session.WaitUntil(
        [&] {
          std::string text = step.row ? session.RowText(step.row) : session.ScreenText();
          return text.find(step.text) != std::string::npos ||
                         (!step.orText.empty() && text.find(step.orText) != std::string::npos)
                     ? (!step.ready || step.ready(session))
                     : false;
        },
        stepWait);
    if (!shown) {
      run.stuckAt = "\"" + step.text + "\" never came; the screen:\n" + session.ScreenText();
      break;
    }
    ++run.stepsDone;
    run.shown.push_back(session.ScreenText());
    session.SendBytes(step.keys);
  }
  run.status = session.WaitExit(run.stuckAt.empty() ? 15s : 2s);
  session.Settle(50ms);
  run.screen = session.ScreenText();
  run.raw = session.Output();
  if (!run.status) session.Signal(SIGKILL);
  return run;
}

// The bytes of `raw` that are neither text nor one of the renderer's and the
// terminal code's own sequences (cursor moves, colours, clearing, cursor and
// line-wrap modes, the alternate screen). Once the alternate screen is left
// for good, a report on standard error may follow with its line ends.
inline std::string ForeignControlBytes(const std::string& raw) {
  static const std::regex kOwn(
      "\x1B\\[(?:[0-9]{1,2};[0-9]{1,2}H|[0-9]{2};[0-9]{2}m|0m|2J|\\?25[hl]|\\?7[hl]|\\?1049[hl])");
  const std::string text = std::regex_replace(raw, kOwn, "");
  const auto leftAt = raw.rfind("\x1B[?1049l");
  // Where the report may start, in `text`: after the last bytes drawn on the screen.
  std::size_t reportFrom = text.size();
  if (leftAt != std::string::npos) {
    const std::string tail = std::regex_replace(raw.substr(leftAt), kOwn, "");
    reportFrom = text.size() - tail.size();
  }
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    const bool lineEnd = (u == '\r' || u == '\n') && i >= reportFrom;
    // C1 controls as UTF-8: C2 80 to C2 9F.
    const bool c1 = u == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (((u < 32 || u == 127) && !lineEnd) || c1) {
      found += std::to_string(u) + "@" + std::to_string(i) + " ";
      if (found.size() > 200) break;
    }
  }
  return found;
}

// Row `row` (from 1) of a screen text, without the blanks at its end.
inline std::string ScreenRow(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r) at = screen.find('\n', at) + 1;
  std::string text = screen.substr(at, screen.find('\n', at) - at);
  const auto last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// Counts the inputs a table tries and prints the line of the report.
class InputCount {
 public:
  explicit InputCount(std::string what) : what_(std::move(what)) {}
  ~InputCount() { std::printf("[ bad input ] %s: %d tried\n", what_.c_str(), n_); }
  void Add() { ++n_; }
  int n() const { return n_; }

 private:
  std::string what_;
  int n_ = 0;
};

}  // namespace quillet::reliability
