// A full disk and an I/O error at every call the file layer makes, failed in
// this process through the system-call table: each call of each kind failed
// in turn with ENOSPC and with EIO, and after each what a user would see is
// checked: the DOS error reported, every file whole (its old bytes, or the
// new ones once the save got that far) and no scratch file left behind; the
// next run, without a fault, then completes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/record_file.h"
#include "common/files/syscalls.h"
#include "common/files/work_lock.h"
#include "common/text/bytes.h"
#include "tests/support/run_context.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // name -> bytes

// Which call fails, and how; counts every call of each kind while armed.
struct Injection {
  bool armed = false;
  std::string_view call;
  int at = 0;  // the k-th call of `call`, from 1
  int error = 0;
  bool fired = false;
  std::map<std::string_view, int> calls;

  bool Fails(std::string_view name) {
    // A save group's flushes come from several threads at once.
    static std::mutex counting;
    std::lock_guard<std::mutex> hold(counting);
    if (!armed) return false;
    const int n = ++calls[name];
    if (name != call || n != at) return false;
    fired = true;
    return true;
  }
};
Injection gInjection;

template <auto Entry, class = decltype(Entry)>
struct Faulty;
template <auto Entry, class R, class... A>
struct Faulty<Entry, R (*Syscalls::*)(A...)> {
  using Call = R (*)(A...);
  static inline Call original = nullptr;
  static inline std::string_view name;
  // A close fails having closed all the same, as the kernel's does.
  static inline bool closesAnyway = false;

  static R Fail(A... args) {
    if (!gInjection.Fails(name)) return original(args...);
    if (closesAnyway) original(args...);
    errno = gInjection.error;
    if constexpr (std::is_pointer_v<R>)
      return nullptr;
    else
      return R(-1);
  }
};

// Every entry of the table replaced by one that fails on gInjection's word.
class FaultTable {
 public:
  FaultTable() {
    Put<&Syscalls::open>("open");
    Put<&Syscalls::openat>("openat");
    Put<&Syscalls::pread>("pread");
    Put<&Syscalls::pwrite>("pwrite");
    Put<&Syscalls::fsync>("fsync");
    Put<&Syscalls::sync_file_range>("sync_file_range");
    Put<&Syscalls::rename>("rename");
    Put<&Syscalls::renameat>("renameat");
    Put<&Syscalls::unlink>("unlink");
    Put<&Syscalls::unlinkat>("unlinkat");
    Put<&Syscalls::ftruncate>("ftruncate");
    Put<&Syscalls::copy_file_range>("copy_file_range");
    Put<&Syscalls::fallocate>("fallocate");
    Put<&Syscalls::flock>("flock");
    Put<&Syscalls::fcntl>("fcntl");
    Put<&Syscalls::fstat>("fstat");
    Put<&Syscalls::stat>("stat");
    Put<&Syscalls::lstat>("lstat");
    Put<&Syscalls::readlinkat>("readlinkat");
    Put<&Syscalls::realpath>("realpath");
    Put<&Syscalls::getcwd>("getcwd");
    Put<&Syscalls::mkdir>("mkdir");
    Put<&Syscalls::mkdtemp>("mkdtemp");
    Put<&Syscalls::fstatat>("fstatat");
    Put<&Syscalls::close>("close", true);
    Put<&Syscalls::fchown>("fchown");
    Put<&Syscalls::fchmod>("fchmod");
    Put<&Syscalls::opendir>("opendir");
    Put<&Syscalls::fdopendir>("fdopendir");
    Put<&Syscalls::readdir>("readdir");
    Put<&Syscalls::closedir>("closedir", true);
  }

 private:
  template <auto Entry>
  void Put(std::string_view name, bool closesAnyway = false) {
    using F = Faulty<Entry>;
    auto replaced = std::make_shared<ReplacedSyscall<typename F::Call>>(Entry, &F::Fail);
    F::original = replaced->original();
    F::name = name;
    F::closesAnyway = closesAnyway;
    held_.push_back(replaced);
  }
  std::vector<std::shared_ptr<void>> held_;
};

struct Scenario {
  std::string name;
  Files before;
  std::vector<Files> ends;      // what a run that completes may leave
  std::vector<Files> onError;   // what a run that fails may leave
  bool underLock = true;        // the lock taken before the faults are armed
  std::function<void()> steps;  // run with the current directory as the working directory
};

// Every file of the working directory but the lock file, whose text names the run.
Files Snapshot() {
  Files files;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename() != kWorkLockFile)
      files[entry.path().filename().string()] = testing::ReadFileBytes(entry.path());
  return files;
}

void LayDown(const Files& files) {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : files) testing::WriteFileBytes(name, bytes);
}

std::string Describe(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += " " + name + "=\"" + bytes + "\"";
  return text.empty() ? " (none)" : text;
}

bool OneOf(const Files& files, const std::vector<Files>& allowed) {
  for (const Files& a : allowed)
    if (files == a) return true;
  return false;
}

// What the steps threw, as the user is told it: "61" for DosError 61, the
// message for the lock's own errors, "" when they completed.
std::string FilesAfter(const Scenario& scenario) {
  try {
    if (scenario.underLock) {
      ChangingLock lock(testing::ContextHere());
      gInjection.armed = true;
      scenario.steps();
    } else {
      gInjection.armed = true;
      scenario.steps();
    }
  } catch (const DosError& e) {
    gInjection.armed = false;
    return std::to_string(e.number());
  } catch (const WorkLockUnavailable& e) {
    gInjection.armed = false;
    return e.what();
  }
  gInjection.armed = false;
  return "";
}

struct SweepResult {
  int points = 0;
  std::vector<std::string> faults;
};

