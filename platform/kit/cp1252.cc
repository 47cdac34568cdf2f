/*
 * Converts text between single bytes and UTF-16 through one table, indexed by byte one way and
 * scanned for the character the other, so the two directions agree; the string functions loop over
 * the per-character ones.
 */
#include "cp1252.h"

#include <array>

namespace kit {
namespace {

// 0x80 to 0x9F; the rest of the bytes are Latin-1.
constexpr std::array<char16_t, 32> kHigh{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

char Cp1252FromUnicode(char32_t c) {
  // U+0080 to U+009F must fall through to the table: U+0081 sits at index 1 and returns as 0x81,
  // while U+0080 has no entry and becomes '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char c : text) out += Cp1252ToUnicode(static_cast<unsigned char>(c));
  return out;
}

std::string Cp1252FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The length test precedes the read of the next unit, so a high surrogate ending the text
    // drops to the lone-surrogate branch.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Skips the low half, which would otherwise add a second '?'.
      ++i;  // outside the Basic Multilingual Plane: never in Windows-1252
      out += '?';
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += '?';
    } else {
      out += Cp1252FromUnicode(unit);
    }
  }
  return out;
}

}  // namespace kit
