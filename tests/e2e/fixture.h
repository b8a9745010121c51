// What every end-to-end test file shares: the names it uses, how long a
// screen may take, and our programs set up to run in a scratch directory.
#pragma once

#include <gtest/gtest.h>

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

// True once QLET's main menu waits for a choice.
inline bool AtMainMenu(PtySession& qlet) {
  return qlet.WaitForText(21, 32, "Select 1-5 [", kScreenWait);
}

// Types each answer once the prompt before it stands where the settings
// editors ask (row 5, column 5).
inline void AnswerPrompts(PtySession& session,
                          const std::vector<std::pair<std::string, std::string>>& prompts) {
  for (const auto& [prompt, answer] : prompts) {
    ASSERT_TRUE(session.WaitForText(5, 5, prompt, kScreenWait))
        << "no prompt \"" << prompt << "\"\n"
        << session.ScreenText();
    session.SendText(answer);
    session.SendKey(PtyKey::kEnter);
  }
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
