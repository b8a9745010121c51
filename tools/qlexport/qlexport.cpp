// qlexport BATCHFILE: the records of one batch file as CSV or vCards, for a
// label program, a contacts app or a mail merge. Changes nothing unless
// --mark asks for the exported records to be marked "D", as printed ones are.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "common/console/command_line.h"
#include "common/console/shared_reads.h"
#include "common/console/terminal/broken_pipe.h"
#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/dos_path.h"
#include "common/files/file_io.h"
#include "common/files/file_system.h"
#include "common/files/privilege.h"
#include "common/files/unique_fd.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "tools/qlexport/batch_export.h"
#include "tools/qlexport/output_guard.h"

namespace quillet {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFileError = 1;

// Everything qlexport reads: its help is made from this table.
constexpr HelpEntry kReads[] = {
    {"--csv",
     "RFC 4180 CSV (the default), a header line of the fields:\n"
     "name,handle,security,home_phone,data_phone,address,city,\n"
     "state,zip,birthday,mark,user_number"},
    {"--spreadsheet",
     "CSV to open in a spreadsheet: a value that starts with\n"
     "=, +, -, @, a tab or a carriage return gets a ' before\n"
     "it, so no caller's text runs as a formula"},
    {"--vcard", "vCard 4.0, one card per record"},
    {"--all", "the records marked \"D\" as well"},
    {"-o FILE",
     "writes FILE whole (written beside it and renamed into\n"
     "place) instead of standard output; never a working file,\n"
     "a file in a BBS directory, or an existing file whose name\n"
     "does not end in .csv or .vcf"},
    {"--mark",
     "once FILE is written, marks each exported record \"D\" as a\n"
     "printed record is (needs -o)"},
    kDriveEntry,
    kLockWaitEntry,
};

constexpr ProgramHelp kHelp = {
    "qlexport",
    "qlexport [--csv] [--spreadsheet] [--all] [--mark] [-o FILE] BATCHFILE\n"
    "qlexport --vcard [--all] [--mark] [-o FILE] BATCHFILE",
    R"(Writes the records of one Quillet batch file (QLPRINT.DAT, QLPHONE.DAT,
QLBULL-A.DAT, QLBULL-B.DAT or NEWUSER.DAT, by its DOS name in any letter
case) as CSV or as vCards, in UTF-8 with CR LF line ends, for a label
program, a contacts app or a mail merge. The batch file's directory is the
working directory whose lock it takes. Records marked "D" (printed or
deleted) are left out.
)",
    kReads,
    R"(Files (in the current directory unless a path is given):
  QLPRINT.DAT, QLPHONE.DAT, QLBULL-A.DAT, QLBULL-B.DAT, NEWUSER.DAT
                       the batch files, only read unless --mark is given
  quillet.lck          the lock of the batch file's directory, held while
                       reading and while marking
)",
    R"(Exit status:
  0   written
  1   file error, lock failure, or a file it will not read or write
  64  usage
)"};

enum class Form { kCsv, kVcard };

struct Options {
  Form form = Form::kCsv;
  int forms = 0;
  CsvCells cells = CsvCells::kAsStored;
  bool all = false;
  bool mark = false;
  // Both named as DOS names.
  std::optional<DosName> output;
  DosName batchFile{""};
};

// The options, or the status to end with at once.
std::optional<int> ReadCommandLine(int argc, char** argv, Options& o) {
  auto form = [&o](Form f) {
    return [&o, f](std::string_view) {
      o.form = f;
      ++o.forms;
      return true;
    };
  };
  auto flag = [](bool& set) {
    return [&set](std::string_view) {
      set = true;
      return true;
    };
  };
  const CommandOption options[] = {
      {"--csv", form(Form::kCsv)},
      {"--spreadsheet",
       [&o](std::string_view) {
         o.cells = CsvCells::kForSpreadsheet;
         return true;
       }},
      {"--vcard", form(Form::kVcard)},
      {"--all", flag(o.all)},
      {"--mark", flag(o.mark)},
      {"-o",
       [&o](std::string_view file) {
         if (file.empty()) return false;
         o.output = DosName(file);
         return true;
       },
       "-o needs the name of the file to write"},
  };
  const CommandLine line = ParseCommandLine(argc, argv, kHelp, 1, 1, options);
  if (line.exitStatus) return line.exitStatus;
  if (o.forms > 1) return ReportUsageError(kHelp, "--csv and --vcard go one at a time");
  if (o.form == Form::kVcard && o.cells == CsvCells::kForSpreadsheet)
    return ReportUsageError(kHelp, "--spreadsheet is for CSV, not --vcard");
  if (o.mark && !o.output) return ReportUsageError(kHelp, "--mark needs -o FILE");
  o.batchFile = DosName(line.operands.front());
  return std::nullopt;
}

// The working directory of the batch file, where its lock is: the run's own
// when the batch file is there, else that directory held by a descriptor,
// so no quillet.lck is ever made in the current directory for a batch file
// elsewhere.
class BatchDirectory {
 public:
  BatchDirectory(const RunContext& context, const BatchPlace& batch) : context_(context) {
    if (SameFile(context, batch.dir, ".")) return;
    own_ = OpenDirectory(context, batch.dir);
    if (!own_) ThrowFileError(errno, batch.file, batch.path);
    std::error_code ec;
    lockPath_ = AbsolutePath(context, batch.dir / kWorkLockFile, ec).lexically_normal();
  }
  int fd() const { return own_ ? own_.get() : context_.workDir.get(); }
  const std::filesystem::path& lockPath() const { return lockPath_; }

