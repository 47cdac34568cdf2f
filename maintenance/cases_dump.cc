// The dump's lines: written from the records, read back into them.
#include "cases_dump.h"

#include <cctype>
#include <cstring>

namespace cases_dump {

namespace {

// The integer conversion of the dump's numbers: leading blanks, a sign,
// digits; whatever follows is ignored, no digits read as 0.
long long Number(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  // The index moves past one sign at most, so "--5" stops at the second sign and reads as 0.
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  long long value = 0;
  // std::isdigit is undefined for negative values other than EOF, which a plain char above 127 may
  // be; hence the cast.
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    // From 2^40 on, further digits are passed over without being added. The value therefore stays
    // below 10 * 2^40 + 10, and neither the multiplication nor the negation can overflow.
    if (value < (1LL << 40)) value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

// A count: digits only, at most 65535.
bool Count(std::string_view field, uint32_t& value) {
  // Five digits are enough for 65535 and keep n at 99999 or less, well inside uint32_t. The
  // caller's value is written only on success.
  if (field.empty() || field.size() > 5) return false;
  uint32_t n = 0;
  for (char c : field) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > 65535) return false;
  value = n;
  return true;
}

// The fields are views into line and must not outlive it. Splitting comes before unescaping: a bar
// inside a text is still "\p" here and parts nothing.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      // The rest after the last bar is a field even when empty: "a|" gives "a" and "", and an
      // empty line gives one empty field.
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
}

// The unescaped text into a field of size bytes (the NUL included),
// cut to size - 1 characters; a cut is noted under the field's name.
template <size_t N>
void Text(std::string_view field, char (&out)[N], const char* name, Cuts& cuts) {
  const std::string text = Unescape(field);
  // A NUL inside ends the text as the record's field ends it.
  const size_t length = std::min(strnlen(text.data(), text.size()), N - 1);
  // Room is measured on the unescaped text, so a "\p" takes one byte. A text of exactly N - 1
  // characters fits and is not noted.
  if (length < strnlen(text.data(), text.size())) cuts.emplace_back(name);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// The view ends at the first NUL, or at the array's end if there is none. It points into the
// record.
template <size_t N>
std::string_view Field(const char (&text)[N]) {
  return std::string_view(text, strnlen(text, N));
}

// Both overloads put the bar behind the value, so the last field of a line has to be written
// without them.
void Put(std::string& out, long long n) {
  out += std::to_string(n);
  out += '|';
}
void Put(std::string& out, std::string_view text) {
  out += Escape(text);
  out += '|';
}

}  // namespace

// The backslash is escaped along with the separators; otherwise a text holding "\p" would come
// back as a bar.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '|': out += "\\p"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has no partner and is copied as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[i + 1]) {
      case '\\': out += '\\'; break;
      case 'p': out += '|'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      // For "\q" the backslash is copied and continue skips the second ++i, so the q is copied by
      // the next round.
      default: out += text[i]; continue;  // kept as written
    }
    ++i;
  }
  return out;
}

// AppendEntryLines does not call this, so the caller has to run it first. The fields not named
// here pass unchanged.
void ApplyDownloadChecks(Cas2Record& e) {
  if (e.Attr1 < 0 || e.Attr1 > 10) e.Attr1 = 1;
  if (e.Attr3 > 3) e.Attr3 = 0;
  if (e.Attr4 > 15) e.Attr4 = 1;
  if (e.Attr5 > 15) e.Attr5 = 1;
  // Plain ranges rather than isalpha, whose answer depends on the locale: 0xE9 becomes 0
  // everywhere.
  const bool letter = (e.Attr8 >= 'a' && e.Attr8 <= 'z') || (e.Attr8 >= 'A' && e.Attr8 <= 'Z');
  if (!letter) e.Attr8 = 0;
  if (e.Attr10 > 20) e.Attr10 = 0;
  if (e.Attr11 > 20) e.Attr11 = 0;
}

// The order here is the one ParseHeaderLine indexes by: name 0, numbers 1 to 3, counts 4 to 13,
// clipboard names 14 to 23, text 24. State is not written.
void AppendHeaderLine(const Cas1Record& h, std::string& out) {
  Put(out, Field(h.Name));
  Put(out, h.CaseNumber);
  Put(out, h.Long1);
  Put(out, h.Long2);
  for (uint16_t count : h.ClipboardCounts) Put(out, count);
  for (const auto& name : h.ClipboardNames) Put(out, Field(name));
  out += Escape(Field(h.Text));
  out += '\n';
}

