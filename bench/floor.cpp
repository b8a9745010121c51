// bench_floor: the durable work of a night and nothing more, the floor the
// nights are measured against. No lock, no settings, no screen line: the
// user file copied over the previous copy where it stands, the copy read once
// summing two counts of each record, newuser.dat saved with its records and
// the new ones, then the night's two groups of saves at the sizes the night
// gives them (each written, flushed and renamed, each directory flushed once).
//
//   bench_floor USERFILE COPY NEWUSERFILE NEWCOUNT -- NAME:SIZE... -- NAME:SIZE...
//
// Paths are relative to the working directory; the new records of newuser.dat
// are the last NEWCOUNT records of the copy, cut to a batch record each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kUserSize = 1048, kBatchSize = 207, kRun = 64;
constexpr std::size_t kUploadsAt = 822, kDownloadsAt = 830;

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Fail("write", path);
    done += static_cast<std::size_t>(n);
  }
}

std::string ScratchOf(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  return dir + "/floor." +
         path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

struct Save {
  std::string path, scratch;
  int fd;
};

Save Written(const std::string& path, const std::string& bytes) {
  Save s{path, ScratchOf(path), -1};
  s.fd = ::open(s.scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (s.fd < 0) Fail("open", s.scratch);
  WriteAll(s.fd, bytes.data(), bytes.size(), s.scratch);
  return s;
}

// One group: every file flushed, renamed in order, each directory flushed once.
void Commit(std::vector<Save>& saves) {
  std::vector<std::string> dirs;
  for (Save& s : saves) {
    if (::fsync(s.fd) != 0) Fail("fsync", s.scratch);
    ::close(s.fd);
  }
  for (Save& s : saves) {
    if (::rename(s.scratch.c_str(), s.path.c_str()) != 0) Fail("rename", s.path);
    const std::string dir = DirectoryOf(s.path);
    bool seen = false;
    for (const std::string& d : dirs) seen = seen || d == dir;
    if (!seen) dirs.push_back(dir);
  }
  for (const std::string& d : dirs) {
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) Fail("fsync", d);
    ::close(fd);
  }
  saves.clear();
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr,
                 "usage: bench_floor USERFILE COPY NEWUSERFILE NEWCOUNT -- NAME:SIZE... -- "
                 "NAME:SIZE...\n");
    return 64;
  }
  const std::string users = argv[1], copy = argv[2], newUsers = argv[3];
  const std::size_t fresh = std::strtoul(argv[4], nullptr, 10);

  // The copy, over the previous one's own blocks.
  int in = ::open(users.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("open", users);
  int out = ::open(copy.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) Fail("open", copy);
  struct stat st {};
  ::fstat(in, &st);
  for (off64_t done = 0; done < st.st_size;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr,
                                  static_cast<std::size_t>(st.st_size - done), 0);
    if (n <= 0) Fail("copy_file_range", copy);
    done += n;
  }
  if (::ftruncate(out, st.st_size) != 0) Fail("ftruncate", copy);
  ::close(in);

  // The copy read once, 64 records at a time; the new users' records kept.
  std::vector<char> run(kRun * kUserSize);
  std::int64_t sum = 0;
  const std::size_t count = static_cast<std::size_t>(st.st_size) / kUserSize;
  std::string appended;
  appended.reserve(fresh * kBatchSize);
  for (std::size_t at = 0; at < count; at += kRun) {
    const std::size_t records = std::min(kRun, count - at);
    const ssize_t n =
        ::pread(out, run.data(), records * kUserSize, static_cast<off_t>(at * kUserSize));
    if (n != static_cast<ssize_t>(records * kUserSize)) Fail("read", copy);
    for (std::size_t r = 0; r < records; ++r) {
      std::int32_t up, down;
      std::memcpy(&up, run.data() + r * kUserSize + kUploadsAt, sizeof up);
      std::memcpy(&down, run.data() + r * kUserSize + kDownloadsAt, sizeof down);
      sum += up + down;
      if (at + r >= count - std::min(fresh, count))
        appended.append(run.data() + r * kUserSize, kBatchSize);
    }
  }
  ::close(out);

  // newuser.dat with its records and the new ones, durable before the rest.
  std::vector<Save> saves;
  if (fresh > 0) {
    saves.push_back(Written(newUsers, ReadWhole(newUsers) + appended));
    Commit(saves);
  }

  // The two groups, at the sizes given.
  int i = 6;
  for (int group = 0; group < 2; ++group) {
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
      const std::string arg = argv[i];
      const auto colon = arg.rfind(':');
      const std::string name = arg.substr(0, colon);
      const std::size_t size = std::strtoul(arg.c_str() + colon + 1, nullptr, 10);
      saves.push_back(Written(name, std::string(size, static_cast<char>(sum & 0x7f))));
    }
    ++i;
    Commit(saves);
  }
  return 0;
}
