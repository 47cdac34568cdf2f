/*
 * Routes a log record to the applier of its operation code and passes that applier's verdict back.
 * The prologue here is the start shared by appliers of a single symptom: it splits the text and
 * leaves the symptom in the global SymptomBuffer, its key in the caller's RlogPrologue. Splitting
 * cuts the record's text in place, so its length has to be measured before the split for the
 * separators to be put back later.
 */
#include "dispatch.h"

#include <cstring>

#include "engine_state.h"
#include "error_report.h"
#include "remedy_ops.h"

namespace {

constexpr size_t kMaxCommentChars = 50;

// Zero and negative ids fail the first test, so the cast to unsigned only ever sees a positive
// value.
bool HasSymptomId(int32_t id) { return id >= 1 && static_cast<uint32_t>(id) <= kSymptomMaxUniqueId; }

}  // namespace

// strnlen stops at the limit, so a comment of 60 characters gives 50 of them between the brackets,
// 54 in all.
std::string MakeAdditionsMarker(int flag, const char* comment) {
  if (flag == 0 || comment == nullptr || comment[0] == '\0') return {};
  return "<<" + std::string(comment, strnlen(comment, kMaxCommentChars)) + ">>";
}

// The length is measured before pass 1, because after a split strlen would stop at the end of the
// first field. A warning ends the run as an error does: only a verdict of 0 leads to pass 2.
int ApplyInTwoPasses(RlogRecord& record, const std::function<int(int pass)>& applier) {
  const size_t length = std::strlen(record.Text);
  const int first = applier(1);
  if (first != kRlogApplied) return first;
  RestoreRlogSeparators(record.Text, length);
  return applier(2);
}

