// Symptom paths: from the level texts to (number, position) and back.
//
// A path is resolved level by level among the children of the symptom
// found so far (keys 1 and 3: parent, text). Siblings may share a text,
// exactly or but for case, so every matching sibling is tried in key order
// before a path counts as missing. These calls move the table's position.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "symptom_records.h"
#include "table.h"
#include "typed_calls.h"

namespace {

struct Place {
  uint32_t number;
  uint16_t position;
};

std::vector<std::string_view> SplitLevels(std::string_view path) {
  std::vector<std::string_view> levels;
  for (;;) {
    const size_t at = path.find(kSymptomLevelJoin);
    levels.push_back(path.substr(0, at));
    if (at == std::string_view::npos) return levels;
    path.remove_prefix(at + kSymptomLevelJoin.size());
  }
}

std::string Upper(std::string_view text) {
  std::string s(text);
  DbToUpper(s.data());
  return s;
}

const char* TextOf(const SymptomRecord& r, int language) { return language == 1 ? r.Text1 : r.Text2; }

// The children of parent whose text matches level. rc: 0, or an error.
int Children(ZulHandle table, int language, Place parent, std::string_view level, bool exact,
             std::vector<Place>& out) {
  out.clear();
  if (level.size() > kSymptomTextChars || level.find('\0') != std::string_view::npos) return 0;
  const int key = language == 1 ? 1 : 3;
  const std::string wanted = Upper(level);
  SymptomRecord r;
  r.ParentNumber = parent.number;
  r.ParentPosition = parent.position;
  char* text = language == 1 ? r.Text1 : r.Text2;
  memcpy(text, exact ? level.data() : wanted.data(), level.size());
  int rc = exact ? ZulFindFullSymptom(table, &r, key, kZulAtOrAfter)
                 : ZulFindFullSymptomByText(table, &r, key, kZulAtOrAfter);
  for (; rc == kZulOk; rc = ZulFindFullSymptom(table, &r, key, kZulNext)) {
    if (r.ParentNumber != parent.number || r.ParentPosition != parent.position) break;
    const std::string_view got = TextOf(r, language);
    if (Upper(got) != wanted) break;
    if (!exact || got == level) out.push_back({r.SymptomNumber, r.SymptomPosition});
  }
  return rc == kZulOk || rc == kZulEndOfTable ? 0 : rc;
}

// 0 found (into found), 9 missing, or an error.
int Resolve(ZulHandle table, int language, Place parent, std::span<const std::string_view> levels, bool exact,
            Place& found) {
  std::vector<Place> candidates;
  if (const int rc = Children(table, language, parent, levels.front(), exact, candidates)) return rc;
  for (const Place& c : candidates) {
    if (levels.size() == 1) {
      found = c;
      return kZulOk;
    }
    const int rc = Resolve(table, language, c, levels.subspan(1), exact, found);
    if (rc != kZulEndOfTable) return rc;
  }
  return kZulEndOfTable;
}

int FromText(ZulHandle table, int language, const char* path, uint32_t* number, uint16_t* position,
             bool exact) {
  if (!number || !position || !path || (language != 1 && language != 2)) return KovraError = kZulBadArgument;
  *number = 0;
  *position = 0;
  if (!ZulIsHandleOf(table, ZulSymptomKind())) return KovraError = kZulBadHandle;
  const std::vector<std::string_view> levels = SplitLevels(path);
  Place found{};
  const int rc = Resolve(table, language, {0, 0}, levels, exact, found);
  KovraError = rc;
  if (rc == kZulOk) {
    *number = found.number;
    *position = found.position;
  }
  return rc;
}

// The level texts from the chapter down to (number, position).
int Levels(ZulHandle table, int language, uint32_t number, uint16_t position, std::vector<std::string>& out) {
  if (language != 1 && language != 2) return kZulBadArgument;
  out.clear();
  SymptomRecord r;
  r.SymptomNumber = number;
  r.SymptomPosition = position;
  // A level is 8 bits wide; a longer chain of parents is a loop.
  for (int depth = 0; depth < 256; ++depth) {
    const int rc = ZulFindFullSymptom(table, &r, 0, kZulEqual);
    if (rc != kZulOk) return rc;
    out.insert(out.begin(), TextOf(r, language));
    if (r.ParentNumber == 0) return kZulOk;
    r.SymptomNumber = r.ParentNumber;
    r.SymptomPosition = r.ParentPosition;
  }
  return kZulCorrupt;
}

int ToOutput(ZulHandle table, int language, char* output, size_t capacity, uint32_t number, uint16_t position,
             std::string_view join) {
  if (!output || capacity == 0) return KovraError = kZulBadArgument;
  output[0] = '\0';
  std::vector<std::string> levels;
  int rc = Levels(table, language, number, position, levels);
  if (rc == kZulOk) {
    std::string path;
    for (const std::string& level : levels) {
      if (!path.empty()) path += join;
      path += level;
    }
    const size_t n = std::min(path.size(), capacity - 1);
    memcpy(output, path.data(), n);
    output[n] = '\0';
    if (n < path.size()) rc = kZulBadArgument;
  }
  return KovraError = rc;
}

}  // namespace

int GetSptNumFromExactText(ZulHandle table, int language, const char* path, uint32_t* number,
                           uint16_t* position) {
  return FromText(table, language, path, number, position, true);
}

int GetSptNumFromText(ZulHandle table, int language, const char* path, uint32_t* number, uint16_t* position) {
  return FromText(table, language, path, number, position, false);
}

int GetLevelsFromSptNum(ZulHandle table, int language, char* output, size_t capacity, uint32_t number,
                        uint16_t position) {
  return ToOutput(table, language, output, capacity, number, position, kSymptomLevelJoin);
}

int GetTextFromSptNum(ZulHandle table, int language, char* output, size_t capacity, uint32_t number,
                      uint16_t position) {
  return ToOutput(table, language, output, capacity, number, position, " - ");
}
