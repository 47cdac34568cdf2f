/*
 * Prepares and carries out the conversion of log records from an old edition to the current
 * repertory. SetUp loads the association lists, finds the step's line in the index and opens the
 * tables it names; Convert then works on one record at a time. KeepConverted and RestoreConverted
 * carry the converted text and code over to a copy of the same record, so they have to follow
 * Convert for that record. The AtRun object owns the table handles until it is destroyed.
 */
#include "run_at.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "catalog_choice.h"
#include "error_report.h"
#include "fill.h"
#include "kit.h"
#include "win.h"

char OldRepAbbrev[11] = "";

namespace {

// Lines are read in pieces of at most this many characters.
constexpr size_t kIndexLineSize = 100;

void Note(const std::string& text) { xvt_dm_post_note(text.c_str()); }

// Does nothing when there is no task window.
void ArrowCursor() {
  const auto task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  if (task != NULL_WIN) xvt_win_set_cursor(task, CURSOR_ARROW);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  DbToUpper(upper.data());
  return upper;
}

// Gives at least one field, and keeps empty ones: "A||B" has three. The views point into line's
// characters, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t bar = line.find('|');
    fields.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    line.remove_prefix(bar + 1);
  }
}

// The last two fields: (first language, second language).
std::pair<std::string, std::string> LastTwo(std::string_view line) {
  // Counted from the end, so "SREP|NONE|VEL0|e|g" gives e and g. A line without a bar gives an
  // empty first name and the whole line as the second.
  const std::vector<std::string_view> fields = Fields(line);
  const size_t n = fields.size();
  return {n >= 2 ? std::string(fields[n - 2]) : std::string(), std::string(fields[n - 1])};
}

std::string TablePath(const std::string& name) { return std::string(kAtFolder) + name; }

}  // namespace

std::vector<std::string> ReadAtIndexLines(std::FILE* file) {
  std::vector<std::string> lines;
  std::array<char, kIndexLineSize> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file) != nullptr) {
    std::string_view line(buffer.data());
    // The line end has to go first, LF before CR, since trailing blanks stand in front of it.
    if (line.ends_with('\n')) line.remove_suffix(1);
    // Written on Windows: a CR before the line feed is part of the line end.
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (line.ends_with(' ')) line.remove_suffix(1);
    // Copies the characters, because the next read overwrites the buffer.
    lines.emplace_back(line);
  }
  return lines;
}

std::optional<AtStepNames> FindAtStep(const std::vector<std::string>& lines, std::string_view current,
                                      std::string_view old) {
  const std::string wantCurrent = Upper(current);
  const std::string wantOld = Upper(old);
  const auto step = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    const std::string upper = Upper(line);
    // When several lines match, the first in the index wins.
    return upper.starts_with(wantCurrent) && upper.find(wantOld) != std::string::npos;
  });
  if (step == lines.end()) return std::nullopt;

  AtStepNames names;
  std::tie(names.first, names.second) = LastTwo(*step);
  const std::vector<std::string_view> fields = Fields(*step);
  // With "SREP|PREV|VEL0|e|g" this is "PREV", and the first line beginning so, such as
  // "PREV|x|VELOLD|p|", supplies the earlier tables.
  const std::string before = fields.size() >= 2 ? Upper(fields[1]) : std::string();
  // An empty second field names no step: it would begin every line.
  if (before.empty()) return names;
  for (const std::string& line : lines) {
    if (!Upper(line).starts_with(before)) continue;
    names.hasBefore = true;
    std::tie(names.beforeFirst, names.beforeSecond) = LastTwo(line);
    break;
  }
  return names;
}

AtRun::~AtRun() {
  // Also covers a set-up that stopped halfway: handles it did not open are still 0.
  for (ZulHandle* h : {&step_.first, &step_.second, &before_.first, &before_.second}) {
    DbCloseFile(*h);
    *h = 0;
  }
}

