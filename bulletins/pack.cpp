#include "bulletins/pack.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "common/console/screen.h"
#include "common/formats/batch.h"

namespace quillet {

std::int64_t PackBatchFiles(BulletinConsole& console, SaveGroup& group) {
  std::int64_t packed = 0;
  for (std::string_view name :
       {kBulletinListA, kBulletinListB, kPrintQueue, kPhoneBook, kNewUserFile}) {
    console.SetColour(kYellow, kBlack);
    console.PrintLine("Sorting " + std::string(name));
    packed += PackBatchFile(group, name, [&console] {
      console.SetColour(kLightRed, kBlack);
      console.PrintLine("Packing...");
    });
    console.SetColour(kWhite, kBlack);
  }
  return packed;
}

}  // namespace quillet
