#include "text_entry_reader.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "symptom_records.h"
#include "zul.h"

namespace {

using std::string_view;

constexpr char kFieldSeparator = '\x01';
// Widths of the values an entry gives back: a level and every symptom
// text; a link's description and file name; the catalogue abbreviations.
constexpr size_t kLevelWidth = 100;
constexpr size_t kDescriptionWidth = 255;
constexpr size_t kFileNameWidth = 512;
constexpr size_t kRemedyWidth = 15;
constexpr size_t kAuthorWidth = 20;
constexpr size_t kTextWidth = kRlogTextSize - 1;
constexpr size_t kListingSeparatorDashes = 105;
constexpr size_t kSeparatorDashes = 10;
constexpr size_t kTrailerPrefix = 15;
constexpr size_t kOtherPairPrefix = 10;
constexpr size_t kErrorDashes = 76;
constexpr int kLanguages = 12;
// Dates below this day number are no dates.
constexpr long kFirstDay = 29000;

constexpr long kMsgNoOperation = 5347;
constexpr long kMsgNoPath = 5355;
constexpr long kMsgNoTrailer = 9865;
constexpr long kMsgTooLong = 9866;
constexpr long kMsgErrorHeading = 2732;
constexpr long kMsgOperationLabel = 2730;

bool StartsWith(string_view text, string_view prefix) {
  return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}
// An empty text is found nowhere: a message the table lacks is empty.
bool Holds(string_view text, string_view part) { return !part.empty() && text.find(part) != string_view::npos; }

string_view TrimEnd(string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}
string_view TrimStart(string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}
string_view From(string_view text, size_t position) {
  return position < text.size() ? text.substr(position) : string_view{};
}

// The number at the start of text as atol reads it, kept within 32 bits.
long LeadingNumber(string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<long>(negative ? -value : value);
}

bool IsDigitOneToNine(string_view line) { return !line.empty() && line[0] >= '1' && line[0] <= '9'; }

std::string RawMessage(ZulHandle table, long id, int language) {
  if (table == 0) return {};
  char buffer[106] = {};
  return KovraMessage(table, id, language, buffer);
}
// A label or template as the listing takes it: a language without the text
// uses the first language's.
std::string Label(ZulHandle table, long id, int language) {
  std::string text = RawMessage(table, id, language);
  if (text.empty() && language != 1) text = RawMessage(table, id, 1);
  return text;
}

// The texts an entry of one language is recognised by.
struct Vocabulary {
  std::array<std::string, 19> names;  // by operation code; only the language's own
  std::string digitList;              // 3102, operation 6 with a list of references
  std::string after;                  // 3115
  std::string previous;               // 3116
  std::string next;                   // 3118
  std::string otherPrevious;          // 3119
  std::string otherNext;              // 3120
  std::string target;                 // 3254
  std::string range;                  // 3255
  std::string link;                   // 3423
  std::string trailer;                // 2729 up to its 15th character or first conversion
  std::string oldMarks;               // 5511
  std::string newMarks;               // 5512
  std::array<std::string, 8> noteKinds;   // 2610 to 2617
  std::array<std::string, 4> moveModes;   // 3224 to 3227
  std::array<std::string, 3> splitModes;  // 3209 to 3211, less their last five characters
  std::array<std::string, 4> mergeRules;  // 3212 to 3215
};

Vocabulary BuildVocabulary(ZulHandle table, int language) {
  Vocabulary v;
  for (int op = 1; op <= 18; ++op) v.names[static_cast<size_t>(op)] = RawMessage(table, 2628 + op, language);
  v.digitList = RawMessage(table, 3102, language);
  v.after = Label(table, 3115, language);
  v.previous = Label(table, 3116, language);
  v.next = Label(table, 3118, language);
  v.otherPrevious = Label(table, 3119, language);
  v.otherNext = Label(table, 3120, language);
  v.target = Label(table, 3254, language);
  v.range = Label(table, 3255, language);
  v.link = Label(table, 3423, language);
  v.trailer = Label(table, 2729, language);
  v.trailer = v.trailer.substr(0, std::min(kTrailerPrefix, v.trailer.find('%')));
  v.oldMarks = Label(table, 5511, language);
  v.newMarks = Label(table, 5512, language);
  for (size_t i = 0; i < v.noteKinds.size(); ++i) v.noteKinds[i] = Label(table, 2610 + static_cast<long>(i), language);
  for (size_t i = 0; i < v.moveModes.size(); ++i) v.moveModes[i] = Label(table, 3224 + static_cast<long>(i), language);
  for (size_t i = 0; i < v.splitModes.size(); ++i) {
    const std::string mode = Label(table, 3209 + static_cast<long>(i), language);
    // The last five characters vary with the mode's number; five or fewer
    // leave nothing to look for.
    v.splitModes[i] = mode.size() > 5 ? mode.substr(0, mode.size() - 5) : std::string();
  }
  for (size_t i = 0; i < v.mergeRules.size(); ++i) v.mergeRules[i] = Label(table, 3212 + static_cast<long>(i), language);
  return v;
}

// A listing of many thousand entries reads the same texts for each: they
// are fetched once per message table (handles are never reused).
const Vocabulary& VocabularyOf(ZulHandle table, int language) {
  static ZulHandle cachedTable = 0;
  static std::array<std::unique_ptr<Vocabulary>, kLanguages + 1> cache;
  if (table != cachedTable) {
    for (auto& v : cache) v.reset();
    cachedTable = table;
  }
  auto& slot = cache[static_cast<size_t>(language)];
  if (!slot) slot = std::make_unique<Vocabulary>(BuildVocabulary(table, language));
  return *slot;
}

struct Line {
  std::string raw;  // as read, its line end included
  long offset = 0;  // of its first byte in the input

