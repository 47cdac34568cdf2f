#include "symptom_precheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch.h"
#include "error_report.h"
#include "new_symptom.h"
#include "own_log_add.h"
#include "run_engine.h"
#include "text_listing.h"

namespace {

constexpr char kLevelMark = '\x02';
constexpr std::string_view kJoin = kSymptomLevelJoin;

// The record's text split for the length of a call, joined again on
// every way out.
class SplitText {
 public:
  explicit SplitText(RlogRecord& record) : record_(record), length_(std::strlen(record.Text)) {
    GetRlogFieldOffsets(record_.Text, offsets_);
  }
  ~SplitText() { Join(); }
  SplitText(const SplitText&) = delete;
  SplitText& operator=(const SplitText&) = delete;

  const char* Field(int i) const { return record_.Text + offsets_[i]; }
  const RlogFieldOffsets& Offsets() const { return offsets_; }
  // The language number of the path: digit '0' the first language.
  int LanguageNumber() const {
    const char digit = Field(0)[0];
    return digit >= '0' && digit <= '9' ? digit - '0' + 1 : 1;
  }
  void Join() {
    if (joined_) return;
    RestoreRlogSeparators(record_.Text, length_);
    joined_ = true;
  }
  size_t Length() const { return length_; }

 private:
  RlogRecord& record_;
  size_t length_;
  RlogFieldOffsets offsets_{};
  bool joined_ = false;
};

void Report(std::FILE* errorFile, long msgId, RlogRecord& record, const SplitText& text, int kind) {
  ReportRlogError(errorFile, msgId, record, &text.Offsets(), kind);
}

bool Resolves(ZulHandle symptomTable, int language, const std::string& path) {
  uint32_t number = 0;
  uint16_t position = 0;
  return GetSptNumFromExactText(symptomTable, language, path.c_str(), &number, &position) == 0;
}

std::string WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The path's levels cut at each 0x02: the chapter, then each level
// without the blank that follows its 0x02; all without trailing blanks.
std::vector<std::string> LevelsOf(std::string_view path) {
  std::vector<std::string> levels;
  for (bool first = true;; first = false) {
    if (!first && !path.empty() && path.front() == ' ') path.remove_prefix(1);
    const size_t at = path.find(kLevelMark);
    levels.push_back(WithoutTrailingBlanks(path.substr(0, at)));
    if (at == std::string_view::npos) return levels;
    path.remove_prefix(at + 1);
  }
}

std::string ChildPath(const std::string& parent, const std::string& level) {
  return parent + std::string(kJoin) + level;
}

// The path of a symptom by its key in the language; empty when it cannot
// be read whole.
std::string PathOf(ZulHandle symptomTable, int language, uint32_t number, uint16_t position) {
  std::vector<char> buffer(kRlogTextSize);
  if (GetLevelsFromSptNum(symptomTable, language, buffer.data(), buffer.size(), number, position) != 0) return {};
  return buffer.data();
}

// The tables a creator hands on to RlogNewSpt.
struct CreatorTables {
  ZulHandle symptoms, extracts, words1, words2, notes, links, relations, paired;
};

// An operation-8 or operation-9 record built from the record under test,
// in a buffer of its own.
class BuiltRecord {
 public:
  bool Allocated() const { return built_ != nullptr; }

  // False when the text would not fit a record.
  bool Build(const RlogRecord& under, const char* languageDigit, int operation, const std::string& path,
             const std::string& level) {
    const std::string text = std::string(languageDigit) + '\x01' + path + '\x01' + languageDigit + '\x01' +
                             level + '\x01' + "1" + '\x01';
    if (text.size() >= kRlogTextSize) return false;
    std::memset(built_.get(), 0, sizeof *built_);
    built_->Word0 = under.Word0;
    built_->RlogId = under.RlogId;
    built_->Date = under.Date;
    built_->Time = under.Time;
    built_->User = under.User;
    built_->SymptomId = 0;
    built_->Operation = static_cast<uint16_t>(operation);
    std::memcpy(built_->Text, text.data(), text.size());
    return true;
  }
  RlogRecord& Record() { return *built_; }
  int Apply(std::FILE* errorFile, const CreatorTables& t) {
    return RlogNewSpt(*built_, errorFile, t.symptoms, t.extracts, t.words1, t.words2, t.notes, t.paired,
                      t.relations, t.links, 0, 2, "");
  }

 private:
  std::unique_ptr<RlogRecord> built_{new (std::nothrow) RlogRecord};
};

// The symptom after which a new level goes among the children of parent:
// the last child whose first-language text sorts before the level's or
// with it (bytes compared); false when the level goes first.
bool PrecedingSibling(ZulHandle symptomTable, uint32_t parentNumber, uint16_t parentPosition,
                      const std::string& level, uint32_t& number, uint16_t& position) {
  auto child = std::make_unique<SymptomRecord>();
  ZulClearSymptom(child.get());
  child->ParentNumber = parentNumber;
  child->ParentPosition = parentPosition;
  bool found = false;
  for (int rc = ZulFindFullSymptom(symptomTable, child.get(), 4, kZulAtOrAfter);
       rc == 0 && child->ParentNumber == parentNumber && child->ParentPosition == parentPosition;
       rc = ZulFindFullSymptom(symptomTable, child.get(), 4, kZulNext)) {
    if (std::string_view(child->Text1) > std::string_view(level)) break;
    number = child->SymptomNumber;
    position = child->SymptomPosition;
    found = true;
  }
  return found;
}

}  // namespace

