// A directory made with no run context in hand, as a program would before
// its privilege is settled; the layer's context-free form is not the
// program's to name.
// Refused: RunContext&. from expression of type .std::filesystem|call to .MakeDirectory
#include <filesystem>
#include <system_error>

#include "common/files/file_system.h"
#include "common/files/run_context.h"

bool MakeTheBulletinDirectory([[maybe_unused]] const quillet::RunContext& context) {
  std::error_code ec;
#ifdef QUILLET_TWIN
  return quillet::MakeDirectory(context, std::filesystem::path("bulletins"), ec);
#else
  return quillet::MakeDirectory(std::filesystem::path("bulletins"), ec);
#endif
}