  // The line without its line end; a CR before the line feed belongs to it.
  string_view Content() const {
    string_view text = raw;
    if (!text.empty() && text.back() == '\n') {
      text.remove_suffix(1);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
    return text;
  }
  bool Blank() const { return Content().empty(); }
  // Ten dashes at its start: the separator after an entry's trailer.
  bool Separator() const {
    const string_view text = Content();
    return text.size() >= kSeparatorDashes && text.find_first_not_of('-') >= kSeparatorDashes;
  }
  // Exactly the separator the listing writes.
  bool ListingSeparator() const {
    const string_view text = Content();
    return text.size() == kListingSeparatorDashes && text.find_first_not_of('-') == string_view::npos;
  }
};

// The lines of one entry, each read whole when first asked for.
class LineSource {
 public:
  LineSource(std::FILE* input, long start) : input_(input), next_(start) {}
  ~LineSource() { free(buffer_); }
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // Line i of the entry, or nullptr past the end of the input.
  const Line* At(size_t i) {
    while (lines_.size() <= i && !ended_) ReadOne();
    return i < lines_.size() ? &lines_[i] : nullptr;
  }
  long OffsetOf(size_t i) {
    const Line* line = At(i);
    return line != nullptr ? line->offset : next_;
  }
  // Leaves the input at the start of line i, where the entry ends.
  void LeaveAt(size_t i) {
    const long end = OffsetOf(i);
    if (end != next_) std::fseek(input_, end, SEEK_SET);
  }

 private:
  void ReadOne() {
    const ssize_t n = ::getline(&buffer_, &capacity_, input_);
    if (n <= 0) {
      ended_ = true;
      return;
    }
    lines_.push_back({std::string(buffer_, static_cast<size_t>(n)), next_});
    next_ += static_cast<long>(n);
  }

  std::FILE* input_;
  long next_;
  bool ended_ = false;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  std::deque<Line> lines_;  // a line stays where it is while more are read
};

// The value after a label line's "label:" and the blank after it; none
// when the line (leading blanks passed over) does not begin so.
std::optional<string_view> LabelValue(string_view line, string_view label) {
  line = TrimStart(line);
  if (!StartsWith(line, label) || line.size() <= label.size() || line[label.size()] != ':') return std::nullopt;
  string_view value = line.substr(label.size() + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return TrimEnd(value);
}

// The text after a line's first ':' and the character after it.
string_view AfterColon(string_view line) {
  const size_t colon = line.find(':');
  return colon == string_view::npos ? string_view{} : TrimEnd(From(line, colon + 2));
}

// The fixed texts of a printf template between its conversions.
std::vector<std::string> FixedParts(string_view tmpl) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      parts.back() += tmpl[i];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
      parts.back() += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < tmpl.size() && std::strchr("-0+ #.0123456789hljzt", tmpl[j]) != nullptr) ++j;
    if (j < tmpl.size()) {
      parts.emplace_back();
      i = j;
    } else {
      parts.back() += tmpl.substr(i);
      break;
    }
  }
  return parts;
}

