// Packs five batch files of 32767 records each (a third marked "D") and
// times it against a plain durable copy of the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "tests/support/run_context.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 32767;
constexpr const quillet::DosName* kFiles[] = {&quillet::kPrintQueue, &quillet::kPhoneBook,
                                              &quillet::kBulletinListA, &quillet::kBulletinListB,
                                              &quillet::kNewUserFile};

// Every third record is marked "D", which makes 10922 of them and leaves 21845 marked "P".
std::string BatchBytes() {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kRecords) * quillet::BatchRecord::kSize);
  for (int n = 1; n <= kRecords; ++n) {
    quillet::BatchRecord r;
    r.Name.Assign("User " + std::to_string(n));
    r.Handle.Assign("Handle" + std::to_string(n));
    r.Mark.Assign(n % 3 == 0 ? "D" : "P");
    quillet::Bytes b = r.Encode();
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same bytes copied through a 256 KiB buffer, flushed and renamed into place.
void PlainCopy(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  // The scratch file sits beside its target, so the rename stays within one file system and
  // replaces the name in one step.
  fs::path scratch = to;
  scratch += ".tmp";
  int out = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buf(256 * 1024);
  // A write that takes fewer bytes than were read ends the program, so a partial copy is never
  // timed.
  for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
    if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) std::abort();
  ::fsync(out);
  ::close(out);
  ::close(in);
  // The rename waits until fsync and close are done, so the final name is not given to data still
  // unflushed.
  fs::rename(scratch, to);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("quillet-bench-pack-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  const std::string bytes = BatchBytes();

  for (const quillet::DosName* f : kFiles) WriteFile(f->text(), bytes);
  auto start = Clock::now();
  for (const quillet::DosName* f : kFiles) {
    // The lock is taken and released once per file, so the measured time includes five rounds of
    // locking.
    const quillet::ChangingLock lock(quillet::testing::ContextHere());
    quillet::PackOneBatchFile(lock, *f);
  }
  const double pack = Seconds(Clock::now() - start);
  // The size must be read before the next loop writes the full files again. One file can speak for
  // all five because they started with the same bytes.
  const auto packedSize = fs::file_size(kFiles[0]->text());

  // Packing changed the files, so the full contents are put back before the clock restarts;
  // otherwise the copy would move a different number of bytes.
  for (const quillet::DosName* f : kFiles) WriteFile(f->text(), bytes);
  start = Clock::now();
  for (const quillet::DosName* f : kFiles) PlainCopy(f->text(), f->str() + ".copy");
  const double copy = Seconds(Clock::now() - start);

  std::printf("pack of 5 x %d records (%zu bytes each, %ju kept): %.3f s\n", kRecords, bytes.size(),
              static_cast<std::uintmax_t>(packedSize), pack);
  std::printf("plain copy of the same bytes:                       %.3f s\n", copy);
  std::printf("ratio pack / copy: %.2f\n", copy > 0 ? pack / copy : 0.0);
  // The process steps out of the directory before deleting it, so it is not left with a working
  // directory that no longer exists.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
