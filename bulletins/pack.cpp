#include "bulletins/pack.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "common/console/screen.h"
#include "common/formats/batch.h"

namespace quillet {

std::vector<std::pair<std::string_view, std::int64_t>> PackBatchFiles(BulletinConsole& console,
                                                                      SaveGroup& group,
                                                                      std::int64_t newUsersKept,
                                                                      std::int64_t* cut) {
  std::vector<std::pair<std::string_view, std::int64_t>> packed;
  for (const DosName* name :
       {&kBulletinListA, &kBulletinListB, &kPrintQueue, &kPhoneBook, &kNewUserFile}) {
    console.SetColour(kYellow, kBlack);
    console.PrintLine("Sorting " + name->str());
    const bool newUsers = name == &kNewUserFile;
    const std::int64_t dropped = PackBatchFile(
        group, *name,
        [&console] {
          console.SetColour(kLightRed, kBlack);
          console.PrintLine("Packing...");
        },
        newUsers ? newUsersKept : -1, newUsers ? cut : nullptr);
    packed.emplace_back(name->text(), dropped);
    console.SetColour(kWhite, kBlack);
  }
  return packed;
}

}  // namespace quillet
