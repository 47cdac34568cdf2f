/*
 * Carries a log record over to a new edition of the repertory by rewriting its symptom path and
 * its remedy and author codes. The At table is a tree of old level texts whose nodes hold the new
 * path; WalkAt descends it, for exact texts through FindAtNewText and for text beginnings through
 * FindAtEntry. ConvertRlogToNewRepertory works on copies of the fields and writes the record back
 * only at the end, so a failure leaves it as it was. Paths occur with " - " or with 0x02 between
 * levels, and StorageForm must bring them to 0x02 before levels are counted or cut.
 */
#include "rlog_convert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalog_records.h"
#include "engine_state.h"
#include "error_report.h"
#include "rlog_text.h"
#include "run_lookups.h"
#include "symptom_records.h"
#include "win.h"

namespace {

constexpr char kLevelMark = '\x02';
// Stands as the new path of a node that has no successor; the conversion treats it like an empty
// path.
constexpr std::string_view kDeleted = "<deleted>";
// Level texts that agree this far are told apart by reading on.
constexpr size_t kStepOnChars = 59;
// A user code's number is added to its base: rmd7 becomes remedy 3167, aut7 author 892.
constexpr uint16_t kUserRemedyBase = 3160;
constexpr uint16_t kUserAuthorBase = 885;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A '-' between blanks separates levels unless it stands in a number
// range (digits two places before and after); only from the third
// character to the last but one.
bool IsDashSeparator(std::string_view path, size_t i) {
  // These bounds make the reads at i - 2 and i + 1 valid. In "5 - 10" the dash has digits on both
  // sides and stays text; in "Mind - 5" it separates, since only one side is a digit.
  if (i < 2 || i + 2 > path.size() || path[i] != '-') return false;
  if (path[i - 1] != ' ' || path[i + 1] != ' ') return false;
  return !(IsDigit(path[i - 2]) && i + 2 < path.size() && IsDigit(path[i + 2]));
}

// Level boundaries, one rule for the lookups and for the cuts: every 0x02
// and every separating " - ", from the third character on.
bool IsBoundary(std::string_view path, size_t i) {
  if (i < 2 || i >= path.size()) return false;
  return path[i] == kLevelMark || IsDashSeparator(path, i);
}

// The storage form: the '-' of every separating " - " becomes 0x02.
std::string StorageForm(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); ++i) {
    // The test reads the untouched path, and one character replaces one, so positions are the same
    // in both forms.
    if (IsDashSeparator(path, i)) out[i] = kLevelMark;
  }
  return out;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  // DbToUpper works in place, hence the copy.
  std::string out(s);
  DbToUpper(out.data());
  return out;
}

// The levels of a path as FindAtNewText walks them: each up to the next
// boundary without trailing blanks; after a boundary one blank is skipped.
std::vector<std::string_view> PathLevels(std::string_view path) {
  // The levels are views into path, which must outlive them. "Mind - Fear - night" gives Mind,
  // Fear and night; two boundaries in a row give an empty level between them.
  std::vector<std::string_view> levels;
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (!IsBoundary(path, i)) continue;
    levels.push_back(TrimTrailingBlanks(path.substr(start, i - start)));
    start = i + 1;
    if (start < path.size() && path[start] == ' ') ++start;
    // The loop's own increment then resumes at the first character of the next level.
    i = start - 1;
  }
  levels.push_back(TrimTrailingBlanks(path.substr(start)));
  return levels;
}

