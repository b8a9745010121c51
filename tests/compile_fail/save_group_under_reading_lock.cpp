// A save group made under a lock taken only to read.
// Refused: no matching function for call to .quillet::SaveGroup::SaveGroup\(const
// quillet::ReadingLock&\).|no matching constructor for initialization of .quillet::SaveGroup.
#include "common/files/atomic_save.h"
#include "common/files/run_context.h"
#include "common/files/work_lock.h"

void SaveInAGroup(const quillet::RunContext& context) {
#ifdef QUILLET_TWIN
  const quillet::ChangingLock lock(context);
#else
  const quillet::ReadingLock lock(context);
#endif
  quillet::SaveGroup group(lock);
  group.Replace(quillet::DosName("control.dat"), "saved");
  group.Commit();
}
