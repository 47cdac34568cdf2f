// Case mapping and small edits of 8-bit texts in the Windows-1252 code page.
#include <array>
#include <cstring>
#include <string>

#include "zul.h"

namespace {

struct CaseTables {
  std::array<unsigned char, 256> lower{}, upper{};
};

constexpr CaseTables MakeTables() {
  CaseTables t;
  for (int c = 0; c < 256; ++c) {
    t.lower[c] = t.upper[c] = static_cast<unsigned char>(c);
  }
  const auto pair = [&t](int upper, int lower) {
    t.lower[upper] = static_cast<unsigned char>(lower);
    t.upper[lower] = static_cast<unsigned char>(upper);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
  // The accented letters; 0xD7 and 0xF7 are the multiplication and
  // division signs, and 0xDF (sharp s) has no capital.
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) pair(c, c + 32);
  }
  pair(0x8A, 0x9A);  // S and s with caron
  pair(0x8C, 0x9C);  // OE ligature
  pair(0x8E, 0x9E);  // Z and z with caron
  pair(0x9F, 0xFF);  // Y and y with diaeresis
  return t;
}

constexpr CaseTables kCase = MakeTables();

// Maps one character given as a char value or as a byte, answering it in
// the form it came in (a negative char value stays negative).
int MapOne(int c, const std::array<unsigned char, 256>& table) {
  if (c < -128 || c > 255) return c;
  const unsigned char mapped = table[static_cast<unsigned char>(c)];
  return c < 0 ? static_cast<signed char>(mapped) : mapped;
}

char* MapText(char* text, const std::array<unsigned char, 256>& table) {
  if (text == nullptr) return text;
  for (char* p = text; *p != '\0'; ++p)
    *p = static_cast<char>(table[static_cast<unsigned char>(*p)]);
  return text;
}

}  // namespace

char* DbToUpper(char* text) { return MapText(text, kCase.upper); }
char* DbToLower(char* text) { return MapText(text, kCase.lower); }
int ToLowerWin(int character) { return MapOne(character, kCase.lower); }
int ToUpperWin(int character) { return MapOne(character, kCase.upper); }

char* StrRemoveTrailer(char* text, int character) {
  if (text == nullptr) return text;
  size_t n = std::strlen(text);
  const auto wanted = static_cast<unsigned char>(character);
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) == wanted) --n;
  text[n] = '\0';
  return text;
}

char* StrCut(char* text, int position, int count) {
  if (text == nullptr || position < 0 || count <= 0) return text;
  const size_t length = std::strlen(text);
  const auto at = static_cast<size_t>(position);
  if (at >= length) return text;
  const size_t cut = std::min(static_cast<size_t>(count), length - at);
  std::memmove(text + at, text + at + cut, length - at - cut + 1);
  return text;
}

char* StrInsert(char* text, const char* insertion, int position) {
  if (text == nullptr || insertion == nullptr) return text;
  const std::string inserted = insertion;  // it may lie inside text
  const size_t length = std::strlen(text);
  const size_t at = position < 0 ? 0 : std::min(static_cast<size_t>(position), length);
  std::memmove(text + at + inserted.size(), text + at, length - at + 1);
  std::memcpy(text + at, inserted.data(), inserted.size());
  return text;
}
