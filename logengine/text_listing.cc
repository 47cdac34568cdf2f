#include "text_listing.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_state.h"
#include "fill.h"
#include "symptom_records.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kSeparatorDashes = 105;
constexpr size_t kDisplayPathRoom = 2048;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A template filled by the one template filler (a message of the table may
// ask for more or other values than it is given). Every '\n' of the
// template becomes CR LF; the values are copied as they are.
void Put(std::string& out, std::string_view tmpl, std::initializer_list<FillArg> args = {}) {
  std::string lines;
  for (const char c : tmpl) {
    if (c == '\n') {
      lines += kLineEnd;
    } else {
      lines += c;
    }
  }
  out += FillTemplate(lines, args);
}

// A message cut to its 100 characters, in the listing's language.
std::string Message(const TextListingSettings& settings, long id) {
  if (settings.messages == 0) return {};
  char buffer[106] = {};
  const char* text = KovraMessage(settings.messages, id, settings.language, buffer);
  // A language without texts lists in the first language's words.
  if (*text == '\0' && settings.language != 1) text = KovraMessage(settings.messages, id, 1, buffer);
  return text;
}

// Decimal value of a field as atoi reads it, kept within a range that no
// message id offset overflows.
long FieldNumber(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  long value = 0;
  while (i < field.size() && IsDigit(field[i]) && value < 1000000) value = value * 10 + (field[i++] - '0');
  return negative ? -value : value;
}

// The levels of a path as the listing shows them: every level but the last
// keeps the blank before its separator.
std::vector<std::string_view> Levels(std::string_view path) {
  std::vector<std::string_view> levels;
  if (path.empty()) return levels;
  const char* start = path.data();
  const char* last = path.data() + path.size() - 1;
  for (const char* p = start; p <= last; ++p) {
    if (IsLevelSeparator(p, start, last, path.data())) {
      levels.emplace_back(start, static_cast<size_t>(p - start));
      start = p + 2;
      ++p;
    }
  }
  levels.emplace_back(start, static_cast<size_t>(last + 1 - start));
  return levels;
}

// The storage form of the levels, for the lookup of the number.
std::string StoragePath(std::span<const std::string_view> levels) {
  std::string path;
  for (std::string_view level : levels) {
    if (!path.empty()) path += kSymptomLevelJoin;
    if (!level.empty() && level.back() == ' ') level.remove_suffix(1);
    path += level;
  }
  return path;
}

// The line breaks inside values (notes, cross-references) end as the
// listing's own lines do, so a listing is one kind of text file: a lone LF
// becomes CR LF, a CR LF stays one.
std::string WithCrlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string WithDashes(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c == '\x02') c = '-';
  }
  return shown;
}

struct SymptomPlace {
  long number = 0;
  int position = 0;
};

SymptomPlace LookUp(const std::string& path) {
  uint32_t number = 0;
  uint16_t position = 0;
  if (SymptomTable == 0 || GetSptNumFromText(SymptomTable, 1, path.c_str(), &number, &position) != 0) return {};
  return {static_cast<long>(number), position};
}

// One entry, built whole and then written.
class Entry {
 public:
  Entry(RlogRecord& record, const RlogFieldOffsets& offsets, const TextListingSettings& settings)
      : record_(record), offsets_(offsets), settings_(settings) {}

  std::string_view F(int i) const {
    const char* start = record_.Text + offsets_[static_cast<size_t>(i)];
    return {start, std::strlen(start)};
  }
  bool Has(int i) const { return offsets_[static_cast<size_t>(i)] != 0; }
  std::string Msg(long id) const { return Message(settings_, id); }

