// Stand-ins for the appliers of operations 5 to 18 until their features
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

// A first pass accepts the record and, as a real one, leaves the text
// split; the second pass is the pending one.
int PendingInTwoPasses(RlogRecord& record, std::FILE* errorFile, int pass) {
  if (pass == 1) {
    RlogFieldOffsets offsets;
    GetRlogFieldOffsets(record.Text, offsets);
    return kRlogApplied;
  }
  return Pending(record, errorFile);
}

}  // namespace

int RlogSaveCrossRef(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle, int) {
  return Pending(record, errorFile);
}
int RlogChangeSptText(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                      ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle, int) {
  return Pending(record, errorFile);
}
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
int RlogAddLink(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, int) {
  return Pending(record, errorFile);
}
int RlogDeleteLink(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, int) {
  return Pending(record, errorFile);
}
int RlogAddExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle, int pass,
                int) {
  return PendingInTwoPasses(record, errorFile, pass);
}
int RlogDeleteExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, ZulHandle, ZulHandle, int pass,
                   int) {
  return PendingInTwoPasses(record, errorFile, pass);
}
int RlogSetSptMarks(RlogRecord& record, std::FILE* errorFile, ZulHandle, ZulHandle, int) {
  return Pending(record, errorFile);
}
