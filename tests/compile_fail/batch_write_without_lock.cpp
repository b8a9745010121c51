// An append to a batch file with no lock held.
// Refused: no matching function for call to
// .quillet::BatchFile::Append\(quillet::BatchRecord&\).|no matching member function for call to
// .Append.
#include "common/files/run_context.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/records.h"

void AppendToThePrintQueue(const quillet::RunContext& context) {
  quillet::BatchRecord record;
  quillet::BatchFile file(context, quillet::kPrintQueue);
#ifdef QUILLET_TWIN
  const quillet::ChangingLock lock(context);
  file.Append(lock, record);
#else
  file.Append(record);
#endif
}
