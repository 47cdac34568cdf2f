#include "own_log_add.h"

#include <memory>
#include <new>

#include "error_report.h"

long OwnLogAddFailures = 0;

void ClearOwnLogAddFailures() { OwnLogAddFailures = 0; }

int AddToOwnLog(ZulHandle ownLog, const RlogRecord& record, std::FILE* errorFile, int32_t entryId) {
  const int rc = ZulSaveRlog(ownLog, &record, kZulAdd);
  if (rc == 0) return 0;
  ++OwnLogAddFailures;
  // The entry splits the text it shows: a copy keeps the caller's record
  // whole.
  if (errorFile != nullptr) {
    if (auto copy = std::unique_ptr<RlogRecord>(new (std::nothrow) RlogRecord(record))) {
      copy->RlogId = entryId;
      ReportRlogError(errorFile, kMsgOwnLogAddFailed, *copy, nullptr, kRlogErrorKind);
    }
  }
  return rc;
}
