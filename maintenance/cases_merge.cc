// The Update menu's merge of another cases file into the configured one:
// the other file's cases, each header with its entries, appended under new
// numbers after the destination's last case.
#include <cstring>
#include <string>

#include "cases_repair.h"
#include "config.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "progress.h"
#include "win.h"

namespace {

constexpr long kMsgCas1NotOpened = 3163;
constexpr long kMsgCas2NotOpened = 3182;
constexpr long kMsgChooseCases = 5909;
constexpr long kMsgMerging = 5910;
constexpr long kMsgMerged = 5912;         // "%d" cases, "%d" entries added
constexpr long kMsgSourceIsDest = 9940;   // "%s": the chosen file
constexpr long kMsgNumbersUsedUp = 9941;  // "%d" cases left out
constexpr long kMsgHeadersRefused = 9942; // "%d" cases left out
constexpr uint32_t kLastCaseNumber = 65535;

// The four tables, closed whichever way the merge ends.
struct MergeTables {
  ZulHandle destCases = 0, destEntries = 0, sourceCases = 0, sourceEntries = 0;
  ~MergeTables() {
    for (ZulHandle h : {sourceEntries, sourceCases, destEntries, destCases}) DbCloseFile(h);
  }
  bool Open(const std::string& dest, const std::string& source) {
    struct Step {
      ZulHandle* handle;
      ZulHandle (*open)(const char*, int, int);
      const std::string* base;
      long message;
    };
    const Step steps[] = {
        {&destCases, ZulOpenCas1, &dest, kMsgCas1NotOpened},
        {&destEntries, ZulOpenCas2, &dest, kMsgCas2NotOpened},
        {&sourceCases, ZulOpenCas1, &source, kMsgCas1NotOpened},
        {&sourceEntries, ZulOpenCas2, &source, kMsgCas2NotOpened},
    };
    for (const Step& s : steps) {
      *s.handle = s.open(s.base->c_str(), 0, 1);
      if (KovraError != 0) {
        xvt_dm_post_error(Message(s.message));
        return false;
      }
    }
    return true;
  }
};

bool Eligible(const Cas1Record& h) { return h.State == 0 && h.Name[0] != '\0'; }

// The header added under its new number; a name the destination holds
// gets a "+" (a name of 30 characters loses its last one for it).
bool AddHeader(ZulHandle dest, Cas1Record& header) {
  if (ZulSaveCas1(dest, &header, kZulAdd) == 0 && KovraError == 0) return true;
  size_t length = strnlen(header.Name, kCas1NameSize - 1);
  if (length == kCas1NameSize - 1) --length;
  header.Name[length] = '+';
  header.Name[length + 1] = '\0';
  return ZulSaveCas1(dest, &header, kZulAdd) == 0 && KovraError == 0;
}

// Copies the entries of the source's case old under the number new.
long AddEntries(const MergeTables& t, uint16_t oldNumber, uint16_t newNumber) {
  long added = 0;
  Cas2Record entry;
  ZulClearCas2(&entry);
  entry.CaseNumber = oldNumber;
  for (int mode = kZulAtOrAfter; ZulFindFullCas2(t.sourceEntries, &entry, 0, mode) == 0 && KovraError == 0 &&
                                 entry.CaseNumber == oldNumber;
       mode = kZulNext) {
    entry.CaseNumber = newNumber;
    ZulSaveCas2(t.destEntries, &entry, kZulAdd);
    if (KovraError == 0) ++added;
  }
  return added;
}

}  // namespace

void MergeCaseCatalog() {
  const OperationGuard guard;
  FILE_SPEC spec{};
  if (FileOpenDialogKit("da1", &spec, kMsgChooseCases, "..\\cases") == 0) return;
  char path[300] = "";
  FileSpecToPath(&spec, path, sizeof path);
  const size_t length = std::strlen(path);
  const std::string source(path, length >= 4 ? length - 4 : 0);
  const std::string dest = CasesCatalogName;
  // The scan would meet the cases it adds and copy them again without end.
  if (SameCasesFile(source, dest)) {
    xvt_dm_post_note(FillTemplate(Message(kMsgSourceIsDest), {path}).c_str());
    return;
  }

  long casesAdded = 0, entriesAdded = 0, refused = 0, numbersShort = 0;
  {
    MergeTables tables;
    if (!tables.Open(dest, source)) return;
    if (ProgressCreate() != 0) return;

    Cas1Record header;
    ZulClearCas1(&header);
    uint32_t next = 1;  // a destination without cases starts at 1
    if (ZulFindFullCas1(tables.destCases, &header, 0, kZulLast) == 0) next = header.CaseNumber + 1u;
    const int32_t total = static_cast<int32_t>(DbCountEntries(tables.sourceCases));
    ProgressContinue = 1;
    const std::string line = Message(kMsgMerging);
    ProgressUpdate(0, total, line.c_str(), "");

    int32_t processed = 0;
    for (int mode = kZulFirst; ZulFindFullCas1(tables.sourceCases, &header, 0, mode) == 0 && KovraError == 0;
         mode = kZulNext) {
      if (Eligible(header) && next > kLastCaseNumber) {
        ++numbersShort;  // counted to the end; nothing more is merged
      } else if (Eligible(header)) {
        const uint16_t oldNumber = header.CaseNumber;
        header.CaseNumber = static_cast<uint16_t>(next);
        // The header first: entries never wait for a case that is not there.
        if (AddHeader(tables.destCases, header)) {
          ++casesAdded;
          entriesAdded += AddEntries(tables, oldNumber, static_cast<uint16_t>(next));
        } else {
          ++refused;
        }
        ++next;
      }
      ProgressUpdate(++processed, total, line.c_str(), nullptr);
    }
    ProgressClose();
  }
  xvt_dm_post_note(FillTemplate(Message(kMsgMerged), {casesAdded, entriesAdded}).c_str());
  if (refused > 0) xvt_dm_post_note(FillTemplate(Message(kMsgHeadersRefused), {refused}).c_str());
  if (numbersShort > 0) xvt_dm_post_note(FillTemplate(Message(kMsgNumbersUsedUp), {numbersShort}).c_str());
}
