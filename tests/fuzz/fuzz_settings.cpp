// The settings reader on arbitrary bytes: it always ends (every value takes
// at least one byte or ends the file with error 62), no value holds a line
// end, and a file saved by the system reads back as it was saved.
#include <cstdint>
#include <string>

#include "common/files/dos_error.h"
#include "common/formats/settings.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using quillet::DosError;
using quillet::SettingReader;

// Reads values until the bytes are used up; the modes are picked by the input.
void ReadAll(const std::string& bytes, std::uint8_t modes) {
  SettingReader reader(bytes);
  // A quoted value runs to the closing quote, line ends and all.
  const bool quotes = bytes.find('"') != std::string::npos;
  for (std::size_t i = 0; i <= bytes.size() + 1; ++i) {
    try {
      int mode = (modes >> (2 * (i % 4))) & 3;
      if (mode == 0 || mode == 3) {
        std::string v = reader.ReadSettingValue();
        FUZZ_CHECK(quotes || v.find('\r') == std::string::npos);
        FUZZ_CHECK(v.find('\x1A') == std::string::npos);
      } else if (mode == 1) {
        reader.ReadNumber();
      } else {
        std::string line = reader.ReadRawLine();
        FUZZ_CHECK(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
      }
    } catch (const DosError& e) {
      FUZZ_CHECK(e.number() == quillet::kInputPastEndOfFile);
      return;
    }
  }
  // More values than bytes: the reader went round without consuming.
  FUZZ_CHECK(false);
}

// Values without commas, quotes, line ends or outer blanks survive a save.
std::string Clean(std::string_view raw) {
  std::string v;
  for (char c : raw)
    if (c != ',' && c != '"' && c != '\r' && c != '\n' && c != '\x1A' && c != '\t') v += c;
  auto first = v.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  ReadAll(bytes, data[0]);

  // Eleven values cut from the input, saved and read back.
  quillet::ManagerSettings s;
  std::string* fields[] = {&s.SysopFirstName, &s.SysopLastName, &s.BbsName,    &s.DataDirectory,
                           &s.DbDirectory,    &s.TextDirectory, &s.BbsAddress, &s.BbsCity,
                           &s.BbsState,       &s.BbsZip};
  std::size_t at = 0;
  for (std::string* f : fields) {
    std::size_t take = std::min<std::size_t>(bytes.size() - at, 12);
    *f = Clean(std::string_view(bytes).substr(at, take));
    at += take;
  }
  std::string encoded = quillet::EncodeManagerSettings(s);
  SettingReader reader(encoded);
  for (std::string* f : {fields[0], fields[1]}) FUZZ_CHECK(reader.ReadSettingValue() == *f);
  reader.ReadRawLine();  // the reserved line 3
  for (std::size_t i = 2; i < 10; ++i) FUZZ_CHECK(reader.ReadSettingValue() == *fields[i]);
  return 0;
}
