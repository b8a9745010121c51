// A place for a root run's file made by hand, not by the walk: its
// directory would be one no check has seen.
// Refused: LocatedFile::LocatedFile\(.*\). is private within this context
#include <filesystem>
#include <memory>

#include "common/files/checked_directory.h"
#include "common/files/run_context.h"

quillet::LocatedFile TheBulletin([[maybe_unused]] const quillet::RunContext& context) {
#ifdef QUILLET_TWIN
  return quillet::LocatedFile::Locate(context, "/srv/bbs/BULLS/qlstats.ans",
                                      quillet::FinalLink::kKeep);
#else
  return quillet::LocatedFile(nullptr, "qlstats.ans", "/srv/bbs/BULLS/qlstats.ans", 0);
#endif
}
