// The five batch files of BatchRecords and their pack.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/files/record_file.h"
#include "common/formats/records.h"

namespace quillet {

class ChangingLock;
class SaveGroup;
struct RunContext;

// The five batch files. Names match without regard to letter case, but each
// program and screen writes them in its own spelling, and a name shown (in
// "Sorting ...", an error or CurrentBatchFile) is shown as spelt:
//
//   file             manager                     generator            setup
//   print queue      QLPRINT.DAT, qlprint.dat    QLPRINT.DAT          qlprint.dat
//                    (batch definition)
//   phone book       QLPHONE.DAT, QLPHONE.dat    QLPHONE.DAT          qlphone.dat
//                    (viewer), qlphone.dat
//                    (batch definition)
//   bulletin list A  QLBULL-A.DAT                qlbull-a.dat,        qlbull-a.dat
//                                                QLBULL-A.DAT (pack)
//   bulletin list B  QLBULL-B.DAT                qlbull-b.dat,        qlbull-b.dat
//                                                QLBULL-B.DAT (pack)
//   new-user file    Newuser.Dat (view/edit,     newuser.dat,         newuser.dat
//                    form printing), NEWUSER.DAT NEWUSER.DAT (pack),
//                    (deletion, pack)            Newuser.dat (trim)
inline constexpr DosName kPrintQueue{"QLPRINT.DAT"};
inline constexpr DosName kPrintQueueLower{"qlprint.dat"};
inline constexpr DosName kPhoneBook{"QLPHONE.DAT"};
inline constexpr DosName kPhoneBookLower{"qlphone.dat"};
inline constexpr DosName kPhoneBookInViewer{"QLPHONE.dat"};
inline constexpr DosName kBulletinListA{"QLBULL-A.DAT"};
inline constexpr DosName kBulletinListALower{"qlbull-a.dat"};
inline constexpr DosName kBulletinListB{"QLBULL-B.DAT"};
inline constexpr DosName kBulletinListBLower{"qlbull-b.dat"};
inline constexpr DosName kNewUserFile{"NEWUSER.DAT"};
inline constexpr DosName kNewUserFileLower{"newuser.dat"};
inline constexpr DosName kNewUserFileInForms{"Newuser.Dat"};  // view/edit, form printing
inline constexpr DosName kNewUserFileInTrim{"Newuser.dat"};

// A batch file opened for random access with 207-byte records (a missing
// file is created empty). Every change takes the changing lock.
class BatchFile {
 public:
  BatchFile(const RunContext& context, const DosName& dosName);

  // BatchRecordCount: the length divided by 207, the remainder dropped.
  std::int64_t Count() const { return file_.Count(); }
  BatchRecord Read(std::int64_t n);
  void Write(const ChangingLock& lock, std::int64_t n, const BatchRecord& record);
  // Writes at record Count() + 1.
  void Append(const ChangingLock& lock, const BatchRecord& record);
  // Reads record n, sets its Mark and writes it back as record n.
  void Mark(const ChangingLock& lock, std::int64_t n, std::string_view mark);
  // Writes encoded records, a whole number of them, from record n on in one call.
  void WriteRun(const ChangingLock& lock, std::int64_t n, ByteView records) {
    file_.WriteRun(lock, n, records);
  }
  // Record n exactly as stored, Mark included (zero bytes past the end).
  Bytes ReadStored(std::int64_t n) { return file_.Read(n); }
  // True when the file ends in a part of a record.
  bool EndsInPartRecord() const {
    return file_.Length() != file_.Count() * static_cast<std::int64_t>(BatchRecord::kSize);
  }
  void Sync() { file_.Sync(); }

 private:
  RecordFile file_;
};

// BatchRecordCount of a file by name (a missing file is created empty).
std::int64_t BatchRecordCount(const RunContext& context, const DosName& dosName);

// True when the pack drops a record: its Mark, trimmed and upper-cased, is "D".
bool MarkedForRemoval(const BatchRecord& record);

// Packs one batch file under the working-directory lock, held from the read
// to the rename (an append in between would be lost with the old file): the
// records not marked "D" are written in order to a scratch file of this run,
// `beforeReplace` runs (the "Packing..." message; it must not wait), and the
// scratch file then replaces the batch file by rename, flushed, keeping its
// owner and mode. A missing batch file ends as an empty one. A file with no
// record marked "D" and no trailing part of a record is left as it is: no
// scratch file, no rewrite, no flush. Returns the records dropped.
std::int64_t PackOneBatchFile(const ChangingLock& lock, const DosName& dosName,
                              const std::function<void()>& beforeReplace = {});

// What a pack of one batch file in a save group did.
struct GroupedPack {
  std::int64_t dropped = 0;  // the records marked "D"
  std::int64_t cut = 0;      // the kept records left out for `keepLast`
};
// The same, the replace added to `group` (whose lock stays held until it is
// committed) instead of made at once. With `keepLast` of 0 or more, only the
// last `keepLast` kept records are written (a trim that follows in the same
// group keeps no more), and `cut` says how many kept records were left out.
GroupedPack PackOneBatchFileInGroup(SaveGroup& group, const DosName& dosName,
                                    const std::function<void()>& beforeReplace = {},
                                    std::int64_t keepLast = -1);

// A record as it was read for printing or export, with its record number then.
struct PrintedRecord {
  std::int64_t number;
  BatchRecord record;
};

// Marks the printed (or exported) records "D" in the batch file, opened
// afresh under the working-directory lock (one read-modify-write, taken by
// the caller: no other program packs or appends in between): each at its
// number if that record still holds the bytes that were read, otherwise at
// the first record that does. Returns how many were found nowhere (and so
// not marked).
std::int64_t MarkPrintedRecords(const ChangingLock& lock, const DosName& batchFile,
                                const std::vector<PrintedRecord>& printed);

}  // namespace quillet
