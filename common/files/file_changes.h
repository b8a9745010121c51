// The changes of a working file by name that are not saves: made empty when
// missing, removed. Each takes the changing lock it is made under.
#pragma once

#include <string_view>

namespace quillet {

class ChangingLock;

// Removes the working file; error 53 when it does not exist.
void DeleteDosFile(const ChangingLock& lock, std::string_view dosName);
// Creates an empty working file when there is none; an existing file is not
// changed.
void TouchDosFile(const ChangingLock& lock, std::string_view dosName);

}  // namespace quillet
