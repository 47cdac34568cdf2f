// Reading the settings file into the variables at start-up.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config.h"
#include "win.h"
#include "zul.h"

char IniFilePath[kIniFilePathRoom];
uint8_t ShowNote;
uint8_t ShowMark;
char ExoticFontName[255];
uint8_t ShowMessageIds;

namespace {

using File = WinFile;

// The file's width of a line; the rest of a longer line is dropped.
constexpr std::size_t kLineRoom = 255;

void CopyCut(char* out, std::size_t room, std::string_view text) {
  const std::size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

const char* SkipBlanks(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}

// Leading blanks, an optional sign and the digits that follow; no digits
// give 0. Saturates at the 32-bit range, as the file's longs are 32-bit.
int32_t ParseDecimal(const char* s) {
  s = SkipBlanks(s);
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    value = value * 10 + (*s - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A real number in the C locale's form whatever the user's locale.
float ParseReal(const char* s) {
  s = SkipBlanks(s);
  if (*s == '+') ++s;
  double value = 0;
  std::from_chars(s, s + std::strlen(s), value, std::chars_format::general);
  return static_cast<float>(value);
}

std::string Upper(std::string text) {
  DbToUpper(text.data());
  return text;
}

std::string Lower(std::string text) {
  DbToLower(text.data());
  return text;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// One line into line (NUL-terminated, at most kLineRoom - 1 characters,
// the excess of a longer line dropped). False at the end of the file.
bool ReadLine(std::FILE* in, char (&line)[kLineRoom]) {
  std::size_t n = 0;
  int c = 0;
  bool any = false;
  while ((c = std::getc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (n < kLineRoom - 1) line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  return any;
}

void NoteUnreadable(std::FILE* errors, int error) {
  if (errors == nullptr) return;
  std::fprintf(errors, "Settings file cannot be read, defaults used: %s (%s)\n", IniFilePath,
               std::strerror(error));
}

void SetAllDefaults() {
  for (int s = 1; s <= kIniSectionCount + 1; ++s) SetIniSectionDefaults(s);
  // Outside the table, but a new file gets them too (written after the
  // table's keys), so they need their defaults before it is written.
  ShowNote = 1;
  ShowMark = 0;
}

// Reads the open settings file; false (with errno) when reading failed.
bool ReadSettingsLines(std::FILE* in, std::FILE* errors) {
  std::string section;  // upper-cased; empty before the first header
  char line[kLineRoom];
  while (ReadLine(in, line)) {
    StrRemoveTrailer(line, '\r');
    StrRemoveTrailer(line, ' ');
    const std::string_view text(line);
    if (text.starts_with('#')) continue;
    if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
      const std::string key = Lower(std::string(TrimBlanks(text.substr(0, equals))));
      const int index = IniFindKeyIndex(key);
      if (index < 0) continue;
      const std::string owner = Upper(IniSectionNames[std::abs(IniKeyTable[index].section)]);
      if (owner == section) {
        IniSetKeyValue(index, line + equals + 1);
      } else if (errors != nullptr) {
        std::fprintf(errors, "Keyword found in bad section: %s in %s\n", key.c_str(),
                     section.c_str());
      }
    } else if (text.starts_with('[')) {
      std::string_view name = text.substr(1);
      if (!name.empty()) name.remove_suffix(1);
      section = Upper(std::string(name));
    }
  }
  const int error = errno;
  if (std::ferror(in)) {
    errno = error != 0 ? error : EIO;
    return false;
  }
  return true;
}

uint8_t ProfileSmallNumber(const char* key, const char* fallback, std::size_t room) {
  char value[8] = {};
  GetPrivateProfileStringA(IniSectionNames[kIniRepertoryWindowSection], key, fallback, value,
                           static_cast<uint32_t>(room + 1), IniFilePath);
  return static_cast<uint8_t>(ParseDecimal(value));
}

void ProfileFont(FontObject& font, const char* key) {
  char value[255] = {};
  GetPrivateProfileStringA(IniSectionNames[kIniFontsAndColorsSection], key, "", value,
                           sizeof value, IniFilePath);
  if (value[0] != '\0') IniParseFontObject(font, value);
}

void ReadProfileKeys() {
  ShowNote = ProfileSmallNumber("ShowNote", "1", 1);
  ShowMark = ProfileSmallNumber("ShowMark", "0", 4);
  GetPrivateProfileStringA(IniSectionNames[kIniGeneralRepertorySection], "Repertories",
                           "1,2,3,4,5,6,7,8,9", Repertories, kRepertoriesRoom, IniFilePath);
  ProfileFont(AuthorWithNoteObject, "AuthorWithNoteObject");
  ProfileFont(AuthorXXXObject, "AuthorXXXObject");
  const std::string exotic = "ExoticFont" + std::to_string(Language);
  GetPrivateProfileStringA(IniSectionNames[kIniSystemSection], exotic.c_str(),
                           Language == 12 ? "MS UI Gothic" : "", ExoticFontName,
                           sizeof ExoticFontName, IniFilePath);
}

}  // namespace

// ---- path ----------------------------------------------------------------

void IniPathSet(const char* name) {
  const std::string_view given(name);
  // A '/' counts as a folder part too: native paths may be given here.
  if (given.find_first_of("\\/") != std::string_view::npos) {
    CopyCut(IniFilePath, kIniFilePathRoom, given);
    return;
  }
  std::string path;
  if (char* folder = getcwd(nullptr, 0)) {
    path = folder;
    std::free(folder);
  }
  path += '\\';
  path += given;
  CopyCut(IniFilePath, kIniFilePathRoom, path);
}

// ---- value parsers -------------------------------------------------------

uint32_t IniParseColor(const char* value) {
  const std::string name = Lower(SkipBlanks(value));
  for (const IniColor& color : IniColorTable)
    if (name == color.name) return color.code;
  return static_cast<uint32_t>(ParseDecimal(name.c_str()));
}

void IniParseFontObject(FontObject& font, const char* value) {
  const std::string_view text(value);
  // Each piece ends at a comma; the size, after the fourth, at the next one.
  std::string_view pieces[5];
  std::size_t count = 0;  // pieces that a comma closes
  std::size_t start = 0;
  while (count < 4) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) break;
    pieces[count++] = text.substr(start, comma - start);
    start = comma + 1;
  }
  if (count == 4) pieces[4] = text.substr(start, text.find(',', start) - start);
  const auto usable = [&](std::size_t i) { return i < count && pieces[i].size() < 50; };

  if (usable(0)) font.foreground = IniParseColor(std::string(pieces[0]).c_str());
  if (usable(1)) font.background = IniParseColor(std::string(pieces[1]).c_str());
  if (usable(2)) CopyCut(font.family, kFontFamilyRoom, pieces[2]);
  if (usable(3)) {
    const std::string_view style = pieces[3];
    font.style = 0;
    if (style.find("bold") != std::string_view::npos) font.style += kFontBold;
    if (style.find("italic") != std::string_view::npos) font.style += kFontItalic;
    if (style.find("underline") != std::string_view::npos) font.style += kFontUnderline;
    if (style.find("strikeout") != std::string_view::npos) font.style += kFontStrikeout;
  }
  if (count == 4 && pieces[4].size() < 50)
    font.size = static_cast<int8_t>(
        static_cast<uint8_t>(ParseDecimal(std::string(pieces[4]).c_str())));
}

void IniSetKeyValue(int index, const char* value) {
  if (index < 0 || index >= kIniKeyCount) return;
  const IniKeyEntry& entry = IniKeyTable[index];
  void* variable = entry.variable;
  if (variable == nullptr) return;
  switch (entry.type) {
    case kIniLong:
      *static_cast<int32_t*>(variable) = ParseDecimal(value);
      break;
    case kIniShort:
      *static_cast<int16_t*>(variable) = static_cast<int16_t>(ParseDecimal(value));
      break;
    case kIniByte:
      *static_cast<uint8_t*>(variable) = static_cast<uint8_t>(ParseDecimal(value));
      break;
    case kIniFloat:
      *static_cast<float*>(variable) = ParseReal(value);
      break;
    case kIniColor:
      *static_cast<uint32_t*>(variable) = IniParseColor(value);
      break;
    case kIniQuoted: {
      const std::string_view text(value);
      const std::size_t open = text.find('"');
      if (open == std::string_view::npos) break;
      const std::string_view rest = text.substr(open + 1);
      CopyCut(static_cast<char*>(variable), kIniQuotedRoom, rest.substr(0, rest.find('"')));
      break;
    }
    case kIniFont:
      IniParseFontObject(*static_cast<FontObject*>(variable), value);
      break;
    case kIniKeynotesFontName:
    case kIniKeynotesFontStyle:
      break;  // the keynotes font keeps its family and style
    default:
      if (entry.type < 0) CopyCut(static_cast<char*>(variable), -entry.type, value);
      break;
  }
}

// ---- fonts ---------------------------------------------------------------

const char* ConfiguredFontFamily(const FontObject& font) {
  return ExoticFontName[0] != '\0' ? ExoticFontName : font.family;
}

void SetToolkitFont(XVT_FNTID handle, const char* family, uint32_t style, int size) {
  if (handle == nullptr) return;  // font objects are made at start-up only
  xvt_font_set_family(handle, family);
  xvt_font_set_style(handle, style);
  xvt_font_set_size(handle, size);
}

void ApplyConfiguredFonts() {
  IndexSentenseObject.size = 7;
  for (FontObject* icon : {&IconChapter1Object, &IconChapter2Object})
    if (icon->size < 8) icon->size = 8;
  for (FontObject& font : FontObjects)
    SetToolkitFont(font.handle, ConfiguredFontFamily(font), font.style, font.size);
  SetToolkitFont(KeynotesFont, ExoticFontName[0] != '\0' ? ExoticFontName : KeynotesFontName,
                 KeynotesFontStyle, KeynotesFontSize);
}

// ---- the reader ----------------------------------------------------------

void ReadIniFile() {
  for (int i = 0; i < kIniKeyCount; ++i) BindIniKeyVariable(i);
  SetAllDefaults();

  File errors = WinOpenFile("kovraerror.txt", "wb");
  errno = 0;
  File settings = WinOpenFile(IniFilePath, "rb");
  if (!settings) {
    const int error = errno;
    // Only a file that is not there is made anew; one that exists but
    // cannot be read belongs to the family too and is left alone.
    if (error == ENOENT) {
      WriteIniSection(-1);
    } else {
      NoteUnreadable(errors.get(), error);
    }
  } else if (!ReadSettingsLines(settings.get(), errors.get())) {
    NoteUnreadable(errors.get(), errno);
    SetAllDefaults();
  }
  settings.reset();
  errors.reset();

  if (Language > 190) {
    Language = static_cast<uint8_t>(256 - Language);
    ShowMessageIds = 1;
  }
  ReadProfileKeys();
  ApplyConfiguredFonts();
}