// Walks path down the At table; 0 and node holding the last node, or the
// number of the first level without a node.
int WalkAt(ZulHandle atTable, std::string_view path, bool prefixMatch, AtRecord& node) {
  // An empty path counts as failing at level 1. Otherwise each level is sought among the children
  // of the node matched before it, starting from parent 0/0, the top.
  if (path.empty()) return 1;
  uint32_t parentNumber = 0;
  uint16_t parentPosition = 0;
  int levelNumber = 1;
  for (std::string_view level : PathLevels(path)) {
    const std::string wanted = Upper(level);
    ZulClearAt(&node);
    node.ParentNumber = parentNumber;
    node.ParentPosition = parentPosition;
    // Upper case sorts first among a text's case variants, so the search
    // reaches the first of them.
    wanted.copy(node.Text, std::min(wanted.size(), sizeof node.Text - 1));
    int16_t found = ZulFindFullAtByText(atTable, &node, kZulAtOrAfter);
    // A text search that fails is tried again with key 1, the key that the steps to the next node
    // use.
    if (found != kZulOk) found = ZulFindFullAt(atTable, &node, 1, kZulAtOrAfter);
    bool matched = false;
    // An at-or-after search can land past the last child of this parent, so the parent is checked
    // on every node.
    while (found == kZulOk && node.ParentNumber == parentNumber && node.ParentPosition == parentPosition) {
      StrRemoveTrailer(node.Text, ' ');
      const std::string text = Upper(node.Text);
      if (prefixMatch ? text.starts_with(wanted) : text == wanted) {
        matched = true;
        break;
      }
      // Nodes come in text order, so the first one that differs within the compared part ends the
      // search. For an exact FEAR, the node FEAR OF agrees in four characters and is stepped over,
      // while FEVER stops the loop.
      const size_t common = std::min(kStepOnChars, wanted.size());
      if (text.compare(0, common, wanted, 0, common) != 0) break;
      found = ZulFindFullAt(atTable, &node, 1, kZulNext);
    }
    if (!matched) return levelNumber;
    // The matched node becomes the parent for the next level.
    parentNumber = node.Number;
    parentPosition = node.Position;
    ++levelNumber;
  }
  return 0;
}

// Splits the record's text in place for the conversion and joins it again
// on every way out, so a record left alone is the stored one.
class SplitRecord {
 public:
  // The length is taken before the split, because the split ends each field with a zero and strlen
  // would then see only the first. Counting starts at 1, as field 0 begins at offset 0, the value
  // that otherwise marks the end of the offsets.
  explicit SplitRecord(RlogRecord& record) : record_(record) {
    record_.Text[kRlogTextSize - 1] = '\0';
    length_ = std::strlen(record_.Text);
    GetRlogFieldOffsets(record_.Text, offsets_);
    count_ = 1;
    while (count_ < static_cast<int>(offsets_.size()) && offsets_[count_] != 0) ++count_;
  }
  ~SplitRecord() { Join(); }
  SplitRecord(const SplitRecord&) = delete;
  SplitRecord& operator=(const SplitRecord&) = delete;

  // An index at or past count_ gives field 0, not an empty text, so ask Count() first where a
  // field may be missing. The view ends at the field's zero, so take it before Join.
  std::string_view Field(int i) const { return record_.Text + (i < count_ ? offsets_[i] : 0); }
  int Count() const { return count_; }
  // The first digit of field 0 plus one: '0' gives 1, '2' gives 3. An empty field or a non-digit
  // gives 1.
  int LanguageNumber() const {
    const char digit = Field(0).empty() ? '0' : Field(0)[0];
    return IsDigit(digit) ? digit - '0' + 1 : 1;
  }
  void Report(std::FILE* errorFile, long msgId) {
    // The report needs the split text and its offsets, so nothing is reported after Join.
    if (!joined_) ReportRlogError(errorFile, msgId, record_, &offsets_, kRlogErrorKind);
  }
  void Join() {
    // Joining twice does nothing, so the destructor can follow an explicit Join.
    if (joined_) return;
    RestoreRlogSeparators(record_.Text, length_);
    joined_ = true;
  }

 private:
  RlogRecord& record_;
  size_t length_ = 0;
  RlogFieldOffsets offsets_{};
  int count_ = 1;
  bool joined_ = false;
};

// "rmd"/"aut" and 1 to 99 in digits alone: the number, else 0.
int UserCodeNumber(std::string_view code, std::string_view prefix) {
  // "rmd7" and "rmd07" both give 7; "rmd0", "rmd100" and "rmd7a" give 0, which callers read as no
  // user code.
  if (!code.starts_with(prefix)) return 0;
  const std::string_view digits = code.substr(prefix.size());
  if (digits.empty() || digits.size() > 2) return 0;
  int n = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 99 ? n : 0;
}

// A code too long for the field is refused rather than cut, since its beginning could match
// another remedy.
bool RemedyAbbrevExists(std::string_view code) {
  RemedyRecord remedy{};
  if (code.empty() || code.size() >= sizeof remedy.Abbrev) return false;
  code.copy(remedy.Abbrev, code.size());
  return RunFindRemedByAbbrev(RemedyTable, remedy) == kZulOk;
}

