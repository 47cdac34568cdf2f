/*
 * Sets the two one-digit marks of a symptom from field 3 of a log record. The applier runs the
 * common prologue first, and SetMarks then checks the field and rewrites the symptom in the shared
 * SymptomBuffer. Whatever the outcome, the record's separators are restored before the verdict is
 * returned.
 */
#include "mark_ops.h"

#include <cstring>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Field 3, read whole, holds the two marks; anything else would store a
// mark outside 0 to 9.
int SetMarks(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, const RlogPrologue& p) {
  const char* marks = p.Field(record, 3);
  // The length is tested first, so both characters exist when they are looked at.
  if (std::strlen(marks) != 2 || !IsDigit(marks[0]) || !IsDigit(marks[1])) {
    ReportRlogError(errorFile, kMsgMarksNotDigits, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  // "21" gives marks 2 and 1, "09" gives 0 and 9.
  SymptomBuffer.Mark1 = static_cast<uint8_t>(marks[0] - '0');
  SymptomBuffer.Mark2 = static_cast<uint8_t>(marks[1] - '0');
  RecordUnit unit;
  if (ZulSaveSymptom(symptomTable, &SymptomBuffer, kZulRewrite) != kZulOk || unit.Keep() != kZulOk) {
    ReportRlogError(errorFile, kMsgSymptomNotSaved, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  return kRlogApplied;
}

}  // namespace

int RlogSetSptMarks(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle /*atTable*/,
                    int /*flag*/) {
  RlogPrologue p;
  const int verdict = RlogApplierPrologue(record, errorFile, symptomTable, p) == 0
                          ? SetMarks(record, errorFile, symptomTable, p)
                          : kRlogError;
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}
