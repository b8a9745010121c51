// The pack on an arbitrary batch file (any length, any marks, a stale
// scratch file beside it): the result is exactly the whole records whose
// mark, trimmed and upper-cased, is not "D", in their order, and no scratch
// file stays behind.
#include <cstdint>
#include <string>

#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/run_context.h"

using namespace quillet;

namespace {
bool Dropped(std::string_view record) {
  char m = record[201];
  return m == 'D' || m == 'd';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& dir = fuzz::ScratchDirectory();
  for (const auto& e : std::filesystem::directory_iterator(dir))
    std::filesystem::remove_all(e.path());
  if (size == 0) return 0;
  // The first byte picks the record marks' alphabet and a stale scratch file.
  std::uint8_t control = data[0];
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::size_t at = 201; at < file.size(); at += BatchRecord::kSize) {
    if (control & 1) file[at] = "PDd p"[static_cast<unsigned char>(file[at]) % 5];
  }
  fuzz::WriteFile(dir / kPrintQueue.text(), file);
  // A stray file at the old fixed scratch name is not this run's: left alone.
  const std::string stray = file.substr(0, file.size() / 2);
  if (control & 2) fuzz::WriteFile(dir / "tempfile.tmp", stray);

  std::string expected;
  for (std::size_t at = 0; at + BatchRecord::kSize <= file.size(); at += BatchRecord::kSize) {
    std::string_view record(file.data() + at, BatchRecord::kSize);
    if (!Dropped(record)) expected.append(record);
  }
  {
    ChangingLock lock(testing::ContextHere());
    PackOneBatchFile(lock, kPrintQueueLower);
  }
  std::string after = fuzz::ReadFile(dir / kPrintQueue.text());
  // A file with nothing to drop and no partial record may be left untouched.
  bool unchanged = expected.size() == file.size() && after == file;
  FUZZ_CHECK(after == expected || unchanged);
  if (control & 2) FUZZ_CHECK(fuzz::ReadFile(dir / "tempfile.tmp") == stray);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "tempfile.tmp" && name != "quillet.lck") ++files;
  }
  FUZZ_CHECK(files == 1);
  return 0;
}
