// What every end-to-end test file shares: the names it uses, how long a
// screen may take, and our programs set up to run in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/text/bytes.h"
#include "tests/e2e/harness.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace quillet::e2e {

namespace fs = std::filesystem;
using quillet::testing::ProgramPath;
using quillet::testing::ReadFileBytes;
using quillet::testing::WriteFileBytes;

// How long a screen, or a program's end, may take on a loaded machine.
inline constexpr auto kScreenWait = 10s;

// The manager's settings file of the board the tests lay out: Pat Sysop's
// Quill Board, its data in C:\VBBS\DATA.
inline constexpr char kBoardSettings[] =
    "Pat\r\nSysop\r\n\r\nQuill Board\r\nC:\\VBBS\\DATA\r\nC:\\VBBS\\DB\r\n"
    "C:\\VBBS\\TEXT\r\n1 Main St\r\nDayton\r\nOH\r\n45402\r\n";

// A record as its file stores it.
template <typename Record>
std::string Stored(const Record& record) {
  const Bytes b = record.Encode();
  return std::string(b.begin(), b.end());
}

// Each file of a working directory by name, with its bytes; the lock file
// left out.
inline std::map<std::string, std::string> WorkFiles(const fs::path& work) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(work))
    if (e.path().filename() != "quillet.lck")
      files[e.path().filename().string()] = ReadFileBytes(e.path());
  return files;
}

// `options` with the program's standard error written to `err` rather than
// the terminal, so its lines can be read exactly; the exit status stays the
// program's own.
inline PtySession::Options StderrTo(PtySession::Options options, const fs::path& err) {
  std::string command = "exec '" + options.program + "'";
  for (const std::string& arg : options.args) command += " '" + arg + "'";
  options.args = {"-c", command + " 2>'" + err.string() + "'"};
  options.program = "/bin/sh";
  return options;
}

// One step of a dialogue with a program: once `text` stands at `row`, `col`
// (from 1; a row of 0: anywhere on the screen), type `keys`.
struct Step {
  int row;
  int col;
  std::string text;
  std::string keys;
};

// Types each step's keys once its text is shown; fails at the first text
// that is not shown within `wait`, with the screen as it stands.
inline ::testing::AssertionResult Type(PtySession& session, const std::vector<Step>& steps,
                                       std::chrono::milliseconds wait = kScreenWait) {
  for (const Step& step : steps) {
    const bool shown = step.row == 0 ? session.WaitForTextAnywhere(step.text, wait)
                                     : session.WaitForText(step.row, step.col, step.text, wait);
    if (!shown) {
      auto failure = ::testing::AssertionFailure() << "no \"" << step.text << '"';
      if (step.row != 0) failure << " at row " << step.row << ", column " << step.col;
      return failure << "\n" << session.ScreenText();
    }
    session.SendText(step.keys);
  }
  return ::testing::AssertionSuccess();
}

// QLET's main menu waiting for a choice, and the choice typed there.
inline Step MainMenuChoice(std::string keys) { return {21, 32, "Select 1-5 [", std::move(keys)}; }

// True once QLET's main menu waits for a choice.
inline bool AtMainMenu(PtySession& qlet) {
  const Step menu = MainMenuChoice("");
  return qlet.WaitForText(menu.row, menu.col, menu.text, kScreenWait);
}

// The form-printing dialogue of cards with the default text on their backs,
// from the test-pattern count (none) to the choice of that text.
inline const std::vector<Step> kCardsWithDefaultBacks = {
    {16, 25, "Number of test-patterns:", "0\r"},
    {16, 20, "    Print text on reverse side? (Y/N):", "y"},
    {12, 16, "Use [D]efault", "d"},
};

// The question after a printing run, answered.
inline Step PurgeAnswer(std::string answer) {
  return {16, 22, "  Purge Printed records? (Y/N):", std::move(answer)};
}

// Types each answer once the prompt before it stands where the settings
// editors ask (row 5, column 5).
inline void AnswerPrompts(PtySession& session,
                          const std::vector<std::pair<std::string, std::string>>& prompts) {
  std::vector<Step> steps;
  for (const auto& [prompt, answer] : prompts) steps.push_back({5, 5, prompt, answer + "\r"});
  ASSERT_TRUE(Type(session, steps));
}

class E2eTest : public quillet::testing::InTempDir {
 protected:
  // One of our programs, run in `workDir` (the test's directory when empty).
  PtySession::Options ProgramIn(const std::string& name, const fs::path& workDir = {}) const {
    PtySession::Options options;
    options.program = ProgramPath(name);
    options.workDir = workDir.empty() ? dir_.path() : workDir;
    return options;
  }
  // The same with drive C: at `drive` (the test's directory when empty) and
  // the printer the file printer.out in the test's directory.
  PtySession::Options OnDriveC(const std::string& name, const fs::path& workDir,
                               const fs::path& drive = {}) const {
    PtySession::Options options = ProgramIn(name, workDir);
    options.env = {{"QUILLET_DRIVE_C", (drive.empty() ? dir_.path() : drive).string()},
                   {"QUILLET_PRINTER", PrinterFile().string()}};
    return options;
  }
  fs::path PrinterFile() const { return dir_.path() / "printer.out"; }
};

// A BBS on drive C: for the manager: C:\WORK the working directory and
// C:\VBBS\DATA the BBS's data, both made empty.
class E2eBoardTest : public E2eTest {
 protected:
  E2eBoardTest() {
    fs::create_directories(work_);
    fs::create_directories(data_);
  }
  PtySession::Options Qlet() const { return OnDriveC("qlet", work_); }
  // qlsample's first `users` callers as the BBS's user file; its exit status.
  int SampleUsers(int users) const {
    return quillet::testing::RunCaptured(ProgramPath("qlsample") + " '" + data_.string() + "' " +
                                         std::to_string(users))
        .status;
  }

  const fs::path work_ = dir_.path() / "work";
  const fs::path data_ = dir_.path() / "VBBS" / "DATA";
};

}  // namespace quillet::e2e