// " - " and the level joiner: the listing shows a path's joiner as '-'.
std::string DashesToJoiners(string_view path) {
  std::string out(path);
  for (size_t i = 1; i + 1 < out.size(); ++i) {
    if (out[i] == '-' && out[i - 1] == ' ' && out[i + 1] == ' ') out[i] = '\x02';
  }
  return out;
}

// A cross-reference list (first line beginning with a digit) keeps only its
// reference lines; any other text stays whole.
std::string ReferenceLines(const std::string& text) {
  if (!IsDigitOneToNine(text)) return text;
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const string_view line(text.data() + start, end - start);
    if (IsDigitOneToNine(line)) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

class EntryReader {
 public:
  enum class Outcome { kParsed, kEnd, kRejected };

  EntryReader(std::FILE* input, long start, const TextListingSettings& settings)
      : lines_(input, start), settings_(settings) {}

  Outcome Read() {
    SkipBlank();
    if (Current() == nullptr) return Outcome::kEnd;
    first_ = cursor_;
    const string_view line = Current()->Content();
    if (!FindOperation(line)) {
      ToSeparator();
      return Reject(kMsgNoOperation, first_);
    }
    v_ = &VocabularyOf(settings_.messages, language_);
    FindTrailers();
    const size_t dot = line.rfind('.');
    digit_ = dot == string_view::npos ? 0 : LeadingNumber(line.substr(dot + 1));
    other_ = digit_ == 1 ? 0 : 1;
    FirstLine(line);
    ++cursor_;
    if (operation_ == 11) {
      // The line of message 3254 stands between the first line and the levels.
      SkipBlank();
      if (!v_->target.empty() && Usable() && !Current()->Blank()) ++cursor_;
    }

    SkipBlank();
    if (Current() == nullptr) return Reject(kMsgNoTrailer, first_);
    if (IsTrailer(*Current())) {
      const size_t trailer = cursor_++;
      AfterTrailer();
      return Reject(kMsgNoPath, trailer);
    }
    if (Current()->Separator()) {
      ++cursor_;
      return Reject(kMsgNoTrailer, first_);
    }

    text_ = std::to_string(digit_);
    text_ += kFieldSeparator;
    Details();

    // The trailer; a separator before it ends an entry that lost its own.
    for (;; ++cursor_) {
      const Line* at = Current();
      if (at == nullptr) return Reject(kMsgNoTrailer, first_);
      if (IsTrailer(*at)) break;
      if (at->Separator()) {
        ++cursor_;
        return Reject(kMsgNoTrailer, first_);
      }
    }
    Trailer(Current()->Content());
    ++cursor_;
    AfterTrailer();
    if (tooLong_ || text_.size() > kTextWidth) return Reject(kMsgTooLong, first_);
    return Outcome::kParsed;
  }

  // What the record takes from a parsed entry.
  int operation() const { return operation_; }
  const std::string& text() const { return text_; }
  long id() const { return id_; }
  long day() const { return day_; }
  long user() const { return user_; }
  long uniqueId() const { return uniqueId_; }

  long reason() const { return reason_; }
  const Line* lineInHand() { return lines_.At(inHand_); }
  long start() { return lines_.OffsetOf(0); }
  long end() { return lines_.OffsetOf(cursor_); }
  void LeaveInput() { lines_.LeaveAt(cursor_); }

 private:
  const Line* Current() { return lines_.At(cursor_); }
  // The trailer of any language: a label the entry's language lacks is
  // listed in the first language's words, so the operation's name may be
  // found in a language other than the one of the trailer.
  bool IsTrailer(const Line& line) const {
    for (const std::string* trailer : trailers_) {
      if (StartsWith(line.Content(), *trailer)) return true;
    }
    return false;
  }
  void FindTrailers() {
    trailers_.push_back(&v_->trailer);
    for (int language = 1; language <= kLanguages; ++language) {
      const std::string& trailer = VocabularyOf(settings_.messages, language).trailer;
      bool known = trailer.empty();
      for (const std::string* t : trailers_) known = known || *t == trailer;
      if (!known) trailers_.push_back(&trailer);
    }
  }
  // A line a field may be read from: neither the trailer nor a separator.
  bool Usable() {
    const Line* at = Current();
    return at != nullptr && !IsTrailer(*at) && !at->Separator();
  }
  void SkipBlank() {
    while (Current() != nullptr && Current()->Blank()) ++cursor_;
  }
  // The next line as a single-line value, trimmed; empty when the line is
  // the trailer or a separator, which stays in hand.
  std::string TakeLine(size_t width) {
    if (!Usable()) return {};
    const string_view value = TrimEnd(Current()->Content());
    ++cursor_;
    Width(value, width);
    return std::string(value);
  }
  void Width(string_view value, size_t width) {
    if (value.size() > width) tooLong_ = true;
  }
  // Consecutive non-blank lines, each trimmed.
  std::vector<std::string> Block() {
    std::vector<std::string> block;
    while (Usable() && !Current()->Blank()) block.push_back(TakeLine(kLevelWidth));
    return block;
  }
  void Add(string_view field, bool last = false) {
    text_ += field;
    if (!last) text_ += kFieldSeparator;
  }
  void AddNumber(long n, bool last = false) { Add(std::to_string(n), last); }
  std::string Joined(const std::vector<std::string>& levels) const {
    std::string path;
    for (const std::string& level : levels) {
      if (!path.empty()) path += kSymptomLevelJoin;
      path += level;
    }
    return path;
  }

  bool FindOperation(string_view line) {
    for (int language = 1; language <= kLanguages && operation_ == 0; ++language) {
      const Vocabulary& v = VocabularyOf(settings_.messages, language);
      size_t longest = 0;
      for (int op = 1; op <= 18; ++op) {
        const std::string& name = v.names[static_cast<size_t>(op)];
        if (StartsWith(line, name) && name.size() >= longest) {
          operation_ = op;
          nameLength_ = longest = name.size();
        }
      }
      if (operation_ != 0) language_ = language;
    }
    for (int language = 1; language <= kLanguages && operation_ == 0; ++language) {
      const std::string& name = VocabularyOf(settings_.messages, language).digitList;
      if (StartsWith(line, name)) {
        operation_ = 6;
        nameLength_ = name.size();
        language_ = language;
      }
    }
    return operation_ != 0;
  }

  // Remedy, degree and author after the first ':' of the first line, and
  // for operation 1 the old degree before the second '['.
  void RemedyPart(string_view line) {
    const size_t colon = line.find(':', nameLength_);
    if (colon == string_view::npos) return;
    const size_t start = std::min(colon + 2, line.size());
    const size_t blank = std::min(line.find(' ', start), line.size());
    remedy_ = line.substr(start, blank - start);
    Width(remedy_, kRemedyWidth);
    const size_t open = line.find('[', blank);
    if (open == string_view::npos) return;
    degree_ = DegreeBefore(line, open);
    const size_t close = std::min(line.find(']', open + 1), line.size());
    author_ = line.substr(open + 1, close - open - 1);
    Width(author_, kAuthorWidth);
    if (operation_ == 1) {
      const size_t second = line.find('[', close);
      if (second != string_view::npos) oldDegree_ = DegreeBefore(line, second);
    }
    rest_ = close;
  }
  // The word that ends at the blank before a '['.
  static std::string DegreeBefore(string_view line, size_t open) {
    size_t end = open;
    if (end > 0 && line[end - 1] == ' ') --end;
    size_t start = end;
    while (start > 0 && line[start - 1] != ' ') --start;
    return std::string(line.substr(start, end - start));
  }
  // 1-based index of the last of texts that occurs in line, else 0.
  template <size_t N>
  static long LastOccurring(string_view line, const std::array<std::string, N>& texts, size_t first = 0,
                            size_t count = N) {
    long found = 0;
    for (size_t i = 0; i < count; ++i) {
      if (Holds(line, texts[first + i])) found = static_cast<long>(i) + 1;
    }
    return found;
  }

  void FirstLine(string_view line) {
    const string_view afterName = From(line, nameLength_);
    switch (operation_) {
      case 1:
      case 2:
      case 3:
        RemedyPart(line);
        break;
      case 4:
      case 14:
      case 15: {
        remedy_ = author_ = degree_ = "0";
        const bool colon = line.find(':') != string_view::npos;
        if (colon) RemedyPart(line);
        const long kind = LastOccurring(From(line, std::max(rest_, nameLength_)), v_->noteKinds, colon ? 3 : 0, 5);
        noteType_ = kind == 0 ? 1 : kind;
        break;
      }
      case 8:
        Reference(line);
        break;
      case 11:
        mode_ = LastOccurring(afterName, v_->moveModes);
        if (mode_ == 0) mode_ = 4;  // copy after the target, as any other value does
        break;
      case 12:
        mode_ = LastOccurring(afterName, v_->splitModes);
        if (mode_ == 0) mode_ = 3;
        break;
      case 13:
        mode_ = LastOccurring(afterName, v_->mergeRules);
        if (mode_ == 0) mode_ = 3;  // the degrees stay
        break;
      default:
        break;
    }
  }

  // Operation 8's reference symptom: quoted, up to the last quote before the
  // " (" of the number, so a quote inside it stays.
  void Reference(string_view line) {
    size_t start = std::string::npos;
    const std::string fixed = " " + v_->after + " '";
    if (!v_->after.empty() && From(line, nameLength_).substr(0, fixed.size()) == fixed) {
      start = nameLength_ + fixed.size();
    } else {
      const size_t quote = line.find('\'', nameLength_);
      if (quote == string_view::npos) return;
      start = quote + 1;
    }
    const size_t number = line.rfind(" (");
    size_t end = number != string_view::npos && number >= start ? line.rfind('\'', number) : string_view::npos;
    if (end == string_view::npos || end < start) end = line.find('\'', start);
    if (end == string_view::npos) end = line.size();
    reference_ = line.substr(start, end - start);
    Width(reference_, kLevelWidth);
  }

  // Lines of a text up to the trailer, the listing's own separator, or (for
  // an old text) the label of the new text after a blank line; the line end
  // and blank line the listing adds after the text are dropped, CR LF
  // becomes LF.
  std::string MultiLineText(bool upToNewLabel) {
    std::vector<string_view> lines;
    for (const Line* at; (at = Current()) != nullptr; ++cursor_) {
      if (IsTrailer(*at) || at->ListingSeparator()) break;
      const string_view content = at->Content();
      if (upToNewLabel && (lines.empty() || lines.back().empty()) && LabelValue(content, v_->next)) break;
      lines.push_back(content);
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += '\n';
      text += lines[i];
    }
    if (text.size() > kTextWidth) tooLong_ = true;
    return text;
  }

  // The old and new texts of operations 4, 5 and 6 under their labels; key
  // is the value on the first label line (slot or language digit).
  void OldAndNew(std::string& key, std::string& oldText, std::string& newText) {
    SkipBlank();
    if (!Usable()) return;
    const string_view content = Current()->Content();
    if (const auto value = LabelValue(content, v_->previous)) {
      key = *value;
      ++cursor_;
      oldText = MultiLineText(true);
      if (Usable() && LabelValue(Current()->Content(), v_->next)) ++cursor_;
      newText = MultiLineText(false);
    } else if (const auto value = LabelValue(content, v_->next)) {
      key = *value;
      ++cursor_;
      newText = MultiLineText(false);
    } else {
      key = content.empty() ? std::string() : std::string(1, content.back());
    }
  }

  void Details() {
    // Operation 8 on a chapter lists no levels: one block stands before the
    // trailer, and it is the detail block.
    std::vector<std::string> levels;
    std::vector<std::string> detail;
    if (operation_ == 8) {
      levels = Block();
      const size_t afterFirst = cursor_;
      SkipBlank();
      if (Usable()) {
        cursor_ = afterFirst;
      } else {
        detail = std::move(levels);
        levels.clear();
      }
    } else {
      levels = Block();
    }
    const std::string lastLevel = levels.empty() ? std::string() : levels.back();
    if (operation_ == 8) levels.push_back(reference_);
    Add(Joined(levels));

    switch (operation_) {
      case 1:
        Add(remedy_);
        Add(author_);
        Add(oldDegree_);
        Add(degree_, true);
        break;
      case 2:
      case 3:
        Add(remedy_);
        Add(author_);
        Add(degree_, true);
        break;
      case 4: {
        std::string slot, oldText, newText;
        OldAndNew(slot, oldText, newText);
        AddNumber(noteType_);
        Add(remedy_);
        Add(author_);
        Add(degree_);
        Add(slot);
        Add(oldText);
        Add(newText);
        break;
      }
      case 5:
      case 6: {
        std::string digit, oldText, newText;
        OldAndNew(digit, oldText, newText);
        Add(digit);
        Add(ReferenceLines(oldText));
        Add(ReferenceLines(newText));
        break;
      }
      case 7:
        Rename(levels.size(), lastLevel);
        break;
      case 8:
      case 9: {
        std::string text1, text2;
        if (!detail.empty()) {
          text1 = detail[0];
          if (detail.size() > 1) text2 = detail[1];
        } else {
          SkipBlank();
          text1 = TakeLine(kLevelWidth);
          if (Usable() && !Current()->Blank()) text2 = TakeLine(kLevelWidth);
        }
        AddNumber(digit_);
        Add(text1);
        AddNumber(other_);
        Add(text2, true);
        break;
      }
      case 11: {
        SkipBlank();
        if (!v_->range.empty() && Usable()) ++cursor_;
        const std::string first = DashesToJoiners(TakeLine(SIZE_MAX));
        if (Usable()) ++cursor_;  // "..."
        const std::string last = DashesToJoiners(TakeLine(SIZE_MAX));
        PathWidth(first);
        PathWidth(last);
        Add(first);
        Add(last);
        AddNumber(mode_);
        break;
      }
      case 12:
      case 13: {
        if (Current() != nullptr && Current()->Blank()) ++cursor_;  // the blank line after the levels
        Add(TakeLine(kLevelWidth));
        if (operation_ == 12) Add(TakeLine(kLevelWidth));
        AddNumber(mode_, true);
        break;
      }
      case 14:
      case 15:
        if (Current() != nullptr && Current()->Blank()) ++cursor_;
        Link();
        break;
      case 16:
      case 17: {
        SkipBlank();
        Add(Joined(Block()), true);
        break;
      }
      case 18: {
        SkipBlank();
        std::string oldMarks, newMarks;
        if (Usable()) {
          oldMarks = LastTwo(Current()->Content(), v_->oldMarks);
          ++cursor_;
        }
        if (Usable()) {
          newMarks = LastTwo(Current()->Content(), v_->newMarks);
          ++cursor_;
        }
        Add(oldMarks);
        Add(newMarks, true);
        break;
      }
      default:
        break;
    }
  }

  void PathWidth(string_view path) {
    for (size_t start = 0; start <= path.size();) {
      const size_t end = std::min(path.find('\x02', start), path.size());
      Width(TrimEnd(TrimStart(path.substr(start, end - start))), kLevelWidth);
      start = end + 1;
    }
  }

  static std::string LastTwo(string_view line, string_view label) {
    if (!Holds(line, label)) return {};
    return std::string(line.substr(line.size() >= 2 ? line.size() - 2 : 0));
  }

  // Operation 7: the detail block holds the label line, one line per parent
  // level and then the new text, by position; an empty line there is an
  // empty new text.
  void Rename(size_t levelCount, const std::string& oldText) {
    SkipBlank();
    if (Usable()) {
      const string_view label = Current()->Content();
      const string_view trimmed = TrimEnd(label);
      if (LabelValue(label, v_->next) || (label.starts_with("  ") && trimmed.ends_with(':'))) ++cursor_;
    }
    for (size_t i = 1; i < levelCount && Usable(); ++i) ++cursor_;
    std::string newText;
    if (Usable()) newText = TakeLine(kLevelWidth);
    std::string otherOld, otherNew;
    SkipBlank();
    if (Usable()) {
      const string_view line = Current()->Content();
      const string_view prefix = string_view(v_->otherPrevious).substr(0, kOtherPairPrefix);
      if (StartsWith(line, prefix)) {
        otherOld = OtherText(line, v_->otherPrevious);
        ++cursor_;
        if (Usable()) {
          otherNew = OtherText(Current()->Content(), v_->otherNext);
          ++cursor_;
        }
      }
    }
    Width(otherOld, kLevelWidth);
    Width(otherNew, kLevelWidth);
    AddNumber(digit_);
    Add(oldText);
    Add(newText);
    AddNumber(other_);
    Add(otherOld);
    Add(otherNew);
  }
  static std::string OtherText(string_view line, string_view label) {
    const std::string fixed = std::string(label) + " : ";
    if (!label.empty() && line.starts_with(fixed)) return std::string(TrimEnd(line.substr(fixed.size())));
    return std::string(AfterColon(line));
  }

  // Operations 14 and 15: the line of message 3423, read by the template's
  // fixed texts, so quotes inside the description or file name stay.
  void Link() {
    std::string type, description, file;
    if (Usable()) {
      const string_view line = TrimEnd(Current()->Content());
      ++cursor_;
      const std::vector<std::string> parts = FixedParts(v_->link);
      if (parts.size() == 4 && StartsWith(line, parts[0]) && !parts[1].empty()) {
        const size_t typeEnd = line.find(parts[1], parts[0].size());
        if (typeEnd != string_view::npos) {
          type = line.substr(parts[0].size(), typeEnd - parts[0].size());
          const size_t start = typeEnd + parts[1].size();
          const size_t lastQuote = line.rfind('\'');
          size_t middle = string_view::npos;
          if (!parts[2].empty() && lastQuote != string_view::npos && lastQuote >= start + parts[2].size()) {
            middle = line.rfind(parts[2], lastQuote - parts[2].size());
          }
          if (middle != string_view::npos && middle >= start) {
            description = line.substr(start, middle - start);
            const size_t fileStart = middle + parts[2].size();
            file = line.substr(fileStart, lastQuote - fileStart);
          }
        }
      } else {
        type = std::to_string(LeadingNumber(From(line, std::min(line.find(':'), line.size()) + 2)));
      }
    }
    Width(description, kDescriptionWidth);
    Width(file, kFileNameWidth);
    Add(remedy_);
    Add(author_);
    Add(degree_);
    Add(type);
    if (operation_ == 14) {
      Add(description);
      Add(file);
    }
  }

  // The trailer: record id after the first ':', the date two characters
  // after the second, the user after the ':' that follows the time, the
  // unique id after the next one.
  void Trailer(string_view line) {
    const size_t idColon = line.find(':');
    if (idColon == string_view::npos) return;
    id_ = LeadingNumber(From(line, idColon + 1));
    const size_t dateColon = line.find(':', idColon + 1);
    day_ = 0;
    if (dateColon != string_view::npos) {
      const string_view rest = From(line, dateColon + 2);
      const std::string date(rest.substr(0, rest.find(' ')));
      const char* format = settings_.dateFormat;
      if (format != nullptr && std::strlen(format) > 40) format = nullptr;  // as the listing writes it
      long day = 0;
      if (DateCharToLong(language_, &day, format, date.c_str()) != 0 && day >= kFirstDay) day_ = day;
    }
    if (day_ == 0) DateToday(&day_);
    if (dateColon == string_view::npos) return;
    const size_t timeColon = line.find(':', dateColon + 1);
    if (timeColon == string_view::npos) return;
    const size_t userColon = line.find(':', timeColon + 2 + 6);
    if (userColon == string_view::npos) return;
    user_ = LeadingNumber(From(line, userColon + 1));
    const size_t idsColon = line.find(':', userColon + 3);
    if (idsColon != string_view::npos) uniqueId_ = LeadingNumber(From(line, idsColon + 1));
  }

  // The separator after the trailer ends the entry; without one the entry
  // ends with its trailer, so the next entry is not swallowed.
  void AfterTrailer() {
    const size_t afterTrailer = cursor_;
    SkipBlank();
    if (Current() != nullptr && Current()->Separator()) {
      ++cursor_;
    } else {
      cursor_ = afterTrailer;
    }
  }
  // An entry of no known shape ends at the next separator line
  // (a stray separator line is an entry of its own).
  void ToSeparator() {
    for (const Line* at; (at = Current()) != nullptr;) {
      ++cursor_;
      if (at->Separator()) break;
    }
  }

  Outcome Reject(long reason, size_t inHand) {
    reason_ = reason;
    inHand_ = inHand;
    return Outcome::kRejected;
  }

  LineSource lines_;
  const TextListingSettings& settings_;
  const Vocabulary* v_ = nullptr;
  std::vector<const std::string*> trailers_;
  size_t cursor_ = 0;
  size_t first_ = 0;
  size_t inHand_ = 0;
  long reason_ = 0;
  bool tooLong_ = false;

  int operation_ = 0;
  int language_ = 1;
  size_t nameLength_ = 0;
  size_t rest_ = 0;
  long digit_ = 0;
  long other_ = 1;
  std::string remedy_, author_, degree_, oldDegree_, reference_;
  long noteType_ = 1;
  long mode_ = 0;
  std::string text_;
  long id_ = 0;
  long day_ = 0;
  long user_ = 0;
  long uniqueId_ = 0;
};

void ClearReadValues(RlogRecord& record) {
  record.Operation = 0;
  record.Text[0] = '\0';
  record.RlogId = 0;
  record.Date = 0;
  record.Time = 0;
  record.User = 0;
  record.SymptomId = 0;
}

void WriteErrorEntry(std::FILE* errors, const TextListingSettings& settings, long reason, const Line* line) {
  if (errors == nullptr) return;
  std::string entry = Label(settings.messages, kMsgErrorHeading, settings.language);
  entry += Label(settings.messages, reason, settings.language);
  entry += '\n';
  entry += Label(settings.messages, kMsgOperationLabel, settings.language);
  if (line != nullptr) entry += line->raw;  // with its own line end, so a blank line follows
  entry += '\n';
  entry.append(kErrorDashes, '-');
  entry += '\n';
  std::fwrite(entry.data(), 1, entry.size(), errors);
  std::fflush(errors);
}

}  // namespace

