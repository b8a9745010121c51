// Preloaded (LD_PRELOAD) into a program under test: appends a line
// "PROGRAM NAME" to the file $QUILLET_TEST_GETENV_LOG for each environment
// variable the program's own code asks for, set or not, and "PROGRAM
// (locale)" when it loads the locale its environment names (setlocale with
// ""), which reads LC_ALL, LC_CTYPE and LANG inside the C library. Calls from
// the libraries the program uses are not its own and are left out.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

using GetenvFunction = char* (*)(const char*);
using SetlocaleFunction = char* (*)(int, const char*);

GetenvFunction RealGetenv() {
  static const auto real = reinterpret_cast<GetenvFunction>(::dlsym(RTLD_NEXT, "getenv"));
  return real;
}

// The first object the loader lists is the program itself.
int FindProgram(dl_phdr_info* info, std::size_t, void* found) {
  const auto at = reinterpret_cast<std::uintptr_t>(found);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && at >= start && at < start + segment.p_memsz) return 2;
  }
  return 1;  // stop after the first object
}

bool FromProgram(void* caller) { return ::dl_iterate_phdr(FindProgram, caller) == 2; }

void Log(const char* what) {
  const int saved = errno;
  if (const char* path = RealGetenv()("QUILLET_TEST_GETENV_LOG"); path != nullptr) {
    const std::string line = std::string(program_invocation_short_name) + " " + what + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // One write: lines of processes side by side never mix.
      if (::write(fd, line.data(), line.size()) < 0) {
      }
      ::close(fd);
    }
  }
  errno = saved;
}

}  // namespace

extern "C" char* getenv(const char* name) noexcept {
  if (FromProgram(__builtin_return_address(0))) Log(name);
  return RealGetenv()(name);
}

extern "C" char* setlocale(int category, const char* locale) noexcept {
  static const auto real = reinterpret_cast<SetlocaleFunction>(::dlsym(RTLD_NEXT, "setlocale"));
  if (locale != nullptr && *locale == '\0' && FromProgram(__builtin_return_address(0)))
    Log("(locale)");
  return real(category, locale);
}
