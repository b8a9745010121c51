// A record file opened with no run context in hand: a read-write open
// creates a missing file, so it too waits for the privilege to be settled.
// Refused: .quillet::RecordFile::RecordFile\(quillet::DosName, int\).|no matching constructor
#include <cstdint>

#include "common/files/dos_name.h"
#include "common/files/record_file.h"
#include "common/files/run_context.h"

std::int64_t CountRecords([[maybe_unused]] const quillet::RunContext& context) {
#ifdef QUILLET_TWIN
  quillet::RecordFile file(context, quillet::DosName("control.dat"), 16);
#else
  quillet::RecordFile file(quillet::DosName("control.dat"), 16);
#endif
  return file.Count();
}
