/*
 * Copies the user file out of the data directory and reports the result as a command processor
 * would. UserCopyCommand only builds the command's text; CopyUserFile does the copying and turns
 * the exceptions it catches into a message.
 */
#include "common/user_copy.h"

#include "common/dos_error.h"
#include "common/atomic_save.h"

namespace quillet {

namespace {
constexpr std::string_view kUserFileTail = "\\userfile.dat";
}

std::string UserCopyCommand(std::string_view verb, std::string_view dataDirectory) {
  std::string command(verb);
  command += ' ';
  command += dataDirectory;
  command += kUserFileTail;
  command += ' ';
  command += kUserCopyFile;
  return command;
}

UserCopyOutcome CopyUserFile(std::string_view dataDirectory, std::string_view target) {
  std::string source(dataDirectory);
  source += kUserFileTail;
  UserCopyOutcome outcome;
  try {
    CopyFileAtomically(source, target, CopyFlush::kRenameOnly);
    // Set only once the copy has returned, so an exception leaves it false.
    outcome.copied = true;
    outcome.message = "        1 file(s) copied";
  } catch (const DosError& e) {
    // One line, as a command processor reports a failed copy.
    outcome.message = std::string(DosErrorMessage(e.number()));
    if (e.number() == kFileNotFound) outcome.message += " - USERFILE.DAT";
  } catch (const std::exception&) {
    outcome.message = std::string(DosErrorMessage(kPathFileAccessError));
  }
  return outcome;
}

}  // namespace quillet
