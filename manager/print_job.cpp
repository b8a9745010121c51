/*
 * Queues printed records and marks them in one batch under the lock, at once where writing
 * delivers, otherwise after the job ends.
 */
#include "manager/print_job.h"

#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "manager/printing.h"

namespace quillet {

PrintJob::PrintJob(Manager& manager, DosName batchFile, std::int64_t& notFound)
    : manager_(manager), batchFile_(std::move(batchFile)), notFound_(notFound) {}

void PrintJob::Printed(const PrintedRecord& printed) {
  pending_.push_back(printed);
  if (manager_.printer.DeliversOnWrite()) Mark();
}

void PrintJob::End() {
  // An exception here skips Mark, so records of an undelivered job stay unmarked.
  EndPrintJob(manager_);
  Mark();
}

void PrintJob::Mark() {
  // An empty job marks nothing and takes no lock.
  if (pending_.empty()) return;
  {
    ChangingLock lock(manager_.context);
    notFound_ += MarkPrintedRecords(lock, batchFile_, pending_);
  }
  // Without this, End would mark again what Printed already marked.
  pending_.clear();
}

}  // namespace quillet
