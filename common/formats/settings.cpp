/*
 * Reads and writes two line-based settings files. SettingReader holds the whole text and a
 * position that only moves forward; each read takes one item and its separator, so the sequence of
 * calls is the file format, and the Encode functions must write the fields in that same order. The
 * Read functions return plain structs, and the Save functions replace the file whole under a
 * ChangingLock. Running out of text throws a DosError, to which WithFileName adds the file's name.
 */
#include "common/formats/settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/formats/number_text.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr char kQuote = '"';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

SettingReader::SettingReader(std::string bytes) : bytes_(std::move(bytes)) {
  // Keeps as many leading bytes as DosTextBody returns, which relies on that body being the front
  // of the text. The reads take this length as the end.
  bytes_.resize(DosTextBody(bytes_).size());
}

// Reads one item, quoted or running to the next comma or line end, and steps past the separator
// after it. The line "Hello, all",YES gives Hello, all and then YES. An empty line gives an empty
// value, but having nothing left except blanks throws.
std::string SettingReader::ReadSettingValue() {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  if (pos_ >= bytes_.size()) throw DosError(kInputPastEndOfFile);
  std::string value;
  if (bytes_[pos_] == kQuote) {
    auto close = bytes_.find(kQuote, pos_ + 1);
    // An unclosed quote takes the rest of the text, line ends included.
    if (close == std::string::npos) close = bytes_.size();
    value = bytes_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close < bytes_.size() ? close + 1 : close;
  } else {
    std::size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && LineEndLength(bytes_, pos_) == 0) ++pos_;
    // Trailing blanks go from a bare item only; inside quotes they are kept.
    value = TrimTrailingBlanks(std::string_view(bytes_).substr(start, pos_ - start));
  }
  while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
  // At most one separator is taken, so A,,B yields A, an empty value and B.
  if (pos_ < bytes_.size() && bytes_[pos_] == ',')
    ++pos_;
  else
    pos_ += LineEndLength(bytes_, pos_);
  return value;
}

// A blank ends the item here, unlike in ReadSettingValue, so 10 20 holds two numbers. The
// separator is consumed before the token is judged, so a result of no number still leaves the next
// read at the following item.
std::optional<float> SettingReader::ReadNumber() {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  if (pos_ >= bytes_.size()) throw DosError(kInputPastEndOfFile);
  std::size_t start = pos_;
  while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && bytes_[pos_] != ',' &&
         LineEndLength(bytes_, pos_) == 0)
    ++pos_;
  std::string token = bytes_.substr(start, pos_ - start);
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == ',')
    ++pos_;
  else
    pos_ += LineEndLength(bytes_, pos_);

  // The number at the front of the item, as far as it goes ("100", "-2.5", "1E3").
  if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' ||
                         token[0] == '+' || token[0] == '.'))
    return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(token.c_str(), &end);
  // A lone "-" or "." passes the first-character test but converts nothing, which leaves end at
  // the start. Characters after a number are ignored: "12abc" gives 12.
  if (end == token.c_str()) return std::nullopt;
  // Catches what strtod lets through, such as "-inf" or 1e39, before the cast, because converting
  // a double outside the range of float is undefined. The bound lies just under the largest float.
  if (!std::isfinite(value) || std::fabs(value) > 3.402823e38) return std::nullopt;
  return static_cast<float>(value);
}

// Returns commas, quotes and blanks untouched, where ReadSettingValue would split or drop them. It
// starts wherever the last read stopped, so it gives a whole line only if that read also took its
// line end.
std::string SettingReader::ReadRawLine() {
  if (pos_ >= bytes_.size()) throw DosError(kInputPastEndOfFile);
  std::size_t start = pos_;
  while (pos_ < bytes_.size() && LineEndLength(bytes_, pos_) == 0) ++pos_;
  std::string line = bytes_.substr(start, pos_ - start);
  pos_ += LineEndLength(bytes_, pos_);
  return line;
}

bool SettingReader::AtEnd() const { return pos_ >= bytes_.size(); }

namespace {

// Missing-file and past-the-end errors name the settings file.
template <typename Fn>
auto WithFileName(const DosName& dosName, Fn&& fn) {
  try {
    return fn();
  } catch (const DosError& e) {
    // An error that already names a file passes through as it is. Others are rebuilt with the same
    // number and system details, since SettingReader does not know which file its text came from.
    if (!e.file().empty()) throw;
    throw DosError(e.number(), dosName).Because(e.systemError(), e.linuxPath());
  }
}

void AddLine(std::string& out, std::string_view value) {
  out += value;
  out += "\r\n";
}

}  // namespace