  std::string Build(SymptomPlace& place) {
    const int op = record_.Operation;
    const std::vector<std::string_view> levels = Levels(F(1));
    // The lookup path: operation 8 names the new sibling of the reference
    // symptom, operation 9 the new child.
    std::vector<std::string_view> lookup = levels;
    if (op == 8 && !lookup.empty()) lookup.pop_back();
    if (op == 8 || op == 9) lookup.push_back(F(3));
    place = LookUp(StoragePath(lookup));
    const long n = place.number;
    const int p = place.position;

    std::string s;
    // The name; a code from outside 1 to 18 shows as its number.
    if (op == 6 && !F(4).empty() && F(4)[0] >= '1' && F(4)[0] <= '9') {
      s += Msg(3102);
    } else if (op >= 1 && op <= 18) {
      s += Msg(2628 + op);
    } else {
      s += std::to_string(op);
    }

    switch (op) {
      case 1:
        Put(s, ": %s  %s [%s] %s %s  %s [%s] (%ld/%d) Lg. %s\n",
            {F(2), F(5), F(3), Msg(3114), F(2), F(4), F(3), n, p, F(0)});
        break;
      case 2:
      case 3:
        Put(s, ": %s  %s [%s] (%ld/%d)  Lg. %s\n", {F(2), F(4), F(3), n, p, F(0)});
        break;
      case 4: {
        const bool remedy = F(3) != "0";
        if (remedy) Put(s, ": %s  %s [%s] (%ld/%d)", {F(3), F(5), F(4), n, p});
        Put(s, " - %s   Lg. %s", {Msg(2609 + FieldNumber(F(2)) + (remedy ? 3 : 0)), F(0)});
        break;
      }
      case 5:
      case 6:
      case 9:
      case 18:
        Put(s, " (%ld/%d)   Lg. %s\n", {n, p, F(0)});
        break;
      case 7:
        Put(s, " (%ld/%d)  Lg. %s\n\n", {n, p, F(0)});
        break;
      case 8:
        Put(s, " %s '%s' (%ld/%d)   Lg. %s\n",
            {Msg(3115), levels.empty() ? std::string_view{} : levels.back(), n, p, F(0)});
        break;
      case 10:
        Put(s, " - %s  Lg. %s\n", {Msg(3253), F(0)});
        break;
      case 11:
        Put(s, " (%ld/%d) - %s", {n, p, Msg(3223 + FieldNumber(F(4)))});
        Put(s, " - %s  Lg. %s\n", {Msg(3253), F(0)});
        Put(s, "\n%s", {Msg(3254)});
        break;
      case 12:
        Put(s, " (%ld/%d) - %s", {n, p, Msg(3208 + FieldNumber(F(4)))});
        Put(s, " - %s   Lg. %s\n", {Msg(3253), F(0)});
        break;
      case 13:
        Put(s, " (%ld/%d) - %s", {n, p, Msg(3211 + FieldNumber(F(3)))});
        Put(s, " - %s   Lg. %s\n", {Msg(3253), F(0)});
        break;
      case 14:
      case 15:
        Put(s, ": %s  %s [%s] (%ld/%d)  Lg. %s", {F(2), F(4), F(3), n, p, F(0)});
        break;
      case 16:
      case 17:
        Put(s, "  Lg. %s\n", {F(0)});
        break;
      default:
        Put(s, " (%ld/%d)  Lg. %s\n", {n, p, F(0)});
        break;
    }
    Put(s, "\n");

    // Operation 8 names its reference symptom on the first line instead.
    const size_t shown = op == 8 && !levels.empty() ? levels.size() - 1 : levels.size();
    for (size_t i = 0; i < shown; ++i) Put(s, "%s\n", {levels[i]});

    Details(s, op, levels);
    Put(s, "\n");

    std::string date(128, '\0');
    std::string time(64, '\0');
    const char* format = settings_.dateFormat;
    if (format != nullptr && std::strlen(format) > 40) format = nullptr;  // keeps the text within date
    DateLongToChar(settings_.language, static_cast<long>(record_.Date), format, date.data());
    TimeLongToChar(settings_.language, static_cast<long>(record_.Time), "hh:mm:ss", time.data());
    Put(s, Msg(2729), {static_cast<long>(record_.RlogId), date.c_str(), time.c_str(), int{record_.User}});
    Put(s, "   Id: %ld\n", {static_cast<long>(record_.SymptomId)});
    s.append(kSeparatorDashes, '-');
    s += kLineEnd;
    return s;
  }

