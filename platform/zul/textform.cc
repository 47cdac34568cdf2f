// Escaping and field reading of the text form (see textform.h).
#include "textform.h"

#include <charconv>
#include <cstring>
#include <map>

// What a describing reader notes, and the selector values it is to answer.
struct ZulLineReader::Description {
  // Indexes count from 0 in the order the reader asks for fields, so a value sticks to its field
  // as long as the reads before it stay the same.
  std::map<size_t, uint64_t> forced;  // field index -> selector value
  bool allFields = true;              // FieldCount answers "every field"
  std::vector<ZulTextField> fields;
  // Noted at the moment of asking, so index is the field's place in this run and values are those
  // that bring a different set of fields.
  struct Selector {
    size_t index;
    std::string name;
    std::vector<uint64_t> values;
  };
  std::vector<Selector> selectors;
};

namespace {

// Readers pick this up in their constructor, which lets a kind's reading code build its own reader
// and still be described. Being per thread, it leaves readers on other threads reading normally.
thread_local ZulLineReader::Description* tDescribing = nullptr;

// Takes an unsigned char so that bytes from 0x80 up compare as large values; as negative chars
// they would fall below 0x20 and be escaped.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// TAB and line breaks are among the escaped bytes, so a field can neither split its line nor end
// it. For example byte 0x09 becomes \x{09}: high digit from c >> 4, low digit from c & 15.
std::string ZulEscapeField(std::string_view field) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    // Only a backslash that would read back as the start of an escape is escaped. The substr is
    // valid on the last byte too: i + 1 then equals the size and gives an empty view.
    const bool lonelyBackslash = c == '\\' && field.substr(i + 1, 2) == "x{";
    if (NeedsEscape(c) || lonelyBackslash) {
      out += "\\x{";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
      out.push_back('}');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Undoes ZulEscapeField. On failure out keeps what was decoded before the bad escape, so callers
// go by the result and not by out.
bool ZulUnescapeField(std::string_view field, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.substr(i + 1, 2) == "x{") {
      // An escape is exactly six bytes, so the length is checked first; the reads at i + 3 to i +
      // 5 rely on it.
      if (i + 6 > field.size() || field[i + 5] != '}' || HexValue(field[i + 3]) < 0 ||
          HexValue(field[i + 4]) < 0) {
        error = "bad escape (want \\x{HH})";
        return false;
      }
      out.push_back(static_cast<char>(HexValue(field[i + 3]) * 16 + HexValue(field[i + 4])));
      // Five here and one from the loop step over the six bytes of the escape.
      i += 5;
    } else {
      out.push_back(field[i]);
    }
  }
  return true;
}

// Called before each field, so the TAB stands between fields and an empty field still takes its
// place on the line.
void ZulLineWriter::Separator() {
  if (!first_) line_.push_back('\t');
  first_ = false;
}

void ZulLineWriter::Number(uint64_t v) {
  Separator();
  line_ += std::to_string(v);
}

void ZulLineWriter::SignedNumber(int64_t v) {
  Separator();
  line_ += std::to_string(v);
}

// strnlen keeps the read inside width when the text fills its array without a NUL.
void ZulLineWriter::Text(const char* text, size_t width) {
  Separator();
  line_ += ZulEscapeField(std::string_view(text, strnlen(text, width)));
}

// Splitting comes before unescaping, so an escaped TAB stays inside its field. An empty line gives
// one empty field, and a TAB at the end gives an empty last field.
ZulLineReader::ZulLineReader(std::string_view line) : describing_(tDescribing) {
  if (describing_) return;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    const std::string_view raw = line.substr(start, tab == std::string_view::npos ? line.npos : tab - start);
    std::string field, message;
    // Only the first bad escape is kept, and the splitting goes on. The number is counted from 1,
    // before the field is added.
    if (!ZulUnescapeField(raw, field, message) && error_.empty()) {
      error_ = "field " + std::to_string(fields_.size() + 1) + ": " + message;
    }
    fields_.push_back(std::move(field));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
}

size_t ZulLineReader::FieldCount() const {
  // The huge count makes a reader take every optional field, and 0 makes it take none; Forms
  // compares the two runs. Halving leaves room for a reader that adds to the count.
  if (describing_) return describing_->allFields ? SIZE_MAX / 2 : 0;
  return fields_.size();
}

// A forced selector shows its value as its form, so a described line reads "SORT=1" rather than a
// range.
uint64_t ZulLineReader::Describe(const char* name, std::string form) {
  const size_t index = next_++;
  const auto forced = describing_->forced.find(index);
  if (forced != describing_->forced.end()) form = std::to_string(forced->second);
  describing_->fields.push_back({name, std::move(form), false});
  return forced != describing_->forced.end() ? forced->second : 0;
}

// Callers have already moved next_ past the field, so it serves as the field's number counted from
// 1. Later failures are dropped because they usually follow from the first.
void ZulLineReader::Fail(const char* name, const std::string& message) {
  if (error_.empty()) {
    error_ = "field " + std::to_string(next_) + " (" + name + "): " + message;
  }
}

bool ZulLineReader::Next(const char* name, std::string_view& field) {
  if (!ok()) return false;
  if (next_ >= fields_.size()) {
    // Steps past the absent field so that Fail names the right one: on the line "1" the second
    // read is reported as field 2.
    ++next_;
    Fail(name, "missing");
    return false;
  }
  field = fields_[next_++];
  return true;
}

