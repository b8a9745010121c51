// The bulletins that list the handles of a batch file: the new users and
// the sysop's two user-defined lists.
#pragma once

#include <string_view>

#include "common/files/dos_name.h"

namespace quillet {

class SaveGroup;
struct NightlyRun;

// Lists records m down to 1 of the source file, m being its record count
// but at most 10. An empty source leaves the old bulletin in place.
void ListBulletin(NightlyRun& run, SaveGroup& saves, const DosName& sourceFile,
                  std::string_view header, std::string_view emptyMessage,
                  std::string_view bulletinName);

// Steps 2, 6 and 7 of the night.
void NewUserBulletin(NightlyRun& run, SaveGroup& saves);
void UserBulletinA(NightlyRun& run, SaveGroup& saves);
void UserBulletinB(NightlyRun& run, SaveGroup& saves);

}  // namespace quillet