void AppendEntryLines(const Cas2Record& e, std::string& out) {
  // The count is needed before the remedies are written, since it stands in the entry line above
  // them.
  size_t remedies = 0;
  while (ZulIsLastCas2SymptomRemed(e.RemedyList.data() + remedies) != 2) ++remedies;
  // An initializer list needs one type, hence the casts; they also make Attr8 go out as a number,
  // 'a' as 97.
  for (long long n : {static_cast<long long>(e.CaseNumber), static_cast<long long>(e.Clipboard),
                      static_cast<long long>(e.Position), static_cast<long long>(e.Attr1),
                      static_cast<long long>(e.Attr2), static_cast<long long>(e.Attr3),
                      static_cast<long long>(e.Attr4), static_cast<long long>(e.Attr5),
                      static_cast<long long>(e.Attr6), static_cast<long long>(e.Attr7),
                      static_cast<long long>(e.Attr8)}) {
    Put(out, n);
  }
  Put(out, Field(e.Text1));
  Put(out, Field(e.Text2));
  Put(out, static_cast<long long>(remedies));
  Put(out, e.Attr9);
  Put(out, e.Attr10);
  out += std::to_string(e.Attr11);
  out += '\n';
  for (size_t i = 0; i < remedies; ++i) {
    const Cas2Remed& r = e.RemedyList[i];
    // Value8 comes before Value16 in the line, the reverse of their order in the struct.
    out += std::to_string(r.Remedy) + '|' + std::to_string(r.Value8) + '|' + std::to_string(r.Value16) + '\n';
  }
}

// The line comes without its line feed. The number of fields is checked before the record is
// touched, which also covers the indexes below.
bool ParseHeaderLine(std::string_view line, Cas1Record& h, Cuts& cuts) {
  const std::vector<std::string_view> f = Split(line);
  if (f.size() != kHeaderFields) return false;
  Text(f[0], h.Name, "Name", cuts);
  h.CaseNumber = static_cast<uint16_t>(Number(f[1]));
  h.Long1 = static_cast<int32_t>(Number(f[2]));
  h.Long2 = static_cast<int32_t>(Number(f[3]));
  for (size_t i = 0; i < kCasClipboards; ++i) h.ClipboardCounts[i] = static_cast<uint16_t>(Number(f[4 + i]));
  for (size_t i = 0; i < kCasClipboards; ++i) {
    Text(f[14 + i], h.ClipboardNames[i], ("Clipboard name " + std::to_string(i + 1)).c_str(), cuts);
  }
  Text(f[24], h.Text, "Text", cuts);
  return true;
}

bool ParseEntryLine(std::string_view line, Cas2Record& e, uint32_t& remedyCount, Cuts& cuts) {
  const std::vector<std::string_view> f = Split(line);
  // The count is looked at only once the line is known to have 17 fields, so f[13] exists.
  if (f.size() != kEntryFields || !Count(f[13], remedyCount)) return false;
  e.CaseNumber = static_cast<uint16_t>(Number(f[0]));
  e.Clipboard = static_cast<uint8_t>(Number(f[1]));
  e.Position = static_cast<uint16_t>(Number(f[2]));
  e.Attr1 = static_cast<int8_t>(Number(f[3]));
  e.Attr2 = static_cast<uint8_t>(Number(f[4]));
  e.Attr3 = static_cast<uint8_t>(Number(f[5]));
  e.Attr4 = static_cast<uint8_t>(Number(f[6]));
  e.Attr5 = static_cast<uint8_t>(Number(f[7]));
  e.Attr6 = static_cast<uint16_t>(Number(f[8]));
  e.Attr7 = static_cast<uint16_t>(Number(f[9]));
  e.Attr8 = static_cast<uint8_t>(Number(f[10]));
  Text(f[11], e.Text1, "Text1", cuts);
  Text(f[12], e.Text2, "Text2", cuts);
  e.Attr9 = static_cast<int32_t>(Number(f[14]));
  e.Attr10 = static_cast<uint8_t>(Number(f[15]));
  e.Attr11 = static_cast<uint8_t>(Number(f[16]));
  return true;
}

// More lenient than the other two parsers: a missing field reads as 0 and extra ones are ignored.
Cas2Remed ParseRemedyLine(std::string_view line) {
  const std::vector<std::string_view> f = Split(line);
  auto at = [&](size_t i) { return i < f.size() ? Number(f[i]) : 0; };
  Cas2Remed r{};
  r.Remedy = static_cast<uint16_t>(at(0));
  r.Value8 = static_cast<uint8_t>(at(1));
  const long long value16 = at(2);
  // Compared before narrowing: 70000 becomes 444 here, where the cast alone would make it 4464.
  r.Value16 = value16 > kValue16Limit ? kValue16Replacement : static_cast<uint16_t>(value16);
  return r;
}

}  // namespace cases_dump
