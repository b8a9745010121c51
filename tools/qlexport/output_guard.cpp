#include "tools/qlexport/output_guard.h"

#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/file_system.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/formats/settings.h"
#include "common/formats/user_copy.h"
#include "common/formats/user_fingerprints.h"
#include "common/text/text.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

constexpr DosName kManagerSettings{"QLSET.CFG"};
constexpr std::string_view kSettingsEnd = ".CFG";

// The only files qlexport reads.
constexpr std::array<DosName, 5> kBatchFiles = {kPrintQueue, kPhoneBook, kBulletinListA,
                                                kBulletinListB, kNewUserFile};

// What the programs of a working directory live on: QLSET.CFG, the batch
// files, control.dat, the user-file copy and the fingerprints of the users
// it lost, the lock, the print templates and the scratch files of the pack
// and the trim. The bulletin settings files
// (any name) are the files there whose names end in .CFG.
const std::vector<std::string>& WorkingFileNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> upper;
    for (const DosName& name : kBatchFiles) upper.push_back(UpperCase(name.text()));
    for (std::string_view name : {kManagerSettings.text(), kControlFileName.text(),
                                  kUserCopyFile.text(), kFingerprintFile.text(), kWorkLockFile,
                                  std::string_view("QLTEXT.DAT"), std::string_view("QLCARD.DAT"),
                                  std::string_view("TEMPFILE.TMP"), std::string_view("QLTEMP.DAT")})
      upper.push_back(UpperCase(name));
    return upper;
  }();
  return names;
}

bool IsWorkingFileName(const std::string& fileName) {
  const std::string upper = UpperCase(fileName);
  for (const std::string& name : WorkingFileNames())
    if (upper == name) return true;
  return false;
}

// Of the names found in the directory: a working file or a settings file.
bool IsWorkingOrSettingsFile(const std::string& fileName) {
  return IsWorkingFileName(fileName) || UpperCase(fileName).ends_with(kSettingsEnd);
}

bool EndsInExportName(const std::string& fileName) {
  const std::string upper = UpperCase(fileName);
  return upper.ends_with(".CSV") || upper.ends_with(".VCF");
}

std::string ForMessages(const RunContext& context, const fs::path& dir) {
  std::error_code ec;
  std::string text = AbsolutePath(context, dir, ec).lexically_normal().string();
  if (ec) return dir.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A directory the settings name, and what names it.
struct NamedDirectory {
  fs::path path;
  std::string why;  // "the BBS data directory in QLSET.CFG"
};

bool StartsWithDrive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// A directory value as the programs of the batch file's directory read it:
// a relative one from that directory. None when it names nothing there.
std::optional<fs::path> ResolvedDirectory(const RunContext& context, const BatchPlace& batch,
                                          const std::string& value) {
  if (value.empty()) return std::nullopt;
  const bool absolute = StartsWithDrive(value) || value.front() == '\\' || value.front() == '/';
  try {
    fs::path dir = ResolveDosPath(context, absolute ? DosName(value) : BesideBatch(batch, value));
    if (IsDirectory(context, dir)) return dir;
  } catch (const DosError&) {
  }
  return std::nullopt;
}

// The BBS directories of QLSET.CFG and the bulletin directories of the
// bulletin settings files of the batch file's directory. A settings file
// that cannot be read names none.
std::vector<NamedDirectory> DirectoriesTheSettingsName(const RunContext& context,
                                                       const BatchPlace& batch) {
  std::vector<NamedDirectory> named;
  auto add = [&](const std::string& value, std::string why) {
    if (auto dir = ResolvedDirectory(context, batch, value))
      named.push_back({std::move(*dir), value + ", " + std::move(why)});
  };
  try {
    const ManagerSettings m =
        ReadManagerSettings(context, BesideBatch(batch, kManagerSettings.text()));
    const std::string in = std::string(" in ") + std::string(kManagerSettings.text());
    add(m.DataDirectory, "the BBS data directory" + in);
    add(m.DbDirectory, "the BBS DB directory" + in);
    add(m.TextDirectory, "the BBS text directory" + in);
  } catch (const DosError&) {
  }
  std::vector<std::string> names;
  (void)ListDirectory(context, batch.dir, names);
  for (const std::string& name : names) {
    const std::string upper = UpperCase(name);
    if (!upper.ends_with(kSettingsEnd) || upper == UpperCase(kManagerSettings.text())) continue;
    try {
      add(ReadBulletinSettings(context, BesideBatch(batch, name)).BulletinPath,
          "the bulletin directory in " + name);
    } catch (const DosError&) {
    }
  }
  return named;
}

[[noreturn]] void Refuse(const DosName& output, const std::string& why) {
  throw ExportRefused("will not write " + output.str() + ": " + why);
}

}  // namespace

BatchPlace PlaceOfBatch(const RunContext& context, const DosName& dosName) {
  fs::path path = ResolveDosPath(context, dosName);
  const std::string upper = UpperCase(path.filename().string());
  bool known = false;
  for (const DosName& name : kBatchFiles) known = known || upper == name.text();
  if (!known)
    throw ExportRefused(dosName.str() +
                        " is not a batch file: qlexport reads only QLPRINT.DAT, QLPHONE.DAT, "
                        "QLBULL-A.DAT, QLBULL-B.DAT and NEWUSER.DAT");
  fs::path dir = DirectoryOf(path);
  return {dosName, std::move(path), std::move(dir)};
}

DosName BesideBatch(const BatchPlace& batch, std::string_view dosName) {
  const std::string_view text = batch.file.text();
  std::size_t keep = text.find_last_of("\\/");
  if (keep != std::string_view::npos)
    ++keep;
  else
    keep = StartsWithDrive(text) ? 2 : 0;
  return DosName(std::string(text.substr(0, keep)) + std::string(dosName));
}

bool OutputLandsBesideBatch(const RunContext& context, const BatchPlace& batch,
                            const DosName& output) {
  const fs::path out = ResolveDosPath(context, output);
  const std::string name = out.filename().string();
  const fs::path dir = DirectoryOf(out);
  // The directory a link at the name leads to as well, though the save
  // replaces the link itself.
  std::error_code ec;
  const fs::path reached = DirectoryOf(WeaklyCanonicalPath(context, out, ec));
  auto landsIn = [&](const fs::path& there) {
    return SameFile(context, dir, there) || (!ec && SameFile(context, reached, there));
  };

  if (SameFile(context, out, batch.path)) Refuse(output, "it is the batch file being exported");
  const bool beside = SameFile(context, dir, batch.dir);
  const std::string working = "it is a working file of " + ForMessages(context, batch.dir);
  if (beside && IsWorkingFileName(name)) Refuse(output, working);
  // The same file by another name (a hard link, a link elsewhere).
  std::vector<std::string> names;
  (void)ListDirectory(context, batch.dir, names);
  for (const std::string& there : names)
    if (IsWorkingOrSettingsFile(there) && SameFile(context, out, batch.dir / there))
      Refuse(output, working);
  for (const NamedDirectory& named : DirectoriesTheSettingsName(context, batch))
    if (landsIn(named.path)) Refuse(output, "it is in " + named.why);
  std::error_code look;
  if (LinkTypeOf(context, out, look) != fs::file_type::not_found && !EndsInExportName(name))
    Refuse(output, "it exists and its name does not end in .csv or .vcf");
  return beside;
}

}  // namespace quillet
