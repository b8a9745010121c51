// What qlexport may read and write: only a batch file is exported, and -o
// never writes over what the programs of its working directory live on.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "common/files/dos_name.h"
#include "common/files/run_context.h"

namespace quillet {

// A file qlexport will not read or write; what() says which and why.
class ExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The batch file named on the command line and the working directory it is
// in, whose lock guards it.
struct BatchPlace {
  DosName file;
  std::filesystem::path path;  // `file` resolved
  std::filesystem::path dir;   // the directory holding it
};

// The batch file `dosName`, refused unless its name is one of the five
// batch files' (any letter case).
BatchPlace PlaceOfBatch(const RunContext& context, const DosName& dosName);

// The file `dosName` in the same DOS directory as the batch file (a name
// relative to the batch file's working directory, as its programs read it).
DosName BesideBatch(const BatchPlace& batch, std::string_view dosName);

// Throws ExportRefused when -o `output` is the batch file, a working or
// settings file of its directory, in a BBS directory its settings name, or
// an existing file whose name does not end in .csv or .vcf. Otherwise says
// whether the output lands in the batch file's directory (and so is saved
// under its lock).
bool OutputLandsBesideBatch(const RunContext& context, const BatchPlace& batch,
                            const DosName& output);

}  // namespace quillet
