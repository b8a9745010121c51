// A DOS file name as the system writes it, kept apart from the Linux paths of
// this system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// A DOS name: "C:\DATA\USERFILE.DAT", "QLPRINT.DAT". Only ResolveDosPath
// (dos_path.h) turns one into a Linux path, and nothing turns a Linux path or
// a bare string into one: a program states that it holds a DOS name by
// constructing it, where the name is spelt or read (settings, a command line).
class DosName {
 public:
  // A name spelt in the program, kept as the literal itself, so a name can be
  // a constant: inline constexpr DosName kPrintQueue{"QLPRINT.DAT"}.
  template <std::size_t N>
  consteval explicit DosName(const char (&literal)[N]) : literal_(literal, N - 1) {}
  // A name read or made at run time; its text is copied.
  explicit DosName(std::string_view text) : owned_(text.begin(), text.end()) {}

  // The name as spelt, for messages, errors and settings.
  constexpr std::string_view text() const {
    return owned_.empty() ? literal_ : std::string_view(owned_.data(), owned_.size());
  }
  std::string str() const { return std::string(text()); }

  friend bool operator==(const DosName& a, const DosName& b) { return a.text() == b.text(); }

 private:
  std::vector<char> owned_;
  std::string_view literal_;
};

// The file `fileName` in the DOS directory `directory`, as the programs write
// it: the two joined by "\" ("C:\DATA" and "statvbbs.dat" give
// "C:\DATA\statvbbs.dat"; an empty directory gives "\statvbbs.dat", the root).
inline DosName DosFileIn(const DosName& directory, std::string_view fileName) {
  std::string text(directory.text());
  text += '\\';
  text += fileName;
  return DosName(text);
}

}  // namespace quillet
