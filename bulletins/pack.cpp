/*
 * Packs the five batch files in a fixed order into the caller's save group, announces each on the
 * console and gathers what each pack dropped; committing the group is left to the caller.
 */
#include "bulletins/pack.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "common/console/screen.h"
#include "common/formats/batch.h"

namespace quillet {

NightPack PackBatchFiles(BulletinConsole& console, SaveGroup& group, std::int64_t newUsersKept) {
  NightPack night;
  for (const DosName* name :
       {&kBulletinListA, &kBulletinListB, &kPrintQueue, &kPhoneBook, &kNewUserFile}) {
    console.SetColour(kYellow, kBlack);
    console.PrintLine("Sorting " + name->str());
    const bool newUsers = name == &kNewUserFile;
    const GroupedPack packed = PackOneBatchFileInGroup(
        group, *name,
        [&console] {
          console.SetColour(kLightRed, kBlack);
          console.PrintLine("Packing...");
        },
        newUsers ? newUsersKept : -1);
    // The stored name is a view, so it relies on the constant behind the pointer outliving the
    // returned result.
    night.files.emplace_back(name->text(), packed.dropped);
    if (newUsers) night.newUsersCut = packed.cut;
    console.SetColour(kWhite, kBlack);
  }
  return night;
}

}  // namespace quillet
