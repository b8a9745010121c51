// Menu entries whose screens are not built yet return at once, so the menu
// that started them is drawn afresh. Each definition leaves this file when
// its screen is written.
#include "manager/screens.h"

namespace quillet {


}  // namespace quillet
