// The changes of a working file by name that are not saves: made empty when
// missing, removed. Each takes the changing lock it is made under.
#pragma once

#include "common/files/dos_name.h"

namespace quillet {

class ChangingLock;

// Removes the working file; error 53 when it does not exist.
void DeleteDosFile(const ChangingLock& lock, const DosName& dosName);
// Creates an empty working file when there is none; an existing file is not
// changed.
void TouchDosFile(const ChangingLock& lock, const DosName& dosName);

}  // namespace quillet