// Works as RemedyAbbrevExists does, on the global AuthorTable.
bool AuthorAbbrevExists(std::string_view code) {
  AuthorRecord author{};
  if (code.empty() || code.size() >= sizeof author.Abbrev) return false;
  code.copy(author.Abbrev, code.size());
  return RunFindAuthorByAbbrev(AuthorTable, author) == kZulOk;
}

// The code's new form, or none to leave it as written.
template <class Exists, class AbbrevFromNum>
std::optional<std::string> TranslateCode(std::string_view code, std::string_view prefix, uint16_t base,
                                         const AssocList* list, Exists exists, AbbrevFromNum abbrevFromNum) {
  // The user number is tried only for a code the new edition does not know, so a real abbreviation
  // that looks like "rmd7" is not replaced. If that number has no abbreviation, the list still
  // gets its turn.
  if (!exists(code)) {
    if (const int n = UserCodeNumber(code, prefix); n != 0) {
      char abbrev[32] = {};
      if (abbrevFromNum(static_cast<uint16_t>(base + n), abbrev, sizeof abbrev) == 0) return std::string(abbrev);
    }
  }
  if (list == nullptr) return std::nullopt;
  for (const AssocEntry& e : *list) {
    // The list is ended by an entry with both codes empty.
    if (e.OldCode[0] == '\0' && e.NewCode[0] == '\0') break;
    // The list applies even to a code that exists. An entry whose new code is unknown is passed
    // over, and a later one for the same old code may still serve.
    if (code == e.OldCode && exists(e.NewCode)) return std::string(e.NewCode);
  }
  return std::nullopt;
}

// The path cut after its first keep levels (0x02 form).
std::string CutLevels(const std::string& path, int keep) {
  // Cuts at the mark numbered keep and drops the blank before it: three levels A, B, C with keep 2
  // give A and B. With no such mark, also for keep 0, the path comes back whole.
  int seen = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != kLevelMark) continue;
    if (++seen == keep) return path.substr(0, i > 0 && path[i - 1] == ' ' ? i - 1 : i);
  }
  return path;
}

// Counts marks, so the path must be in the 0x02 form; " - " would not be seen. An empty path
// counts as one level.
int LevelCount(const std::string& path) {
  return static_cast<int>(std::count(path.begin(), path.end(), kLevelMark)) + 1;
}

// The reference lines of operations 5 and 6, each as the new edition
// knows it; lines that cannot be translated are dropped.
std::string ConvertReferenceLines(ZulHandle symptomTable, ZulHandle atTable, std::string_view path,
                                  std::string_view lines, int language) {
  // A line starts with a digit d: its text stands at level d below the first d - 1 levels of path.
  // For path "A - B - C" the line "3x" means "A - B - x".
  std::vector<size_t> boundaries;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsBoundary(path, i)) boundaries.push_back(i);
  }
  std::string out;
  // A flag rather than a test for empty output, because the first line kept may itself be empty.
  bool first = true;
  auto emit = [&](std::string_view line) {
    if (!first) out += '\n';
    out += line;
    first = false;
  };
  size_t start = 0;
  // The <= gives the empty line after a final newline its turn, so that newline is kept.
  while (start <= lines.size()) {
    const size_t end = std::min(lines.find('\n', start), lines.size());
    const std::string_view line = lines.substr(start, end - start);
    start = end + 1;
    // Remarks and empty lines pass unchanged, and so does everything when there is no symptom
    // table.
    if (line.empty() || !IsDigit(line[0]) || symptomTable == 0) {
      emit(line);
      continue;
    }
    const int d = line[0] - '0';
    std::string candidate;
    if (d > 1) {
      // The symptom's own levels 1 to d - 1; a path of just d - 1 levels
      // is taken whole.
      const size_t ancestors = static_cast<size_t>(d - 1);
      // A path has one level more than boundaries; with fewer than d - 1 levels the line has
      // nothing to hang on and is dropped.
      if (boundaries.size() + 1 < ancestors) continue;
      const bool whole = boundaries.size() < ancestors;
      candidate = whole ? std::string(TrimTrailingBlanks(path)) + " -" : std::string(path.substr(0, boundaries[d - 2] + 1));
      // The candidate starts with the path's own characters, so the boundary positions hold in it
      // too.
      for (size_t b = 0; b < std::min(ancestors, boundaries.size()); ++b) candidate[boundaries[b]] = '-';
    }
    if (d != 0) candidate += ' ';
    candidate += line.substr(1);
    uint32_t number = 0;
    uint16_t position = 0;
    // A reference the new edition still finds is kept exactly as written.
    if (GetSptNumFromText(symptomTable, language, StorageForm(candidate).c_str(), &number, &position) == 0) {
      emit(line);
      continue;
    }
    // For d = 1 the candidate begins with the blank added above, which would spoil the match of
    // the first level.
    const size_t lead = candidate.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    AtRecord node{};
    // Matching by beginnings lets a shortened reference find its node. Only the key is taken, and
    // the node is read again for its new path.
    if (FindAtEntry(atTable, candidate.c_str() + lead, nullptr, nullptr, nullptr, &node.Number, &node.Position) != 0)
      continue;
    if (ZulFindFullAt(atTable, &node, 0, kZulEqual) != kZulOk) continue;
    const std::string_view newPath = node.NewPath;
    if (newPath.empty() || newPath == kDeleted) continue;
    // The new path is complete from the top, so the digit becomes 1 whatever it was before.
    emit(std::string("1").append(newPath));
  }
  return out;
}

