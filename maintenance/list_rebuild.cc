// The rebuild from a list file ("/BUILD"): each line a keyword, a '|' and
// the base path of a table, rebuilt with the step of the Repair menu.
#include <cstring>
#include <string>

#include "busy.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "rebuild_step.h"
#include "win.h"
#include "zul.h"

namespace {

// The reader's buffer: a line holds at most 510 characters.
constexpr int kLineRoom = 512;

struct ListKeyword {
  const char* word;  // compared over its own length with the line's start
  ZulRebuildCall rebuild;
};

// No keyword begins with another, so a line starts one rebuild at most.
constexpr ListKeyword kKeywords[] = {
    {"SYMPTOM", ZulRebuildSymptom}, {"WORD", ZulRebuildWord},     {"EXTRACT", ZulRebuildExtract},
    {"EXTRSPT", ZulRebuildExSp},    {"NOTE", ZulRebuildNote},     {"AT", ZulRebuildAt},
    {"VIEW", ZulRebuildView},       {"LOGFILE", ZulRebuildRlog},  {"LINK", ZulRebuildLink},
    {"AUTHOR", ZulRebuildAuthor},   {"REMED", ZulRebuildRemed},
};

}  // namespace

void RebuildTablesFromListFile(const char* listFile) {
  if (listFile == nullptr) return;
  if (RefuseIfOperationRunning()) return;
  const OperationGuard guard;
  const WinFile file = WinOpenFile(listFile, "r");
  if (!file) return;
  char line[kLineRoom];
  while (FileGetLineTrim(file.get(), line, kLineRoom) != nullptr) {
    const char* bar = std::strchr(line, '|');
    // The path is used upper-cased as well: the file layer finds the
    // table's files whatever their case.
    DbToUpper(line);
    if (bar == nullptr) continue;
    const std::string path = bar + 1;
    for (const ListKeyword& k : kKeywords) {
      if (std::strncmp(line, k.word, std::strlen(k.word)) != 0) continue;
      // Every failure waits for the user, a missing table's included.
      RunTableRebuildStep({RebuildingLine(path), path, k.rebuild, {path + ".idx"}, false}, false);
    }
  }
}