 private:
  void Details(std::string& s, int op, const std::vector<std::string_view>& levels) const {
    switch (op) {
      case 4:
        if (!F(7).empty()) {
          Put(s, "\n  %s: %s\n", {Msg(3116), F(6)});
          Put(s, "%s\n", {F(7)});
        }
        Put(s, "\n  %s: %s\n", {Msg(3118), F(6)});
        Put(s, "%s", {F(8)});
        Put(s, "\n");
        break;
      case 5:
      case 6:
        if (!F(3).empty()) {
          Put(s, "\n  %s: %s\n", {Msg(3116), F(2)});
          Put(s, "%s\n", {F(3)});
        }
        Put(s, "\n  %s: %s\n", {Msg(3118), F(2)});
        Put(s, "%s", {F(4)});
        Put(s, "\n");
        break;
      case 7:
        Put(s, "\n  %s:\n", {Msg(3118)});
        for (size_t i = 0; i + 1 < levels.size(); ++i) Put(s, "%s\n", {levels[i]});
        Put(s, "%s\n", {F(4)});
        if (Has(6) && Has(7) && F(6) != F(7)) {
          Put(s, "\n%s : %s\n", {Msg(3119), F(6)});
          Put(s, "%s : %s\n", {Msg(3120), F(7)});
        }
        break;
      case 8:
      case 9:
        Put(s, "\n%s\n", {F(3)});
        if (!F(5).empty()) Put(s, "%s\n", {F(5)});
        break;
      case 11:
        Put(s, "\n%s\n", {Msg(3255)});
        Put(s, "%s\n", {WithDashes(F(2))});
        Put(s, "...\n");
        Put(s, "%s\n", {WithDashes(F(3))});
        break;
      case 12:
        Put(s, "\n%s\n", {F(2)});
        Put(s, "%s\n", {F(3)});
        break;
      case 13:
        Put(s, "\n%s\n", {F(2)});
        break;
      case 14:
        Put(s, "\n");
        Put(s, Msg(3423), {F(5), F(6), F(7)});
        Put(s, "\n");
        break;
      case 15:
        Put(s, "\n");
        Put(s, Msg(3423), {F(5), "", ""});
        Put(s, "\n");
        break;
      case 16:
      case 17:
        Put(s, "\n");
        for (std::string_view level : Levels(F(2))) Put(s, "%s\n", {level});
        break;
      case 18:
        Put(s, "\n%s: %s\n", {Msg(5511), F(2)});
        Put(s, "%s: %s\n", {Msg(5512), F(3)});
        break;
      default:
        break;
    }
  }

  RlogRecord& record_;
  const RlogFieldOffsets& offsets_;
  const TextListingSettings& settings_;
};

// The export line of an operation-3 record: the symptom found by its unique
// id wins over the one found by its path.
std::string ExportLine(const RlogRecord& record, SymptomPlace place, const Entry& entry) {
  if (record.SymptomId != 0 && SymptomTable != 0) {
    SymptomRecord symptom;
    ZulClearSymptom(&symptom);
    symptom.UniqueId = static_cast<uint32_t>(record.SymptomId);
    if (ZulFindFullSymptom(SymptomTable, &symptom, 8, kZulEqual) == 0) {
      place = {static_cast<long>(symptom.SymptomNumber), symptom.SymptomPosition};
    }
  }
  std::string display(kDisplayPathRoom, '\0');
  const int rc = SymptomTable == 0 ? kZulEndOfTable
                                   : GetTextFromSptNum(SymptomTable, 1, display.data(), display.size(),
                                                       static_cast<uint32_t>(place.number),
                                                       static_cast<uint16_t>(place.position));
  // A path cut to the room is still shown; a missing symptom shows none.
  if (rc != 0 && rc != kZulBadArgument) display[0] = '\0';
  std::string line;
  Put(line, "%ld|%ld|%d|%s|%s|%s|%s\n",
      {static_cast<long>(record.SymptomId), place.number, place.position, display.c_str(), entry.F(2),
       entry.F(3), entry.F(4)});
  return line;
}

}  // namespace

int IsLevelSeparator(const char* position, const char* levelStart, const char* last, const char* first) {
  if (position == nullptr || levelStart == nullptr || last == nullptr || first == nullptr) return 0;
  if (levelStart < first || position < levelStart || position >= last) return 0;
  if (*position != '-' && *position != '\x02') return 0;
  // At a level's start the blank before is the one after the previous
  // separator; the text's first character has none.
  if (position == first || position[-1] != ' ' || position[1] != ' ') return 0;
  if (position - levelStart < 2 || position + 2 > last) return 1;
  return IsDigit(position[-2]) && IsDigit(position[2]) ? 0 : 1;
}

void PrintRlogRecord(std::FILE* listing, std::FILE* exportFile, RlogRecord& record,
                     const RlogFieldOffsets* offsets, const TextListingSettings& settings) {
  RlogFieldOffsets own{};
  record.Text[kRlogTextSize - 1] = '\0';  // a text from a file may lack its end
  if (offsets == nullptr) {
    GetRlogFieldOffsets(record.Text, own);
  } else {
    // Offsets that point outside the text read as field 0.
    own = *offsets;
    for (int& o : own) {
      if (o < 0 || o >= static_cast<int>(kRlogTextSize)) o = 0;
    }
  }
  Entry entry(record, own, settings);
  SymptomPlace place;
  const std::string text = WithCrlf(entry.Build(place));
  if (listing != nullptr) {
    std::fwrite(text.data(), 1, text.size(), listing);
  }
  if (record.Operation == 3 && exportFile != nullptr) {
    const std::string line = WithCrlf(ExportLine(record, place, entry));
    std::fwrite(line.data(), 1, line.size(), exportFile);
  }
  if (listing != nullptr) std::fflush(listing);
}
