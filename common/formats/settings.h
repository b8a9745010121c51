// QLSET.CFG, the bulletin settings files, and the one rule by which every
// program reads a value of either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/files/dos_error.h"

namespace quillet {

class ChangingLock;
struct RunContext;

// Reads values one after another from the bytes of a settings file. Line ends
// may be CR LF, a lone LF or a lone CR; a Ctrl-Z byte (26) ends the file.
class SettingReader {
 public:
  explicit SettingReader(std::string bytes);

  // The next value: blanks, tabs and line feeds skipped; a quoted value up to
  // the closing quote; otherwise up to a comma or line end, trailing blanks
  // removed; then a comma or the line end is consumed. Error 62 when the
  // bytes are used up before a value starts.
  std::string ReadSettingValue();
  // The next value read as a number (blanks skipped; the number ends at a
  // blank, comma or line end). No number there gives std::nullopt, with the
  // item consumed all the same; an empty line is such an item, so it never
  // takes the next line's value. Error 62 at the end of the bytes.
  std::optional<float> ReadNumber();
  // The bytes of the next line exactly as stored, without its line end.
  // Error 62 at the end of the bytes.
  std::string ReadRawLine();
  // True when nothing but the end of the file remains (the editors' "empty file" test).
  bool AtEnd() const;

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

struct ManagerSettings {
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string Reserved;  // line 3, carried through byte for byte
  std::string BbsName;
  std::string DataDirectory;
  std::string DbDirectory;
  std::string TextDirectory;
  std::string BbsAddress;
  std::string BbsCity;
  std::string BbsState;
  std::string BbsZip;
  bool operator==(const ManagerSettings&) const = default;
};

// Reads the eleven values in file order. Error 53 when the file is missing,
// 62 when it holds fewer than eleven values.
ManagerSettings ReadManagerSettings(const RunContext& context, const DosName& dosName);

// The manager settings `dosName` are missing: this is no working directory.
// Error 53 naming the file where it was looked for, with the hint to run
// qletinit there.
DosError MissingManagerSettings(const RunContext& context, const DosName& dosName);
// The eleven lines, each ended by CR LF.
std::string EncodeManagerSettings(const ManagerSettings& settings);
// Writes the whole file atomically, under the working-directory lock.
void SaveManagerSettings(const ChangingLock& lock, const ManagerSettings& settings,
                         const DosName& dosName);

struct BulletinSettings {
  std::string BulletinPath;
  std::string PackFiles;
  std::string NewUserBulletinOn;
  std::string NewUserHeader;
  std::string LeechBulletinOn;
  std::string LeechHeader;
  std::optional<float> LeechExcludeLevel;  // nullopt: line 7 held no number
  std::string BestUploaderOn;
  std::string BestUploaderHeader;
  std::string SystemStatsOn;
  std::string BulletinAOn;
  std::string BulletinAHeader;
  std::string BulletinBOn;
  std::string BulletinBHeader;
  std::string TrimNewUserFile;
  bool operator==(const BulletinSettings&) const = default;
};

// Reads the fifteen values as stored (line 7 as a number). Error 53 when the
// file is missing, 62 when it holds fewer than fifteen values.
BulletinSettings ReadBulletinSettings(const RunContext& context, const DosName& dosName);
// The fifteen lines, each ended by CR LF; line 7 as a printed number.
std::string EncodeBulletinSettings(const BulletinSettings& settings);
// Writes the whole file atomically, under the working-directory lock.
void SaveBulletinSettings(const ChangingLock& lock, const BulletinSettings& settings,
                          const DosName& dosName);

// A switch is on only when its value, trimmed and upper-cased, is "YES".
bool SwitchOn(std::string_view value);

}  // namespace quillet