int ReadRlogEntryFromText(std::FILE* input, std::FILE* errorFile, std::FILE* textFile, RlogRecord& record,
                          const TextListingSettings& settings, TextEntryPlace* place) {
  DbVirtualClose(3);
  KovraError = 0;
  if (input == nullptr) {
    ClearReadValues(record);
    KovraError = 101;
    return 1;
  }
  long start = std::ftell(input);
  if (start < 0) start = 0;
  EntryReader reader(input, start, settings);
  const EntryReader::Outcome outcome = reader.Read();
  const TextEntryPlace entry{reader.start(), reader.end()};
  reader.LeaveInput();
  if (place != nullptr) *place = entry;

  switch (outcome) {
    case EntryReader::Outcome::kEnd:
      ClearReadValues(record);
      KovraError = 101;
      return 1;
    case EntryReader::Outcome::kRejected:
      ClearReadValues(record);
      WriteErrorEntry(errorFile, settings, reader.reason(), reader.lineInHand());
      if (textFile != nullptr) CopyTextEntryToFile(input, textFile, entry);
      return 0;
    case EntryReader::Outcome::kParsed:
      break;
  }
  record.Operation = static_cast<uint16_t>(reader.operation());
  const std::string& text = reader.text();
  std::memcpy(record.Text, text.data(), text.size());
  record.Text[text.size()] = '\0';
  record.RlogId = static_cast<int32_t>(reader.id());
  record.Date = static_cast<uint32_t>(reader.day());
  long now = 0;
  TimeNow(&now);
  record.Time = static_cast<uint32_t>(now);
  record.User = static_cast<uint8_t>(reader.user());
  record.SymptomId = static_cast<int32_t>(reader.uniqueId());
  return 1;
}

int CopyTextEntryToFile(std::FILE* input, std::FILE* output, const TextEntryPlace& place) {
  if (input == nullptr || output == nullptr || place.end < place.start) return -1;
  if (std::fseek(input, place.start, SEEK_SET) != 0) return -1;
  char buffer[8192];
  int result = 0;
  for (long left = place.end - place.start; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<long>(left, static_cast<long>(sizeof buffer)));
    const size_t got = std::fread(buffer, 1, want, input);
    if (got > 0 && std::fwrite(buffer, 1, got, output) != got) result = -1;
    if (got < want) {
      result = -1;
      break;
    }
    left -= static_cast<long>(got);
  }
  std::fflush(output);
  if (std::fseek(input, place.end, SEEK_SET) != 0) result = -1;
  return result;
}
