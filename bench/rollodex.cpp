// The Vaded-Ede's longest scan: a search that matches none of 32767 users
// reads the whole user-file copy before "End of File Reached...".
#include "manager/rollodex.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/console/clock.h"
#include "common/console/printer.h"
#include "common/formats/records.h"
#include "common/formats/user_copy.h"
#include "manager/manager.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/recording_printer.h"
#include "tests/support/run_context.h"
#include "tests/support/sample_user.h"
#include "tests/support/scripted_console.h"

namespace {

// The largest value a signed 16-bit integer can hold.
constexpr int kUsers = 32767;
constexpr int kRuns = 5;

// Writes the records back to back under the name in kUserCopyFile; main changes into its temporary
// directory before the call. No name or handle made here equals the text the runs search for.
void WriteSampleCopy() {
  std::ofstream out(quillet::kUserCopyFile.str(), std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= kUsers; ++n) {
    quillet::Bytes bytes = quillet::testing::SampleUser("Sample User Number " + std::to_string(n),
                                                        "handle" + std::to_string(n))
                               .Encode();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
  // mkdtemp replaces the six X's in dir's own buffer, so from here on dir names the new directory,
  // up to its removal.
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  std::filesystem::current_path(dir);
  WriteSampleCopy();

  // In milliseconds, and far above a real run, so the first run's time replaces it.
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    // The objects are made anew for each run and before the timer starts, so their construction is
    // not measured.
    quillet::ScriptedConsole console;
    quillet::RecordingPrinter printer;
    quillet::FixedClock clock("01-01-1994");
    quillet::Manager manager(console, printer, clock, quillet::testing::ContextHere());
    console.Type("nobody at all\r");
    const auto start = std::chrono::steady_clock::now();
    quillet::RolloDex(manager);  // the pause passes in virtual time
    const auto stop = std::chrono::steady_clock::now();
    // The end message's two-second pause shows the scan reached the end.
    if (console.Elapsed() != std::chrono::seconds(2)) return 2;
    // The shortest run is kept, being the one least disturbed by other load on the machine.
    best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::printf("rollodex: %d users, no match, to \"End of File Reached...\": %.1f ms (best of %d)\n",
              kUsers, best, kRuns);
  // The process leaves the directory first, so its working directory is not the one being deleted.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