int AtRun::SetUp() {
  // A list that did not load does not stop the set-up; Convert passes nullptr in its place.
  remedies_ = LoadAssocTable(std::string(kAtFolder) + "remed.txt");
  authors_ = LoadAssocTable(std::string(kAtFolder) + "author.txt");
  // The buffer is zeroed, so it holds an empty text until KeepConverted fills it.
  converted_.reset(new (std::nothrow) char[kRlogTextSize]());
  if (!converted_) {
    Note(RlogMessageText(31));
    ArrowCursor();
    return 0;
  }
  std::vector<std::string> lines;
  {
    const WinFile index = WinOpenFile(std::string(kAtFolder) + "index.txt", "r");
    if (!index) {
      Note(RlogMessageText(kMsgAtIndexNotOpened));
      ArrowCursor();
      return 0;
    }
    lines = ReadAtIndexLines(index.get());
  }
  // The own log's path is built from the upper-cased abbreviation too.
  DbToUpper(CurrentCatalog.CatalogAbbrev);
  DbToUpper(OldRepAbbrev);
  const std::optional<AtStepNames> names = FindAtStep(lines, CurrentCatalog.CatalogAbbrev, OldRepAbbrev);
  if (!names) {
    Note(RlogMessageText(kMsgAtNoStep));
    ArrowCursor();
    return 0;
  }
  for (auto [name, handle] : {std::pair{&names->first, &step_.first}, std::pair{&names->second, &step_.second}}) {
    // An empty second name leaves the handle 0, which makes TablesFor use the first language's
    // tables for both.
    if (handle == &step_.second && name->empty()) break;
    const std::string path = TablePath(*name);
    *handle = ZulOpenAt(path.c_str(), 0, 1);
    if (*handle == 0) {
      Note(FillTemplate(RlogMessageText(kMsgAtTableNotOpened), {KovraError, path}));
      return 0;
    }
  }
  if (names->hasBefore) {
    // An earlier step's table that cannot be opened is simply absent.
    before_.first = ZulOpenAt(TablePath(names->beforeFirst).c_str(), 0, 1);
    if (!names->beforeSecond.empty()) before_.second = ZulOpenAt(TablePath(names->beforeSecond).c_str(), 0, 1);
  }
  return 1;
}

AtRun::Pair AtRun::TablesFor(const RlogRecord& record) const {
  // The text begins with the language digit. If the step has a second table but the earlier step
  // has none, the earlier handle is 0 and Convert skips that pass.
  if (record.Text[0] == '1' && step_.second != 0) return {step_.second, before_.second};
  return {step_.first, before_.first};
}

int AtRun::Convert(RlogRecord& record, ZulHandle symptomTable, std::FILE* errorFile) {
  const auto [atStep, atBefore] = [&] {
    const Pair p = TablesFor(record);
    return std::pair{p.first, p.second};
  }();
  const AssocList* remedies = remedies_ ? &*remedies_ : nullptr;
  const AssocList* authors = authors_ ? &*authors_ : nullptr;
  // The first pass is silent because a failure here may still be mended by the earlier step.
  int answer = ConvertRlogToNewRepertory(symptomTable, atStep, record, errorFile, 1, 0, remedies, authors);
  if (answer != 0) {
    if (atBefore != 0) {
      // Turns the old path into one the step's table knows: in the tests "Nowhere - Older" becomes
      // "Mind - Worry", which the last pass turns into "Mind - Anxiety". The answer is not used,
      // as that last pass decides.
      ConvertRlogToNewRepertory(0, atBefore, record, errorFile, 1, 1, remedies, authors);
    }
    answer = ConvertRlogToNewRepertory(symptomTable, atStep, record, errorFile, 1, 1, remedies, authors);
  }
  // Taken now because RestoreConverted needs the code as the conversion left it.
  operation_ = record.Operation;
  return answer;
}

ZulHandle AtRun::TableFor(const RlogRecord& record) const { return TablesFor(record).first; }

void AtRun::KeepConverted(const RlogRecord& record) {
  // The bound leaves room for the NUL even when the text fills the record.
  const size_t length = strnlen(record.Text, kRlogTextSize - 1);
  std::memcpy(converted_.get(), record.Text, length);
  converted_[length] = '\0';
}

void AtRun::RestoreConverted(RlogRecord& record) const {
  record.Operation = operation_;
  // The added byte copies the NUL, which cuts off whatever longer text the record held.
  std::memcpy(record.Text, converted_.get(), strnlen(converted_.get(), kRlogTextSize - 1) + 1);
}
