// A print job of a form run and the marks it leaves: each record printed in
// the job is marked "D" once the job is delivered, never before, so a record
// whose form never reached paper is not purged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/formats/batch.h"
#include "manager/manager.h"

namespace quillet {

// The records of one job of a run. On a device a form is delivered once it
// is written, so its record is marked at once; for a print command the
// marks wait for the end of the job.
class PrintJob {
 public:
  // `notFound` counts, for the whole run, the printed records no longer in
  // the file when they were to be marked.
  PrintJob(Manager& manager, DosName batchFile, std::int64_t& notFound);

  // The form of `printed` has been sent.
  void Printed(const PrintedRecord& printed);
  // Ends the job (EndPrintJob) and marks its records.
  void End();

 private:
  void Mark();

  Manager& manager_;
  DosName batchFile_;
  std::int64_t& notFound_;
  std::vector<PrintedRecord> pending_;
};

}  // namespace quillet