 private:
  const RunContext& context_;
  UniqueFd own_;
  std::filesystem::path lockPath_;  // empty: the run's own, named as usual
};

// The batch file as read: its records, and the bytes of a trailing part of
// a record, which is left out as every reader of a batch file leaves it.
struct ReadRecords {
  std::vector<PrintedRecord> records;
  std::size_t partBytes = 0;
};

// The records of the batch file as they stand now, read whole under the
// lock; a missing file is an error, never created.
ReadRecords ReadBatch(const RunContext& context, const BatchDirectory& place,
                      const DosName& dosName) {
  std::string bytes;
  {
    ReadingLock lock(context, place.fd(), place.lockPath());
    bytes = ReadWholeFile(context, dosName);
  }
  ReadRecords read;
  std::vector<PrintedRecord>& records = read.records;
  for (std::size_t at = 0; at + BatchRecord::kSize <= bytes.size(); at += BatchRecord::kSize) {
    const ByteView one(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                       BatchRecord::kSize);
    records.push_back({static_cast<std::int64_t>(records.size()) + 1, BatchRecord::Decode(one)});
  }
  read.partBytes = bytes.size() % BatchRecord::kSize;
  return read;
}

// Said once the export is written, so that a failure is the first line.
void WarnOfPartRecord(const DosName& dosName, const ReadRecords& read) {
  if (read.partBytes == 0) return;
  std::cerr << "qlexport: " << dosName.text() << " ends in a part of a record (" << read.partBytes
            << " bytes after record " << read.records.size() << "), left out\n";
}

// FILE in the batch file's directory, or in the current one, is saved under
// the batch directory's lock; one elsewhere, which no program of the system
// reads, is saved as it is.
void Save(const RunContext& context, const BatchDirectory& place, bool besideBatch,
          const DosName& output, std::string_view text) {
  const std::optional<OutsideFile> outside = OutsideFile::Classify(context, output);
  if (outside && !besideBatch) return ReplaceOutsideFileAtomically(*outside, text);
  ChangingLock lock(context, place.fd(), place.lockPath());
  if (outside)
    ReplaceOutsideFileAtomically(*outside, text);
  else
    ReplaceFileAtomically(lock, output, text);
}

int Export(const RunContext& context, const Options& o) {
  const BatchPlace batch = PlaceOfBatch(context, o.batchFile);
  // Root in its own directory reads nothing from a directory another account
  // can write, and takes no lock there: its lock file would shut that
  // account's own programs out.
  RefuseUntrustedDirectory(context, BesideBatch(batch, "."));
  // Refused before anything is read, locked or written.
  const bool besideBatch = o.output && OutputLandsBesideBatch(context, batch, *o.output);
  const BatchDirectory place(context, batch);
  ReadRecords read = ReadBatch(context, place, o.batchFile);
  std::vector<PrintedRecord> exported;
  for (PrintedRecord& r : read.records)
    if (o.all || !MarkedForRemoval(r.record)) exported.push_back(std::move(r));
  std::vector<BatchRecord> records;
  records.reserve(exported.size());
  for (const PrintedRecord& r : exported) records.push_back(r.record);
  const std::string text = o.form == Form::kCsv ? BatchCsv(records, o.cells) : BatchVcards(records);

  if (!o.output) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::cerr << "qlexport: cannot write standard output: " << std::strerror(errno) << '\n';
      return kExitFileError;
    }
    WarnOfPartRecord(o.batchFile, read);
    return kExitDone;
  }
  Save(context, place, besideBatch, *o.output, text);
  WarnOfPartRecord(o.batchFile, read);
  // Nothing exported marks nothing and takes no lock.
  if (o.mark && !exported.empty()) {
    std::int64_t lost = 0;
    {
      ChangingLock lock(context, place.fd(), place.lockPath());
      lost = MarkPrintedRecords(lock, o.batchFile, exported);
    }
    if (lost > 0)
      std::cerr << "qlexport: " << lost << " exported record(s) not marked, no longer found in "
                << o.batchFile.text() << '\n';
  }
  return kExitDone;
}

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  using namespace quillet;
  Options options;
  if (const auto status = ReadCommandLine(argc, argv, options)) return *status;
  if (const auto status = RefuseBadNumberSettings(kHelp)) return *status;
  // Before any file is opened: root becomes the working directory's owner.
  auto settled = SettlePrivilege("qlexport");
  if (const int* status = std::get_if<int>(&settled)) return *status;
  RunContext& context = std::get<RunContext>(settled);
  // A reader of standard output that goes away is a write error, not a signal.
  IgnoreBrokenPipe();
  context.lockWait = {[](std::string_view holder) {
                        std::cerr << "qlexport: waiting for " << kWorkLockFile << ", held by "
                                  << (holder.empty() ? std::string_view("another process") : holder)
                                  << '\n';
                      },
                      {},
                      {}};
  try {
    return Export(context, options);
  } catch (const DosError& e) {
    std::cerr << "qlexport: " << ReportDosError(e, ErrorStyle::kNightLog) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "qlexport: " << e.what() << '\n';
  }
  return kExitFileError;
}