uint64_t ZulLineReader::Number(const char* name, uint64_t max) {
  if (describing_) return Describe(name, "number 0.." + std::to_string(max));
  std::string_view field;
  if (!Next(name, field)) return 0;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // The whole field must be used up, so "12x" fails, as do a sign and a leading blank. A value too
  // large for 64 bits also ends here, not at the check against max.
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
    Fail(name, "not a number: \"" + std::string(field) + "\"");
    return 0;
  }
  if (v > max) {
    Fail(name, "number above " + std::to_string(max));
    return 0;
  }
  return v;
}

uint64_t ZulLineReader::Selector(const char* name, uint64_t max, std::initializer_list<uint64_t> shaping) {
  if (describing_) {
    // Must come before Describe, which advances next_; otherwise the index would belong to the
    // following field.
    describing_->selectors.push_back({next_, name, shaping});
    std::string form = "number 0.." + std::to_string(max) + ", not";
    for (uint64_t v : shaping) form += (v == *shaping.begin() ? " " : " or ") + std::to_string(v);
    return Describe(name, form);
  }
  return Number(name, max);
}

// A description answers 0 whatever the range, even where min is above 0, so reading code must cope
// with a 0 here.
int64_t ZulLineReader::SignedNumber(const char* name, int64_t min, int64_t max) {
  if (describing_) {
    Describe(name, "number " + std::to_string(min) + ".." + std::to_string(max));
    return 0;
  }
  std::string_view field;
  if (!Next(name, field)) return 0;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
    Fail(name, "not a number: \"" + std::string(field) + "\"");
    return 0;
  }
  if (v < min || v > max) {
    Fail(name, "number outside " + std::to_string(min) + ".." + std::to_string(max));
    return 0;
  }
  return v;
}

// The width must be at least 1, since one byte is kept for the NUL. Zeroing first leaves an empty
// text in out on each failure, and in a description.
void ZulLineReader::Text(const char* name, char* out, size_t width) {
  memset(out, 0, width);
  if (describing_) {
    Describe(name, "text of at most " + std::to_string(width - 1) + " bytes");
    return;
  }
  std::string_view field;
  if (!Next(name, field)) return;
  if (field.size() > width - 1) {
    Fail(name, "text longer than " + std::to_string(width - 1) + " bytes");
    return;
  }
  // An escape \x{00} can bring a NUL into a field; the writer would stop at it and lose the rest.
  if (field.find('\0') != std::string_view::npos) {
    Fail(name, "text holds a NUL byte");
    return;
  }
  memcpy(out, field.data(), field.size());
}

std::string ZulLineReader::List(const char* name, std::string_view entry) {
  if (describing_) {
    Describe(name, "list separated by commas, or empty; each entry " + std::string(entry));
    return {};
  }
  std::string_view field;
  if (!Next(name, field)) return {};
  if (field.find('\0') != std::string_view::npos) {
    Fail(name, "text holds a NUL byte");
    return {};
  }
  return std::string(field);
}

bool ZulLineReader::Finish() {
  if (describing_) return true;
  // Catches surplus fields; too few have already failed in Next. Call it after the last read, as
  // the count is compared with the fields asked for so far.
  if (ok() && next_ != fields_.size()) {
    error_ = std::to_string(fields_.size()) + " fields, expected " + std::to_string(next_);
  }
  return ok();
}

namespace {

// Runs the reading code once with tDescribing set and answers what its readers noted. The guard
// clears the pointer even when read throws, so no later reader is left pointing at a dead
// description. It resets to null, so descriptions must not be nested.
ZulLineReader::Description DescribeOnce(const std::function<void()>& read,
                                        const std::map<size_t, uint64_t>& forced, bool allFields) {
  ZulLineReader::Description d;
  d.forced = forced;
  d.allFields = allFields;
  struct Describing {
    explicit Describing(ZulLineReader::Description* d) { tDescribing = d; }
    ~Describing() { tDescribing = nullptr; }
  } describing(&d);
  read();
  return d;
}

// Adds one form for each way the selectors can shape the line. The first selector not yet forced
// is given each of its values in a recursive call, where later selectors branch in turn. SORT with
// values 1 and 2 yields "SORT 1", "SORT 2" and "SORT other than 1 or 2".
void Forms(const std::function<void()>& read, const std::map<size_t, uint64_t>& forced,
           const std::string& when, std::vector<ZulTextForm>& out) {
  ZulLineReader::Description all = DescribeOnce(read, forced, true);
  // Fields read only when the line holds them are the optional tail.
  const size_t required = DescribeOnce(read, forced, false).fields.size();
  for (size_t i = required; i < all.fields.size(); ++i) all.fields[i].optional = true;
  for (const auto& s : all.selectors) {
    if (forced.count(s.index)) continue;
    auto join = [&](const std::string& value) { return (when.empty() ? "" : when + ", ") + s.name + " " + value; };
    std::string others = "other than";
    for (uint64_t v : s.values) {
      auto more = forced;
      more[s.index] = v;
      Forms(read, more, join(std::to_string(v)), out);
      others += (v == s.values.front() ? " " : " or ") + std::to_string(v);
    }
    // The run above left this selector at 0, so its fields are those of a value outside the listed
    // ones. This is why 0 may not be a shaping value.
    out.push_back({join(others), all.fields});
    return;
  }
  out.push_back({when, all.fields});
}

}  // namespace

std::vector<ZulTextForm> ZulDescribeTextForm(const std::function<void()>& read) {
  std::vector<ZulTextForm> forms;
  Forms(read, {}, "", forms);
  return forms;
}