// A symptom of the new edition that only points elsewhere. 0 not a
// redirect or followed (path updated), else the failure's message.
long FollowRedirect(ZulHandle symptomTable, std::string& path) {
  // Only one step is followed: a target that itself points elsewhere is not pursued. path changes
  // on success alone, and a symptom not found counts as no redirect.
  SymptomRecord symptom;
  ZulClearSymptom(&symptom);
  if (GetSptNumFromExactText(symptomTable, 1, StorageForm(path).c_str(), &symptom.SymptomNumber,
                             &symptom.SymptomPosition) != 0)
    return 0;
  if (ZulFindFullSymptom(symptomTable, &symptom, 0, kZulEqual) != kZulOk) return 0;
  const std::string_view refB = symptom.RefB1;
  if (refB.empty() || (refB.size() > 1 && refB[1] == '=')) return 0;
  // Only a level digit makes a reference; a plain text is a remark.
  if (refB[0] < '1' || refB[0] > '9') return 0;
  if (refB.find(" / ") != std::string_view::npos) return kMsgAtSeveralRedirects;
  const int d = refB[0] - '0';
  // The symptom has too few levels above to supply d - 1 of them, so the text is not taken as a
  // redirect.
  if (d - 1 > symptom.Level) return 0;
  std::string target;
  if (d > 1) {
    std::vector<char> own(kAtPathSize + 1024);
    if (GetLevelsFromSptNum(symptomTable, 1, own.data(), own.size(), symptom.SymptomNumber,
                            symptom.SymptomPosition) != 0)
      return kMsgAtRedirectMissing;
    const std::string_view levels = own.data();
    size_t from = 0;
    // Joins the first d - 1 levels with " - ": for d = 3 and levels A, B, C the target starts "A -
    // B - ", and the reference's text follows.
    for (int level = 1; level < d; ++level) {
      const size_t at = levels.find(kSymptomLevelJoin, from);
      if (level > 1) target += " - ";
      target += levels.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
      if (at == std::string_view::npos) break;
      from = at + kSymptomLevelJoin.size();
    }
    target += " - ";
  }
  target += refB.substr(1);
  uint32_t number = 0;
  uint16_t position = 0;
  if (GetSptNumFromText(symptomTable, 1, StorageForm(target).c_str(), &number, &position) != 0)
    return kMsgAtRedirectMissing;
  std::vector<char> found(kRlogTextSize);
  // Reading the levels back gives the path as the table spells it, in place of the reference's
  // wording.
  if (GetLevelsFromSptNum(symptomTable, 1, found.data(), found.size(), number, position) != 0)
    return kMsgAtRedirectMissing;
  path = found.data();
  return 0;
}

// The operations whose records carry a remedy field followed by an author field.
bool IsRemedyOperation(int op) { return (op >= 1 && op <= 4) || op == 14 || op == 15; }

}  // namespace