// Returns the error for the caller to throw and does not test whether the file exists; ENOENT is
// filled in by hand because no system call has failed here.
DosError MissingManagerSettings(const RunContext& context, const DosName& dosName) {
  return DosError(kFileNotFound, dosName)
      .Because(ENOENT, AbsoluteLinuxPath(ResolveDosPath(context, dosName)))
      .WithHint("run qletinit in " + AbsoluteLinuxPath(".") +
                " to set up a working directory there");
}

ManagerSettings ReadManagerSettings(const RunContext& context, const DosName& dosName) {
  SettingReader reader(ReadWholeFile(context, dosName));
  return WithFileName(dosName, [&] {
    ManagerSettings s;
    s.SysopFirstName = reader.ReadSettingValue();
    s.SysopLastName = reader.ReadSettingValue();
    // The reserved line belongs to nobody: it goes back exactly as it came.
    s.Reserved = reader.ReadRawLine();
    s.BbsName = reader.ReadSettingValue();
    s.DataDirectory = reader.ReadSettingValue();
    s.DbDirectory = reader.ReadSettingValue();
    s.TextDirectory = reader.ReadSettingValue();
    s.BbsAddress = reader.ReadSettingValue();
    s.BbsCity = reader.ReadSettingValue();
    s.BbsState = reader.ReadSettingValue();
    s.BbsZip = reader.ReadSettingValue();
    return s;
  });
}

// A new setting has to go in at the same place here and in ReadManagerSettings, or each later line
// lands in the wrong field.
std::string EncodeManagerSettings(const ManagerSettings& s) {
  std::string out;
  for (const std::string* v :
       {&s.SysopFirstName, &s.SysopLastName, &s.Reserved, &s.BbsName, &s.DataDirectory,
        &s.DbDirectory, &s.TextDirectory, &s.BbsAddress, &s.BbsCity, &s.BbsState, &s.BbsZip})
    AddLine(out, *v);
  return out;
}

void SaveManagerSettings(const ChangingLock& lock, const ManagerSettings& settings,
                         const DosName& dosName) {
  ReplaceFileAtomically(lock, dosName, EncodeManagerSettings(settings));
}

BulletinSettings ReadBulletinSettings(const RunContext& context, const DosName& dosName) {
  SettingReader reader(ReadWholeFile(context, dosName));
  return WithFileName(dosName, [&] {
    BulletinSettings s;
    s.BulletinPath = reader.ReadSettingValue();
    s.PackFiles = reader.ReadSettingValue();
    s.NewUserBulletinOn = reader.ReadSettingValue();
    s.NewUserHeader = reader.ReadSettingValue();
    s.LeechBulletinOn = reader.ReadSettingValue();
    s.LeechHeader = reader.ReadSettingValue();
    // Text that is no number leaves the level unset and the later fields still line up.
    s.LeechExcludeLevel = reader.ReadNumber();
    s.BestUploaderOn = reader.ReadSettingValue();
    s.BestUploaderHeader = reader.ReadSettingValue();
    s.SystemStatsOn = reader.ReadSettingValue();
    s.BulletinAOn = reader.ReadSettingValue();
    s.BulletinAHeader = reader.ReadSettingValue();
    s.BulletinBOn = reader.ReadSettingValue();
    s.BulletinBHeader = reader.ReadSettingValue();
    s.TrimNewUserFile = reader.ReadSettingValue();
    return s;
  });
}

// The level is the seventh line, between LeechHeader and BestUploaderOn, which is why the strings
// are written in two loops. PrintedSingle writes 100 as " 100 ", and ReadNumber skips the blanks
// on both sides.
std::string EncodeBulletinSettings(const BulletinSettings& s) {
  std::string out;
  for (const std::string* v : {&s.BulletinPath, &s.PackFiles, &s.NewUserBulletinOn,
                               &s.NewUserHeader, &s.LeechBulletinOn, &s.LeechHeader})
    AddLine(out, *v);
  // No number at all stays an empty line, which reads back as no number.
  AddLine(out, s.LeechExcludeLevel ? PrintedSingle(*s.LeechExcludeLevel) : std::string());
  for (const std::string* v :
       {&s.BestUploaderOn, &s.BestUploaderHeader, &s.SystemStatsOn, &s.BulletinAOn,
        &s.BulletinAHeader, &s.BulletinBOn, &s.BulletinBHeader, &s.TrimNewUserFile})
    AddLine(out, *v);
  return out;
}

void SaveBulletinSettings(const ChangingLock& lock, const BulletinSettings& settings,
                          const DosName& dosName) {
  ReplaceFileAtomically(lock, dosName, EncodeBulletinSettings(settings));
}

// Yes in any letter case, with or without blanks around it, is on; anything else, such as "Y", "1"
// or an empty value, is off.
bool SwitchOn(std::string_view value) { return UpperCase(TrimBlanks(value)) == "YES"; }

}  // namespace quillet
