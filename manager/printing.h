// The one routine that sends to the printer, and the end of a print job.
// A printer fault goes through the error handler, which waits for the sysop
// and hands back, and what the printer has not taken is sent again.
#pragma once

#include <string_view>

#include "manager/manager.h"

namespace quillet {

// Sends `bytes`; a fault goes through the handler and what the printer has
// not taken is sent again until it goes through.
void PrintText(Manager& manager, std::string_view bytes);
// PrintText of the text and CR LF.
void PrintLine(Manager& manager, std::string_view text);
// Ends the print job (a print command is awaited); a failed job goes through
// the handler and is sent whole again until it is delivered.
void EndPrintJob(Manager& manager);

}  // namespace quillet