// No value means the file could not be opened; a file without a usable line gives a list holding
// just the end entry.
std::optional<AssocList> LoadAssocTable(std::string_view path) {
  WinFile file = WinOpenFile(path, "rb");
  if (!file) return std::nullopt;
  AssocList list;
  std::string line;
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::fgetc(file.get())) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a newline is still taken; only the empty rest after a final newline ends
    // the loop.
    if (c == EOF && line.empty()) break;
    std::string_view text = line;
    if (text.ends_with('\r')) text.remove_suffix(1);
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos) continue;
    const std::string_view oldCode = text.substr(0, bar);
    const std::string_view newCode = text.substr(bar + 1);
    // Codes must leave room for their end zero. As neither may be empty, no loaded entry can pass
    // for the end entry.
    if (oldCode.empty() || newCode.empty() || oldCode.size() >= kAssocCodeSize || newCode.size() >= kAssocCodeSize)
      continue;
    AssocEntry entry{};
    oldCode.copy(entry.OldCode, oldCode.size());
    newCode.copy(entry.NewCode, newCode.size());
    list.push_back(entry);
  }
  list.push_back(AssocEntry{});
  return list;
}

// Level texts must match in full, apart from case and trailing blanks. On failure newPath is
// untouched; on success it is cut to its buffer and may be empty or "<deleted>", which callers
// must test.
int FindAtNewText(ZulHandle atTable, int /*language*/, const char* path, char* newPath, size_t newPathSize,
                  int /*unused*/) {
  AtRecord node{};
  const int failed = WalkAt(atTable, path ? std::string_view(path) : std::string_view(), false, node);
  if (failed != 0) return failed;
  if (newPath != nullptr && newPathSize > 0) {
    const size_t length = std::min(std::strlen(node.NewPath), newPathSize - 1);
    std::memcpy(newPath, node.NewPath, length);
    newPath[length] = '\0';
  }
  return 0;
}

// Each level needs to match only the beginning of a node's text. Any output may be null, but
// levelText must have room for the node's whole Text field.
int FindAtEntry(ZulHandle atTable, const char* path, uint32_t* parentNumber, uint16_t* parentPosition,
                char* levelText, uint32_t* nodeNumber, uint16_t* nodePosition) {
  AtRecord node{};
  const int failed = WalkAt(atTable, path ? std::string_view(path) : std::string_view(), true, node);
  if (failed != 0) return failed;
  if (parentNumber) *parentNumber = node.ParentNumber;
  if (parentPosition) *parentPosition = node.ParentPosition;
  if (levelText) std::memcpy(levelText, node.Text, sizeof node.Text);
  if (nodeNumber) *nodeNumber = node.Number;
  if (nodePosition) *nodePosition = node.Position;
  return 0;
}

