/*
 * Fills printf-style templates from typed arguments, letting the type an argument really holds
 * decide how it is printed, so a conversion that does not match still gives readable text.
 * FillTemplate copies plain text, parses each conversion into a Conversion and passes it to
 * PutValue with the next unused argument. PutValue chooses between PutNumber and PutText, which
 * both pad through Pad. FillTemplateInto does the same for a fixed buffer and cuts what does not
 * fit.
 */
#include "fill.h"

#include <algorithm>
#include <charconv>

namespace {

// A template asking for "%999999999s" gets no more room than this.
constexpr size_t kMaxWidth = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A run of digits from pos, stopping its value at kMaxWidth.
size_t ReadCount(std::string_view t, size_t& pos) {
  size_t n = 0;
  // The cap is applied at every digit, so n * 10 cannot overflow, and the digits beyond it are
  // still consumed: "%999999999s" gives width 4096.
  for (; pos < t.size() && IsDigit(t[pos]); ++pos) n = std::min(kMaxWidth, n * 10 + static_cast<size_t>(t[pos] - '0'));
  return n;
}

// One parsed conversion. hasPrecision is separate from the value because "%.0d" and "%d" print a
// zero differently. The "#" flag is accepted but not kept.
struct Conversion {
  bool left = false, zero = false, plus = false, blank = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  char kind = '\0';
};

template <class N>
std::string Digits(N n) {
  // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  return std::string(buffer, end);
}

void Pad(std::string& out, size_t length, const Conversion& c) {
  // The comparison also keeps the unsigned subtraction from wrapping.
  if (c.width > length) out.append(c.width - length, ' ');
}

// A number for an integer conversion: its sign, zeros up to the width when
// asked for, and its digits, at least as many as the precision.
void PutNumber(std::string& out, bool negative, std::string digits, const Conversion& c) {
  // As in C, a zero with precision 0 has no digits; a requested sign or blank is still printed.
  if (c.hasPrecision && c.precision == 0 && digits == "0") digits.clear();
  if (c.hasPrecision && digits.size() < c.precision) digits.insert(0, c.precision - digits.size(), '0');
  std::string value;
  if (negative) {
    value += '-';
  } else if (c.kind != 'u' && (c.plus || c.blank)) {
    value += c.plus ? '+' : ' ';
  }
  const size_t length = value.size() + digits.size();
  // The zeros go between sign and digits: -42 under "%06d" becomes "-00042". Left alignment or a
  // precision switches them off.
  if (c.zero && !c.left && !c.hasPrecision && c.width > length) value.append(c.width - length, '0');
  value += digits;
  if (!c.left) Pad(out, value.size(), c);
  out += value;
  if (c.left) Pad(out, value.size(), c);
}

void PutText(std::string& out, std::string_view text, const Conversion& c) {
  // Precision counts bytes and also cuts numbers shown through "%s": 1234 under "%.2s" gives "12".
  if (c.hasPrecision && c.kind == 's') text = text.substr(0, c.precision);
  if (!c.left) Pad(out, text.size(), c);
  out += text;
  if (c.left) Pad(out, text.size(), c);
}

void PutValue(std::string& out, const FillArg* arg, const Conversion& c) {
  // A missing argument prints as empty text, padded to the width.
  if (arg == nullptr) return PutText(out, {}, c);
  const FillArg::Value& v = arg->value();
  const bool integer = c.kind == 'd' || c.kind == 'i' || c.kind == 'u';
  if (const auto* n = std::get_if<long long>(&v)) {
    if (integer) {
      // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude
      // does not fit the signed type.
      const unsigned long long magnitude = *n < 0 ? 0ULL - static_cast<unsigned long long>(*n) : *n;
      return PutNumber(out, *n < 0, Digits(magnitude), c);
    }
    // Codes outside 1 to 255 are printed as digits, so a 0 puts no terminator into the text.
    if (c.kind == 'c' && *n >= 1 && *n <= 255) return PutText(out, std::string(1, static_cast<char>(*n)), c);
    return PutText(out, Digits(*n), c);
  }
  if (const auto* n = std::get_if<unsigned long long>(&v)) {
    if (integer) return PutNumber(out, false, Digits(*n), c);
    if (c.kind == 'c' && *n >= 1 && *n <= 255) return PutText(out, std::string(1, static_cast<char>(*n)), c);
    return PutText(out, Digits(*n), c);
  }
  if (const auto* ch = std::get_if<char>(&v)) {
    // Going through unsigned char prints byte 0xFC as 252, not -4.
    if (integer) return PutNumber(out, false, Digits(static_cast<unsigned char>(*ch)), c);
    return PutText(out, std::string_view(ch, 1), c);
  }
  const std::string_view text = std::get<std::string_view>(v);
  PutText(out, c.kind == 'c' ? text.substr(0, 1) : text, c);
}

}  // namespace

std::string FillTemplate(std::string_view tmpl, std::span<const FillArg> args) {
  std::string out;
  out.reserve(tmpl.size());
  size_t next = 0;
  size_t i = 0;
  while (i < tmpl.size()) {
    const size_t percent = tmpl.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(tmpl.substr(i));
      break;
    }
    out.append(tmpl.substr(i, percent - i));
    size_t j = percent + 1;
    if (j < tmpl.size() && tmpl[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }
    Conversion c;
    for (; j < tmpl.size() && IsOneOf(tmpl[j], "-0+ #"); ++j) {
      c.left |= tmpl[j] == '-';
      c.zero |= tmpl[j] == '0';
      c.plus |= tmpl[j] == '+';
      c.blank |= tmpl[j] == ' ';
    }
    c.width = ReadCount(tmpl, j);
    if (j < tmpl.size() && tmpl[j] == '.') {
      ++j;
      c.hasPrecision = true;
      c.precision = ReadCount(tmpl, j);
    }
    // Length letters are skipped, since the argument knows its own size.
    for (int letters = 0; letters < 2 && j < tmpl.size() && IsOneOf(tmpl[j], "hljzt"); ++letters) ++j;
    // A sign flag makes no sense on a text: "100% sure" is plain text.
    const bool signFlag = c.plus || c.blank;
    const bool known = j < tmpl.size() && (IsOneOf(tmpl[j], "diu") || (!signFlag && IsOneOf(tmpl[j], "sc")));
    if (!known) {
      // Shown as written: up to and with the letter that ended it.
      const size_t end = std::min(tmpl.size(), j + 1);
      // An unknown conversion uses up no argument. The limit on end covers a template that stops
      // right after "%".
      out.append(tmpl.substr(percent, end - percent));
      i = end;
      continue;
    }
    c.kind = tmpl[j];
    PutValue(out, next < args.size() ? &args[next++] : nullptr, c);
    i = j + 1;
  }
  return out;
}

size_t FillTemplateInto(std::span<char> buffer, std::string_view tmpl, std::initializer_list<FillArg> args) {
  const std::string text = FillTemplate(tmpl, args);
  // Returning early keeps size() - 1 below from wrapping.
  if (buffer.empty()) return text.size();
  const size_t length = std::min(text.size(), buffer.size() - 1);
  text.copy(buffer.data(), length);
  buffer[length] = '\0';
  // Returns the uncut length, so a result not below the buffer's size tells the caller that text
  // was lost.
  return text.size();
}