int AddRlogSymptomUnderHoldingLevel(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable,
                                    ZulHandle extractTable, ZulHandle word1Table, ZulHandle word2Table,
                                    ZulHandle noteTable, ZulHandle linkTable, ZulHandle relationTable,
                                    ZulHandle pairedSymptomTable, int /*checkMode*/, int /*createMode*/,
                                    int /*addNotFound*/) {
  const CreatorTables tables{symptomTable, extractTable, word1Table, word2Table,
                             noteTable,   linkTable,    relationTable, pairedSymptomTable};
  SplitText text(record);
  const int language = text.LanguageNumber();
  const std::string digit = text.Field(0);
  const std::string path = text.Field(1);
  const size_t firstMark = path.find(kLevelMark);
  // A chapter alone: the applier meets the missing path itself.
  if (firstMark == std::string::npos) return 0;

  BuiltRecord built;
  if (!built.Allocated()) {
    Report(errorFile, kMsgNoCreatorMemory, record, text, kRlogErrorKind);
    return 1;
  }
  const std::string holding = RlogMessageText(kMsgHoldingLevel);
  const std::vector<std::string> levels = LevelsOf(path);
  // Checked before anything is created: a level to make must have a text,
  // and the re-rooted path must still fit the record.
  bool creatable = !holding.empty() && text.Length() + holding.size() + kJoin.size() < kRlogTextSize;
  for (size_t i = 1; i < levels.size(); ++i) creatable = creatable && !levels[i].empty();
  if (!creatable) {
    Report(errorFile, kMsgSymptomNotFound, record, text, kRlogErrorKind);
    return 1;
  }
  // Every built record is checked to fit before it is applied; one that
  // does not is the record's own missing path.
  auto apply = [&](int operation, const std::string& at, const std::string& level) {
    if (!built.Build(record, digit.c_str(), operation, at, level)) {
      Report(errorFile, kMsgSymptomNotFound, record, text, kRlogErrorKind);
      return 1;
    }
    return built.Apply(errorFile, tables) == kRlogApplied ? 0 : 1;
  };

  const std::string holdingPath = ChildPath(levels[0], holding);
  if (!Resolves(symptomTable, language, holdingPath) && apply(kRlogNewChild, levels[0], holding) != 0) return 1;
  std::string parent = holdingPath;
  for (size_t i = 1; i < levels.size(); ++i) {
    const std::string levelPath = ChildPath(parent, levels[i]);
    if (!Resolves(symptomTable, language, levelPath)) {
      uint32_t parentNumber = 0;
      uint16_t parentPosition = 0;
      if (GetSptNumFromExactText(symptomTable, language, parent.c_str(), &parentNumber, &parentPosition) != 0) {
        Report(errorFile, kMsgSymptomNotFound, record, text, kRlogErrorKind);
        return 1;
      }
      uint32_t number = 0;
      uint16_t position = 0;
      const int rc = PrecedingSibling(symptomTable, parentNumber, parentPosition, levels[i], number, position)
                         ? apply(kRlogNewSibling, PathOf(symptomTable, language, number, position), levels[i])
                         : apply(kRlogNewChild, parent, levels[i]);
      if (rc != 0) return 1;
    }
    parent = levelPath;
  }
  text.Join();

  // Chapter, holding level, then the former levels: the insertion goes
  // after the first 0x02 and the blank after it.
  std::string rewritten(record.Text);
  const size_t at = std::min(static_cast<size_t>(text.Offsets()[1]) + firstMark + 2, rewritten.size());
  rewritten.insert(at, holding + std::string(kJoin));
  std::memcpy(record.Text, rewritten.c_str(), rewritten.size() + 1);
  return 0;
}

