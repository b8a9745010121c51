// A whole-file save under a lock taken only to read.
// Refused: invalid initialization of reference of type .const quillet::ChangingLock&. from
// expression of type .const quillet::ReadingLock.|cannot bind .*ChangingLock.*ReadingLock
#include "common/files/atomic_save.h"
#include "common/files/run_context.h"
#include "common/files/work_lock.h"

void SaveControlFile(const quillet::RunContext& context) {
#ifdef QUILLET_TWIN
  const quillet::ChangingLock lock(context);
#else
  const quillet::ReadingLock lock(context);
#endif
  quillet::ReplaceFileAtomically(lock, quillet::DosName("control.dat"), "saved");
}
