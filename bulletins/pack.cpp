#include "bulletins/pack.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "common/batch.h"
#include "common/screen.h"

namespace quillet {

void PackBatchFiles(BulletinConsole& console) {
  for (std::string_view name :
       {"QLBULL-A.DAT", "QLBULL-B.DAT", "QLPRINT.DAT", "QLPHONE.DAT", "NEWUSER.DAT"}) {
    console.SetColour(kYellow, kBlack);
    console.PrintLine("Sorting " + std::string(name));
    PackBatchFile(name, [&console] {
      console.SetColour(kLightRed, kBlack);
      console.PrintLine("Packing...");
    });
    console.SetColour(kWhite, kBlack);
  }
}

}  // namespace quillet