// An id in range is tried first and wins over the path; the path is used when the id is out of
// range or not held. On success SymptomBuffer holds the full record either way.
int RlogApplierPrologue(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, RlogPrologue& p) {
  p.Length = std::strlen(record.Text);
  GetRlogFieldOffsets(record.Text, p.Offsets);
  const char digit = p.Field(record, 0)[0];
  // The digit counts from 0 and the language number from 1: '0' gives 1, '1' gives 2. Anything but
  // a digit, an empty field included, gives 1.
  p.LanguageNumber = (digit >= '0' && digit <= '9') ? digit - '0' + 1 : 1;

  if (HasSymptomId(record.SymptomId)) {
    ZulClearSymptom(&SymptomBuffer);
    SymptomBuffer.UniqueId = static_cast<uint32_t>(record.SymptomId);
    // SymptomBuffer is both key and result: the find by index 8 reads UniqueId and overwrites the
    // rest.
    if (ZulFindFullSymptom(symptomTable, &SymptomBuffer, 8, kZulEqual) == 0) {
      // The find filled the record and is the handle's position whatever
      // the key, so the applier's rewrite needs no find by number.
      p.Number = SymptomBuffer.SymptomNumber;
      p.Position = SymptomBuffer.SymptomPosition;
      return 0;
    }
    // Marks the id as unknown so that the path's symptom can supply its own below. An id out of
    // range never gets here and keeps its value.
    record.SymptomId = kNoSymptomId;
  }
  if (GetSptNumFromExactText(symptomTable, p.LanguageNumber, p.Field(record, 1), &p.Number, &p.Position) != 0) {
    ReportRlogError(errorFile, kMsgSymptomNotFound, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  // Cleared again because the failed search by id may have left its key in the buffer.
  ZulClearSymptom(&SymptomBuffer);
  SymptomBuffer.SymptomNumber = p.Number;
  SymptomBuffer.SymptomPosition = p.Position;
  if (ZulFindFullSymptom(symptomTable, &SymptomBuffer, 0, kZulEqual) != 0) {
    // The path resolved but its record cannot be read: the symptom is not there.
    ReportRlogError(errorFile, kMsgSymptomNotFound, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  // Only 0 is replaced: an id of 12 that the table does not hold ends as the found symptom's id,
  // say 102, while 1000000 stays 1000000.
  if (record.SymptomId == 0) record.SymptomId = static_cast<int32_t>(SymptomBuffer.UniqueId);
  return 0;
}

int ApplyRlogOperation(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                       ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle linkTable,
                       ZulHandle relationTable, ZulHandle pairedSymptomTable, ZulHandle atTable, int flag,
                       const char* comment, ZulHandle viewTable) {
  // The string must outlive the switch, since the appliers get a bare pointer into it.
  const std::string marker = MakeAdditionsMarker(flag, comment);
  const char* m = marker.c_str();
  ZulHandle const s = symptomTable;
  // The appliers take their tables in different orders, and as all handles are of one type the
  // compiler will not notice a swap. Operation 10, for instance, has the link table last, after
  // flag, where 8 and 9 have it before the At table. Check each call against its declaration.
  switch (record.Operation) {
    case 1: return RlogChangeRmdDegree(record, errorFile, s, extractTable, atTable, flag);
    case 2: return RlogDeleteSptRmd(record, errorFile, s, extractTable, noteTable, atTable, flag);
    case 3: return RlogAddSptRmd(record, errorFile, s, extractTable, noteTable, atTable, flag, m, viewTable);
    case 4: return RlogSaveNote(record, errorFile, s, noteTable, atTable, flag);
    case 5:
    case 6: return RlogSaveCrossRef(record, errorFile, s, word1Table, word2Table, atTable, flag);
    case 7:
      return RlogChangeSptText(record, errorFile, s, word1Table, word2Table, atTable, extractTable, noteTable,
                               pairedSymptomTable, relationTable, linkTable, flag);
    case 8:
    case 9:
      return RlogNewSpt(record, errorFile, s, extractTable, word1Table, word2Table, noteTable, pairedSymptomTable,
                        relationTable, linkTable, atTable, flag, m);
    case 10:
      return RlogDeleteSpt(record, errorFile, s, extractTable, word1Table, word2Table, noteTable,
                           pairedSymptomTable, relationTable, atTable, flag, linkTable);
    case 11:
      return RlogMoveSptRange(record, errorFile, s, extractTable, word1Table, word2Table, noteTable, atTable, flag,
                              pairedSymptomTable, relationTable, linkTable);
    case 12:
      return RlogSplitSpt(record, errorFile, s, extractTable, word1Table, word2Table, noteTable, atTable, flag,
                          pairedSymptomTable, relationTable, linkTable);
    case 13:
      return RlogMergeSpt(record, errorFile, s, extractTable, word1Table, word2Table, noteTable, atTable, flag,
                          pairedSymptomTable, relationTable, linkTable);
    case 14: return RlogAddLink(record, errorFile, s, linkTable, atTable, flag);
    case 15: return RlogDeleteLink(record, errorFile, s, linkTable, atTable, flag);
    case 16:
      return ApplyInTwoPasses(record, [&](int pass) {
        return RlogAddExSp(record, errorFile, s, pairedSymptomTable, relationTable, atTable, pass, flag);
      });
    case 17:
      return ApplyInTwoPasses(record, [&](int pass) {
        return RlogDeleteExSp(record, errorFile, s, pairedSymptomTable, relationTable, atTable, pass, flag);
      });
    case 18: return RlogSetSptMarks(record, errorFile, s, atTable, flag);
    default: {
      // The code comes from a file: no applier and no table slot for it.
      const size_t length = std::strlen(record.Text);
      // The text has not been split, so there are no offsets to pass. The length was taken before
      // the report and the separators are restored after it, so the caller gets the record as it
      // came.
      ReportRlogError(errorFile, kMsgBadOperation, record, nullptr, kRlogErrorKind);
      RestoreRlogSeparators(record.Text, length);
      return kRlogError;
    }
  }
}