int CreateMissingRlogLevels(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable,
                            ZulHandle extractTable, ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable,
                            ZulHandle linkTable, ZulHandle relationTable, ZulHandle pairedSymptomTable,
                            int /*checkMode*/, int /*createMode*/, int /*atMode*/, long* nextId,
                            ZulHandle ownLog) {
  const CreatorTables tables{symptomTable, extractTable, word1Table, word2Table,
                             noteTable,   linkTable,    relationTable, pairedSymptomTable};
  long next = nextId != nullptr ? *nextId : record.RlogId;
  SplitText text(record);
  const int language = text.LanguageNumber();
  const std::string digit = text.Field(0);
  BuiltRecord built;
  if (!built.Allocated()) {
    Report(errorFile, kMsgNoCreatorMemory, record, text, kRlogErrorKind);
    return 1;
  }

  // A path written with " - " between its levels: each such '-' becomes
  // a level mark, but for one inside a number range such as 10 - 20.
  std::string path = text.Field(1);
  if (!path.empty()) {
    const char* first = path.data();
    const char* last = first + path.size() - 1;
    const char* levelStart = first;
    for (char* c = path.data(); c <= last; ++c) {
      if (IsLevelSeparator(c, levelStart, last, first) == 1) {
        *c = kLevelMark;
        levelStart = c + 2;
      }
    }
  }

  const std::vector<std::string> levels = LevelsOf(path);
  std::string prefix = levels[0];  // the chapter is never created
  for (size_t i = 1; i < levels.size(); ++i) {
    const std::string levelPath = ChildPath(prefix, levels[i]);
    if (!Resolves(symptomTable, language, levelPath)) {
      if (levels[i].empty() || !built.Build(record, digit.c_str(), kRlogNewChild, prefix, levels[i])) {
        Report(errorFile, kMsgSymptomNotFound, record, text, kRlogErrorKind);
        return 1;
      }
      if (built.Apply(errorFile, tables) != kRlogApplied) return 1;
      // Only an applied level is recorded, and only it takes an id. The
      // applier may have touched the text: the copy is built afresh.
      const auto id = static_cast<int32_t>(next++);
      if (nextId != nullptr) *nextId = next;
      if (ownLog != 0 && built.Build(record, digit.c_str(), kRlogNewChild, prefix, levels[i])) {
        built.Record().RlogId = id;
        AddToOwnLog(ownLog, built.Record(), errorFile, id);
      }
    }
    prefix = levelPath;
  }
  return 0;
}

int CheckRlogSymptom(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                     ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle linkTable,
                     ZulHandle relationTable, ZulHandle pairedSymptomTable, int /*checkMode*/, int addNotFound,
                     int atMode, long* nextFreeId, ZulHandle ownLog, ZulHandle /*runLog*/) {
  const int operation = record.Operation;
  if (operation == 16 || operation == 17) return 1;
  SplitText text(record);
  const int language = text.LanguageNumber();
  uint32_t number = 0;
  uint16_t position = 0;

  if (GetSptNumFromExactText(symptomTable, language, text.Field(1), &number, &position) != 0) {
    if (addNotFound != 0) {
      switch (operation) {
        // Operations 1, 2, 10 and 15 take from a symptom: one created
        // for them would stay behind empty.
        case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 14: case 18:
          text.Join();
          return AddRlogSymptomUnderHoldingLevel(record, errorFile, symptomTable, extractTable, word1Table,
                                                 word2Table, noteTable, linkTable, relationTable,
                                                 pairedSymptomTable, 0, 1, addNotFound) == 0
                     ? 1
                     : 0;
        default:
          Report(errorFile, kMsgSymptomNotFound, record, text, kRlogErrorKind);
          return 0;
      }
    }
    if (atMode != 0 && language == 1) {
      text.Join();
      if (CreateMissingRlogLevels(record, errorFile, symptomTable, extractTable, word1Table, word2Table, noteTable,
                                  linkTable, relationTable, pairedSymptomTable, 0, 1, atMode, nextFreeId,
                                  ownLog) == 0) {
        return 1;
      }
      SplitText again(record);
      Report(errorFile, kMsgLevelsNotCreated, record, again, kRlogWarningKind);
      return 0;
    }
    // In the At mode the applier meets the missing path and says so again.
    Report(errorFile, kMsgSymptomNotFound, record, text, kRlogErrorKind);
    return atMode != 0 ? 1 : 0;
  }

  if (operation == 7 || operation == kRlogNewSibling || operation == kRlogNewChild) {
    // The path the new symptom or the new text would take.
    std::string destination = PathOf(symptomTable, language, number, position);
    if (operation == kRlogNewChild) {
      destination += kJoin;
    } else if (const size_t mark = destination.rfind(kLevelMark); mark != std::string::npos) {
      destination.resize(mark + 1);
      destination += ' ';
    } else {
      destination.clear();  // a chapter: the new text alone
    }
    destination += text.Field(operation == 7 ? 4 : 3);
    const bool sameText = operation == 7 && std::strcmp(text.Field(3), text.Field(4)) == 0;
    if (!sameText && Resolves(symptomTable, language, destination)) {
      Report(errorFile, kMsgDestinationExists, record, text, kRlogWarningKind);
      return 0;
    }
    return 1;
  }

  // A twin that differs only in case follows the symptom in text order;
  // only a symptom actually read there is compared.
  auto symptom = std::make_unique<SymptomRecord>();
  ZulClearSymptom(symptom.get());
  symptom->SymptomNumber = number;
  symptom->SymptomPosition = position;
  if (ZulFindFullSymptom(symptomTable, symptom.get(), 0, kZulEqual) == 0 &&
      ZulFindFullSymptom(symptomTable, symptom.get(), language == 1 ? 1 : 3, kZulNext) == 0) {
    std::string next = PathOf(symptomTable, language, symptom->SymptomNumber, symptom->SymptomPosition);
    std::string wanted = text.Field(1);
    DbToLower(next.data());
    DbToLower(wanted.data());
    if (!next.empty() && next == wanted) {
      Report(errorFile, kMsgCaseTwin, record, text, kRlogErrorKind);
      return 0;
    }
  }
  return 1;
}