// Answers 0 when the record was converted or deliberately left alone, and 1 on failure. With
// report 0 failures go unreported, and a path found only in part fails instead of keeping its
// lower levels.
int ConvertRlogToNewRepertory(ZulHandle symptomTable, ZulHandle atTable, RlogRecord& record,
                              std::FILE* errorFile, int /*unused*/, int report, const AssocList* rmdAssoc,
                              const AssocList* autAssoc) {
  SplitRecord text(record);
  auto fail = [&](long msgId) {
    if (report != 0) text.Report(errorFile, msgId);
    return 1;
  };
  const int op = record.Operation;
  // For these two operations only field 2 is looked up, and a path not found there is kept without
  // failing.
  const bool secondPath = op == 16 || op == 17;
  std::vector<std::string> fields;
  for (int i = 0; i < text.Count(); ++i) fields.emplace_back(text.Field(i));
  int newOperation = op;

  if (!secondPath) {
    const std::string oldPath(text.Field(1));
    std::vector<char> buffer(kAtPathSize);
    std::string held;
    int failed = FindAtNewText(atTable, text.LanguageNumber(), oldPath.c_str(), buffer.data(), buffer.size());
    // At level 1 nothing above is known, so there is nothing to hold on to.
    if (failed > 1 && report != 0) {
      // The levels above the first one missing, with the rest kept as it is.
      int seen = 0;
      for (size_t i = 0; i < oldPath.size(); ++i) {
        // Stops at the boundary before the missing level. For "A - B - C" failing at level 3 that
        // is the second dash: the prefix is "A - B" and held is " C", its blank included.
        if (!IsBoundary(oldPath, i) || ++seen != failed - 1) continue;
        const std::string prefix = oldPath.substr(0, i > 0 && oldPath[i - 1] == ' ' ? i - 1 : i);
        if (FindAtNewText(atTable, text.LanguageNumber(), prefix.c_str(), buffer.data(), buffer.size()) == 0) {
          failed = 0;
          held = oldPath.substr(i + 1);
        }
        break;
      }
    }
    if (failed != 0) return fail(kMsgAtPathNotFound);
    std::string newPath = buffer.data();
    // Without a successor the record stays as it is, and this counts as done.
    if (newPath.empty() || newPath == kDeleted) return 0;

    if (symptomTable != 0 && op != 8) {
      if (const long msg = FollowRedirect(symptomTable, newPath); msg != 0) return fail(msg);
    }
    // Added after the redirect, so the held levels hang below its target, and before StorageForm,
    // which turns their dashes into marks as well.
    if (!held.empty()) newPath += " -" + held;
    newPath = StorageForm(newPath);

    if (IsRemedyOperation(op)) {
      // Operation 4 has one more field before the remedy.
      const int remedyField = op == 4 ? 3 : 2;
      const int authorField = remedyField + 1;
      if (remedyField < text.Count()) {
        if (auto code = TranslateCode(fields[remedyField], "rmd", kUserRemedyBase, rmdAssoc, RemedyAbbrevExists,
                                      [](uint16_t n, char* out, size_t size) {
                                        return RunRmdAbbrevFromNum(RemedyTable, n, out, size);
                                      }))
          fields[remedyField] = *code;
      }
      if (authorField < text.Count()) {
        if (auto code = TranslateCode(fields[authorField], "aut", kUserAuthorBase, autAssoc, AuthorAbbrevExists,
                                      [](uint16_t n, char* out, size_t size) {
                                        return RunAutAbbrevFromNum(AuthorTable, n, out, size);
                                      }))
          fields[authorField] = *code;
      }
    }

    if ((op == 5 || op == 6) && text.Count() > 4 && !fields[4].empty() && IsDigit(fields[4][0]) &&
        fields[3].empty()) {
      // The lines count levels of the old symptom, so they need the old path, not the new one.
      fields[4] = ConvertReferenceLines(symptomTable, atTable, oldPath, fields[4], text.LanguageNumber());
    }

    if (op == 8) {
      const int oldLevels = LevelCount(StorageForm(oldPath));
      const int newLevels = LevelCount(newPath);
      if (oldLevels != newLevels) {
        // A chapter alone cannot be cut to a level fewer.
        if (oldLevels == 1) return fail(kMsgAtPathNotFound);
        newOperation = 9;
        // With three old levels and two new, the old path is cut to two; with two old and three
        // new, the new path is cut to one. Either way the record becomes operation 9.
        newPath = oldLevels > newLevels ? CutLevels(StorageForm(oldPath), newLevels) : CutLevels(newPath, oldLevels - 1);
      }
    }
    fields[1] = newPath;
  } else if (text.Count() > 2) {
    std::vector<char> buffer(kAtPathSize);
    if (FindAtNewText(atTable, text.LanguageNumber(), StorageForm(fields[2]).c_str(), buffer.data(),
                      buffer.size()) == 0) {
      const std::string_view found = buffer.data();
      // The At node's path joins its levels with " - "; field 2 is looked
      // up as a stored path, as field 1 is.
      if (!found.empty() && found != kDeleted) fields[2] = StorageForm(found);
    }
  }

  std::string rebuilt;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) rebuilt += '\x01';
    rebuilt += fields[i];
  }
  // Checked before Join, as the report needs the split text.
  if (rebuilt.size() > RlogText::kMaxLength) return fail(kMsgAtTextTooLong);
  // Must come before the new text is written: the destructor would otherwise restore separators in
  // it by the old length.
  text.Join();
  // Clearing the whole field leaves no tail of a longer old text behind.
  std::memset(record.Text, 0, sizeof record.Text);
  std::memcpy(record.Text, rebuilt.data(), rebuilt.size());
  record.Operation = static_cast<uint16_t>(newOperation);
  return 0;
}
