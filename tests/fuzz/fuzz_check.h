// What the fuzz targets share: a failed property aborts (the fuzzer and the
// corpus replay both report an abort as a finding), and a scratch working
// directory for the targets that work on files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace quillet::fuzz {

inline std::filesystem::path& ScratchPath() {
  static std::filesystem::path path;
  return path;
}

// Made once per process, made the current directory, removed at exit.
inline const std::filesystem::path& ScratchDirectory() {
  if (ScratchPath().empty()) {
    std::string templ = (std::filesystem::temp_directory_path() / "quillet-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    ScratchPath() = templ;
    std::filesystem::current_path(templ);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::current_path("/", ec);
      std::filesystem::remove_all(ScratchPath(), ec);
    });
  }
  return ScratchPath();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace quillet::fuzz
