// A record written in place with no lock held.
// Refused: no matching function for call to .quillet::RecordFile::Write\(int, quillet::Bytes&\).|no
// matching member function for call to .Write.
#include "common/files/record_file.h"
#include "common/files/run_context.h"
#include "common/files/work_lock.h"
#include "common/text/bytes.h"

void WriteRecordOne(const quillet::RunContext& context) {
  quillet::Bytes record(16, 0);
  quillet::RecordFile file(context, quillet::DosName("control.dat"), record.size());
#ifdef QUILLET_TWIN
  const quillet::ChangingLock lock(context);
  file.Write(lock, 1, record);
#else
  file.Write(1, record);
#endif
}
