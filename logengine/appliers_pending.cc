// Stand-ins for the appliers of operations 10 to 13 until their features
// are built: the dispatch reaches them under their final names, and each
// skips the record with a warning entry.
#include <cstring>

#include "dispatch.h"
#include "error_report.h"

namespace {

int Pending(RlogRecord& record, std::FILE* errorFile) {
  const size_t length = std::strlen(record.Text);
  ReportRlogError(errorFile, kMsgOperationPending, record, nullptr, kRlogWarningKind);
  RestoreRlogSeparators(record.Text, length);
  return kRlogWarning;
}

}  // namespace

int RlogDeleteSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                  ZulHandle, ZulHandle, ZulHandle, int) {
  return Pending(record, errorFile);
}
int RlogMoveSptRange(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                     ZulHandle, ZulHandle, int, ZulHandle, ZulHandle, ZulHandle) {
  return Pending(record, errorFile);
}
int RlogSplitSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                 ZulHandle, int, ZulHandle, ZulHandle, ZulHandle) {
  return Pending(record, errorFile);
}
int RlogMergeSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                 ZulHandle, int, ZulHandle, ZulHandle, ZulHandle) {
  return Pending(record, errorFile);
}
