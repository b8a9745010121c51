// Defines a batch of all 32767 users of a sample (every one has flag "A")
// into an empty phone book through the Define Batch screen, and times it
// against writing the same number of batch records in one buffered pass.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/console/clock.h"
#include "common/console/printer.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "common/formats/user_copy.h"
#include "manager/manager.h"
#include "manager/screens.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/recording_printer.h"
#include "tests/support/run_context.h"
#include "tests/support/sample_user.h"
#include "tests/support/scripted_console.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kUsers = 32767;
// The runs are repeated and only the fastest of each kind is reported, so a run slowed by other
// work on the machine does not spoil the ratio.
constexpr int kRuns = 5;

std::vector<quillet::BbsUserRecord> SampleUsers() {
  std::vector<quillet::BbsUserRecord> users;
  users.reserve(kUsers);
  for (int n = 1; n <= kUsers; ++n) {
    quillet::BbsUserRecord user = quillet::testing::SampleUser("User Number " + std::to_string(n),
                                                               "Handle " + std::to_string(n));
    user.Address.Assign(std::to_string(n) + " Main Street");
    // The flag "A" comes first for even n and second for odd n, so every user matches, but not
    // always on the first character.
    user.Flags.Assign(n % 2 == 0 ? "AB" : "XA");
    // Security cycles through 10 to 99: n = 89 gives 99 and n = 90 starts again at 10.
    user.Security = static_cast<std::int16_t>(10 + n % 90);
    users.push_back(user);
  }
  return users;
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the function returns.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double DefineOnce() {
  // The phone book of the previous run goes first, so each run times the same work. On the first
  // run there is nothing to remove, and fs::remove just returns false.
  fs::remove(quillet::kPhoneBookLower.text());
  quillet::ScriptedConsole console;
  quillet::RecordingPrinter printer;
  quillet::FixedClock date("01-01-1995");
  quillet::Manager manager(console, printer, date, quillet::testing::ContextHere());
  // The keys are queued and the manager is built before the clock starts, so neither is part of
  // the measured time.
  console.Type("FAL");  // by flag, flag A, into the phone book
  const auto start = Clock::now();
  quillet::BatchDefinition(manager);
  return Seconds(Clock::now() - start);
}

// The records made and encoded, then written with one buffered stream.
double PlainWriteOnce(const std::vector<quillet::BbsUserRecord>& users) {
  const auto start = Clock::now();
  std::string bytes;
  bytes.reserve(users.size() * quillet::BatchRecord::kSize);
  for (std::size_t k = 0; k < users.size(); ++k) {
    // k counts from 0 but the number passed with each user counts from 1, so the last record gets
    // 32767.
    quillet::Bytes b =
        quillet::MakeBatchRecord(users[k], static_cast<std::int32_t>(k + 1)).Encode();
    bytes.append(b.begin(), b.end());
  }
  WriteBytes("plain.dat", bytes);
  return Seconds(Clock::now() - start);
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("quillet-bench-define-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The file names used from here on are relative, so this must come before the first write.
  fs::current_path(dir);

  const auto users = SampleUsers();
  std::string userBytes;
  for (const auto& user : users) {
    quillet::Bytes b = user.Encode();
    userBytes.append(b.begin(), b.end());
  }
  WriteBytes(quillet::kUserCopyFile.str(), userBytes);

  std::vector<double> define, plain;
  for (int run = 0; run < kRuns; ++run) {
    // The two kinds of run take turns, so a slow change in machine load falls on both.
    define.push_back(DefineOnce());
    plain.push_back(PlainWriteOnce(users));
  }
  // The phone book counted here is the one the last DefineOnce left.
  const auto records =
      quillet::BatchRecordCount(quillet::testing::ContextHere(), quillet::kPhoneBookLower);
  const double best = *std::min_element(define.begin(), define.end());
  const double bestPlain = *std::min_element(plain.begin(), plain.end());

  std::printf("define by flag, %d users into an empty phone book (%lld records): %.3f s\n", kUsers,
              static_cast<long long>(records), best);
  std::printf("the same records in one buffered pass: %.3f s\n", bestPlain);
  std::printf("ratio: %.2fx (goal: within 3x)\n", best / bestPlain);

  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  // The exit status depends on the record count alone; a ratio above the goal is printed but still
  // ends with 0.
  return records == kUsers ? 0 : 1;
}
