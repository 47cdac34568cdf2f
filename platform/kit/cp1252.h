// Windows-1252, the encoding of every text the program holds (message
// tables, repertory texts, settings), to and from Unicode for a back-end
// whose widgets speak Unicode. Paths are not texts: they stay the file
// system's bytes and never pass through here.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Every byte has a character: the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value,
// so a text read back unchanged is byte-identical.
char16_t Cp1252ToUnicode(unsigned char byte);
// '?' for a character Windows-1252 lacks.
char Cp1252FromUnicode(char32_t c);

std::u16string Cp1252ToUtf16(std::string_view text);
// A surrogate pair is one character (one '?'); a lone surrogate is '?'.
std::string Cp1252FromUtf16(std::u16string_view text);

}  // namespace kit
