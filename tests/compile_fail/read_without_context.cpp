// A working file read with no run context in hand, as a program would before
// its privilege is settled.
// Refused: RunContext&. from expression of type .quillet::DosName.|call to .ReadWholeFile.
#include <string>

#include "common/files/dos_name.h"
#include "common/files/file_io.h"
#include "common/files/run_context.h"

std::string ReadTheSettings([[maybe_unused]] const quillet::RunContext& context) {
#ifdef QUILLET_TWIN
  return quillet::ReadWholeFile(context, quillet::DosName("QLSET.CFG"));
#else
  return quillet::ReadWholeFile(quillet::DosName("QLSET.CFG"));
#endif
}