SweepResult Sweep(const Scenario& scenario) {
  SweepResult result;
  LayDown(scenario.before);
  gInjection = {};
  const std::string clean = FilesAfter(scenario);
  if (!clean.empty() || !OneOf(Snapshot(), scenario.ends)) {
    result.faults.push_back(scenario.name + ": the run without a fault failed (" + clean + ")" +
                            Describe(Snapshot()));
    return result;
  }
  const std::map<std::string_view, int> counts = gInjection.calls;
  for (const auto& [call, count] : counts) {
    for (int at = 1; at <= count; ++at) {
      for (int error : {ENOSPC, EIO}) {
        ++result.points;
        const std::string where = scenario.name + ", " + std::string(call) + " call " +
                                  std::to_string(at) + " failing with " + strerrorname_np(error);
        LayDown(scenario.before);
        gInjection = {};
        gInjection.call = call;
        gInjection.at = at;
        gInjection.error = error;
        const std::string outcome = FilesAfter(scenario);
        const Files after = Snapshot();
        if (!gInjection.fired) result.faults.push_back(where + ": the call was never made");
        if (WorkLockHeld()) result.faults.push_back(where + ": the lock is still held");
        if (outcome.empty()) {
          if (!OneOf(after, scenario.ends))
            result.faults.push_back(where + ": completed leaving" + Describe(after));
        } else {
          // The lock's own report names the reason; every file error is
          // the DOS error of the Linux one.
          const std::string expected =
              call == "flock" ? "cannot lock quillet.lck: " + std::string(std::strerror(error))
                              : std::to_string(error == ENOSPC ? kDiskFull : kDeviceIoError);
          if (outcome != expected)
            result.faults.push_back(where + ": reported " + outcome + ", not " + expected);
          if (!OneOf(after, scenario.onError))
            result.faults.push_back(where + ": failed leaving" + Describe(after));
        }
        // The next run, with no fault, goes on from what this one left.
        gInjection = {};
        const std::string again = FilesAfter(scenario);
        if (!again.empty() || !OneOf(Snapshot(), scenario.ends))
          result.faults.push_back(where + ": the next run failed (" + again + ")" +
                                  Describe(Snapshot()));
      }
    }
  }
  return result;
}

ByteView AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A scratch file that a run long gone left behind (no process has this pid).
const std::string kDeadRunsScratch = ".quillet-scratch.2147483600.1.OLD.DAT";

std::vector<Scenario> Scenarios() {
  const std::string rec1 = "AAAA", rec2 = "BBBB", rec3 = "CCCC", new2 = "bbbb", new4 = "DDDD";
  return {
      {"a save group of two files",
       {{"A.DAT", "old A"}, {"B.DAT", "old B"}},
       {{{"A.DAT", "new A, longer"}, {"B.DAT", "new B"}}},
       // A file added before the one that failed is saved all the same; a
       // directory flush fails after both renames, and is reported.
       {{{"A.DAT", "old A"}, {"B.DAT", "old B"}},
        {{"A.DAT", "new A, longer"}, {"B.DAT", "old B"}},
        {{"A.DAT", "new A, longer"}, {"B.DAT", "new B"}}},
       true,
       [] {
         ChangingLock lock(testing::ContextHere());
         SaveGroup group(lock);
         group.Replace(DosName("A.DAT"), "new A, longer");
         group.Replace(DosName("b.dat"), "new B");
         group.Commit();
       }},
      {"a whole-file save over a file",
       {{"C.DAT", "old C"}},
       {{{"C.DAT", "new C"}}},
       {{{"C.DAT", "old C"}}, {{"C.DAT", "new C"}}},
       true,
       [] {
         ReplaceFileAtomically(ChangingLock(testing::ContextHere()), DosName("C.DAT"), "new C");
       }},
      {"a whole-file save of a new file",
       {},
       {{{"N.DAT", "new N"}}},
       {{}, {{"N.DAT", "new N"}}},
       true,
       [] {
         ReplaceFileAtomically(ChangingLock(testing::ContextHere()), DosName("N.DAT"), "new N");
       }},
      {"a record file's writes",
       {{"R.DAT", rec1 + rec2 + rec3}},
       {{{"R.DAT", rec1 + new2 + rec3 + new4}}},
       // Every record whole: written in place, a record is old or new.
       {{{"R.DAT", rec1 + rec2 + rec3}},
        {{"R.DAT", rec1 + new2 + rec3}},
        {{"R.DAT", rec1 + new2 + rec3 + new4}}},
       true,
       [=] {
         ChangingLock lock(testing::ContextHere());
         RecordFile file(testing::ContextHere(), DosName("R.DAT"), 4);
         file.Write(lock, 2, AsBytes(new2));
         file.Write(lock, 4, AsBytes(new4));
         file.Sync();
       }},
      {"a take of the lock",
       {{kDeadRunsScratch, "half a file"}},
       // The dead run's scratch file goes with the take, or with a later one.
       {{}, {{kDeadRunsScratch, "half a file"}}},
       {{}, {{kDeadRunsScratch, "half a file"}}},
       false,
       [] { ChangingLock lock(testing::ContextHere()); }},
  };
}

class FileLayerFaults : public testing::InTempDir {};

TEST_F(FileLayerFaults, EveryCallFailedWithAFullDiskAndAnIoErrorIsReportedWithEveryFileWhole) {
  FaultTable table;
  for (const Scenario& scenario : Scenarios()) {
    const auto start = std::chrono::steady_clock::now();
    SweepResult result = Sweep(scenario);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::cout << "          " << scenario.name << ": " << result.points << " points in "
              << static_cast<int>(took.count()) << " ms\n";
    EXPECT_GT(result.points, 0) << scenario.name << ": no call was failed";
    for (const std::string& fault : result.faults) ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace quillet
