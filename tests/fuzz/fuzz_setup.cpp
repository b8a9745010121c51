// QLETINIT as a whole, from its start, on the scripted console over a small
// working directory: the fuzzer chooses the bytes of one of its files and the
// keys. Every run ends (by Esc, a file error that ends the program, or
// waiting for a key once the keys are used up) within its step budget, with
// no crash or sanitizer report, no cell on the screen that the text mode
// cannot show, no scratch file left and every batch file that was whole
// records still whole records.
#include <cstdint>
#include <string>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/work_lock.h"
#include "common/formats/settings.h"
#include "setup/setup_menu.h"
#include "tests/fuzz/whole_program.h"
#include "tests/support/run_context.h"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

struct DataFile {
  const char* name;
  std::string bytes;
};

const std::vector<DataFile>& Fixture() {
  static const std::vector<DataFile> files = [] {
    ManagerSettings manager;
    manager.SysopFirstName = "Pat";
    manager.SysopLastName = "Sysop";
    manager.BbsName = "Quill Board";
    manager.DataDirectory = "C:\\DATA";
    BulletinSettings night;
    night.BulletinPath = "C:\\BULLS";
    night.PackFiles = "YES";
    night.NewUserBulletinOn = "YES";
    night.NewUserHeader = "New Users";
    night.LeechExcludeLevel = 100;
    night.TrimNewUserFile = "N";
    return std::vector<DataFile>{
        {"QLSET.CFG", EncodeManagerSettings(manager)},
        {"NIGHT.CFG", EncodeBulletinSettings(night)},
        {"control.dat", std::string("\x05\x00\x02\x00RESERVED....", 16)},
        {"qlprint.dat", std::string(207, 'P')},
        {"newuser.dat", ""},
    };
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = fuzz::ScratchDirectory();
  const std::vector<DataFile>& fixture = Fixture();
  fuzz::FuzzInput in = fuzz::SplitInput(data, size, fixture.size());
  // A typed file name stays in the scratch directory.
  for (char& c : in.keys)
    if (c == '/' || c == '\\' || c == ':') c = '_';

  fuzz::EmptyDirectory(root);
  std::vector<std::string> wholeBefore = {"QLPHONE.DAT", "QLBULL-A.DAT", "QLBULL-B.DAT"};
  for (std::size_t i = 0; i < fixture.size(); ++i) {
    const std::string& bytes = i == in.file ? in.contents : fixture[i].bytes;
    fuzz::WriteFile(root / fixture[i].name, bytes);
    if (fuzz::IsBatchName(fixture[i].name) && bytes.size() % 207 == 0)
      wholeBefore.push_back(fuzz::UpperName(fixture[i].name));
  }

  fuzz::BudgetConsole console;
  fuzz::QueueKeys(console, in.keys);
  try {
    EnsureWorkingFiles(ChangingLock(testing::ContextHere()));
    Setup setup(console, testing::ContextHere());
    SetupMenu(setup);
  } catch (const DosError&) {
    // a file error ends QLETINIT with the platform's message
  } catch (const OutOfKeys&) {
    // waiting for a key after the last one
  }
  fuzz::CheckDirectory(root, wholeBefore, in.keys);
  return 0;
}
