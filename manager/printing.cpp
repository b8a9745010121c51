#include "manager/printing.h"

#include <string>

#include "common/files/dos_error.h"
#include "manager/error_handler.h"

namespace quillet {

void PrintText(Manager& manager, std::string_view bytes) {
  std::string_view rest = bytes;
  for (;;) {
    try {
      manager.printer.SendRest(rest);
      return;
    } catch (const DosError& error) {
      // Returns only for the faults the sysop can fix; then send the rest.
      ManagerErrorHandler(manager, error);
    }
  }
}

void PrintLine(Manager& manager, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  PrintText(manager, line);
}

void EndPrintJob(Manager& manager) {
  for (;;) {
    try {
      manager.printer.EndJob();
      return;
    } catch (const DosError& error) {
      ManagerErrorHandler(manager, error);
    }
  }
}

}  // namespace quillet
