// QLET's manager as a whole, from its start-up, on the scripted console over
// a small working directory and BBS: the fuzzer chooses the bytes of one data
// file and the keys. Every run ends (by the quit key, a path of the error
// handler, or waiting for a key once the keys are used up) within its step
// budget, with no crash or sanitizer report, no cell on the screen that the
// text mode cannot show, no scratch file left and every batch file that was
// whole records still whole records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/formats/records.h"
#include "common/formats/settings.h"
#include "manager/manager.h"
#include "manager/start_menus.h"
#include "tests/fuzz/whole_program.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/recording_printer.h"
#include "tests/support/run_context.h"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

struct DataFile {
  const char* path;  // from the scratch root
  std::string bytes;
};

std::string Bytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

BbsUserRecord User(int n, const char* handle, const char* name, const char* flags, int security) {
  BbsUserRecord u;
  u.Handle.Assign(handle);
  u.Name.Assign(name);
  u.Address.Assign(std::to_string(n) + " Oak Lane");
  u.City.Assign("Millbrook");
  u.State.Assign("NY");
  u.Zip.Assign("12545");
  u.HomePhone.Assign("914-555-100" + std::to_string(n));
  u.DataPhone.Assign("914-555-200" + std::to_string(n));
  u.Birthday = {static_cast<std::int16_t>(n), 12, 70};
  u.Flags.Assign(flags);
  u.Security = static_cast<std::int16_t>(security);
  u.Uploads = n * 3;
  u.Downloads = n * 5;
  return u;
}

// The fixture, laid afresh for every run; the fuzzer replaces one file.
const std::vector<DataFile>& Fixture() {
  static const std::vector<DataFile> files = [] {
    const BbsUserRecord users[] = {
        User(1, "SYSOP", "Pat Sysop", "ABCDEFGH", 255), User(2, "Ann_2", "Ann Adams", "A", 20),
        User(3, "Bob_3", "Bob Baker", "BX", 100), User(4, "Cy_4", "Cy Clark", "C", 20),
        User(5, "Dee_5", "Dee Doyle", "AB", 50)};
    std::string userFile;
    for (const auto& u : users) userFile += Bytes(u.Encode());
    auto batch = [&](std::initializer_list<int> numbers, char mark) {
      std::string out;
      for (int n : numbers) {
        BatchRecord r = MakeBatchRecord(users[n - 1], n);
        r.Mark.Assign(std::string(1, mark));
        out += Bytes(r.Encode());
      }
      return out;
    };
    ManagerSettings settings;
    settings.SysopFirstName = "Pat";
    settings.SysopLastName = "Sysop";
    settings.BbsName = "Quill Board";
    settings.DataDirectory = "C:\\DATA";
    settings.BbsAddress = "1 Main St";
    settings.BbsCity = "Springfield";
    settings.BbsState = "IL";
    settings.BbsZip = "62701";
    ControlRecord control;
    control.CheckedUserCount = 3;
    control.NewUserCount = 2;
    return std::vector<DataFile>{
        {"work/QLSET.CFG", EncodeManagerSettings(settings)},
        {"work/control.dat", Bytes(control.Encode())},
        {"bbs/DATA/USERFILE.DAT", userFile},
        {"work/QLPRINT.DAT", batch({2, 3, 4}, 'P')},
        {"work/QLPHONE.DAT", batch({2, 5}, 'P')},
        {"work/NEWUSER.DAT", batch({4, 5}, 'P') + batch({3}, 'D')},
        {"work/QLBULL-A.DAT", batch({3}, 'P')},
        {"work/QLBULL-B.DAT", ""},
        {"work/QLTEXT.DAT", "Dear caller,\r\nWelcome to the board.\r\n"},
        {"work/QLCARD.DAT", "Greetings!\r\n"},
    };
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = fuzz::ScratchDirectory();
  static const bool once = [&] {
    fs::create_directories(root / "work");
    fs::create_directories(root / "bbs" / "DATA");
    ::setenv("QUILLET_DRIVE_C", (root / "bbs").c_str(), 1);
    fs::current_path(root / "work");
    return true;
  }();
  (void)once;
  const std::vector<DataFile>& fixture = Fixture();
  fuzz::FuzzInput in = fuzz::SplitInput(data, size, fixture.size());
  // A typed file name stays in the scratch directory.
  for (char& c : in.keys)
    if (c == '/' || c == '\\' || c == ':') c = '_';

  fuzz::EmptyDirectory(root / "work");
  fuzz::EmptyDirectory(root / "bbs" / "DATA");
  std::vector<std::string> wholeBefore;
  for (std::size_t i = 0; i < fixture.size(); ++i) {
    const std::string& bytes = i == in.file ? in.contents : fixture[i].bytes;
    fuzz::WriteFile(root / fixture[i].path, bytes);
    const std::string name = fs::path(fixture[i].path).filename().string();
    if (fuzz::IsBatchName(name) && bytes.size() % 207 == 0)
      wholeBefore.push_back(fuzz::UpperName(name));
  }

  fuzz::BudgetConsole console;
  fuzz::QueueKeys(console, in.keys);
  RecordingPrinter printer;
  FixedClock clock("03-15-1994");
  Manager manager(console, printer, clock, testing::ContextHere());
  try {
    StartManager(manager);
  } catch (const ManagerExit&) {
    // the quit key or a path of the error handler that ends the program
  } catch (const OutOfKeys&) {
    // waiting for a key after the last one
  }
  fuzz::CheckDirectory(root / "work", wholeBefore, in.keys);
  return 0;
}
