// Writing the settings file: one section's keys replaced where they stand,
// everything else copied byte for byte, through "temp.ini" beside the file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config.h"
#include "win.h"
#include "zul.h"

namespace {

using File = WinFile;

std::string Upper(std::string text) {
  DbToUpper(text.data());
  return text;
}

// The font text: colour codes, family, style words, size.
std::string FontText(const FontObject& font) {
  std::string text = std::to_string(static_cast<int32_t>(font.foreground)) + ',' +
                     std::to_string(static_cast<int32_t>(font.background)) + ',' + font.family +
                     ",normal";
  if (font.style & kFontBold) text += "+bold";
  if (font.style & kFontItalic) text += "+italic";
  if (font.style & kFontUnderline) text += "+underline";
  if (font.style & kFontStrikeout) text += "+strikeout";
  return text + ',' + std::to_string(font.size);
}

std::string ColorText(uint32_t code) {
  for (const IniColor& color : IniColorTable)
    if (color.code == code) return color.name;
  // No name: the code itself, which the reader takes as well.
  return std::to_string(static_cast<int32_t>(code));
}

// Two decimals in the C locale's form whatever the user's locale.
std::string RealText(float value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                 std::chars_format::fixed, 2);
  return std::string(text, end.ptr);
}

// One line with its line end as it stands in the file. False at the end.
bool ReadRawLine(std::FILE* in, std::string& line) {
  line.clear();
  int c = 0;
  while ((c = std::getc(in)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

std::string_view Content(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The section name of a header line as the reader sees it, upper-cased;
// false when the line is no header.
bool HeaderName(std::string_view content, std::string& name) {
  while (!content.empty() && content.back() == ' ') content.remove_suffix(1);
  if (!content.starts_with('[') || content.find('=') != std::string_view::npos) return false;
  std::string_view text = content.substr(1);
  if (!text.empty()) text.remove_suffix(1);
  name = Upper(std::string(text));
  return true;
}

void ClearMarks() {
  for (IniKeyEntry& entry : IniKeyTable) {
    if (entry.name == nullptr) break;
    entry.section = static_cast<int16_t>(std::abs(entry.section));
  }
}

bool CarriesValue(const IniKeyEntry& entry) {
  return entry.type != kIniKeynotesFontName && entry.type != kIniKeynotesFontStyle;
}

// Copies the settings file into out, the section's keys under its own
// header replaced by their current values; then adds the keys it lacked.
bool CopyWithSection(std::FILE* in, std::FILE* out, int section) {
  const std::string own = Upper(IniSectionNames[section]);
  bool inOwn = false;
  std::string line;
  std::string key;
  std::string header;
  while (ReadRawLine(in, line)) {
    const std::string_view content = Content(line);
    if (IniParseKeyOfLine(content, key)) {
      const int index = IniFindKeyIndex(key);
      // A key written twice under its own header gets the new value in both
      // lines: the reader takes the last one, so no old value may remain.
      if (inOwn && index >= 0 && std::abs(IniKeyTable[index].section) == section &&
          CarriesValue(IniKeyTable[index])) {
        IniWriteKeyLine(out, index);
        IniKeyTable[index].section = static_cast<int16_t>(-section);
        continue;
      }
    } else if (HeaderName(content, header)) {
      inOwn = header == own;
    }
    std::fwrite(line.data(), 1, line.size(), out);
    if (line.back() != '\n') std::fputc('\n', out);
  }
  if (std::ferror(in)) {
    ClearMarks();
    return false;
  }
  IniWriteSectionKeys(out, section, true);
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// Flushes the work file to disk and closes it; false when anything failed.
bool Finish(File& out) {
  bool ok = std::fflush(out.get()) == 0 && !std::ferror(out.get());
  ok = fsync(fileno(out.get())) == 0 && ok;
  ok = std::fclose(out.release()) == 0 && ok;
  return ok;
}

void WriteProfileKeys() {
  const char* window = IniSectionNames[kIniRepertoryWindowSection];
  WritePrivateProfileStringA(window, "ShowNote", std::to_string(ShowNote).c_str(), IniFilePath);
  WritePrivateProfileStringA(window, "ShowMark", std::to_string(ShowMark).c_str(), IniFilePath);
  for (const char* name : {"AuthorWithNoteObject", "AuthorXXXObject"}) {
    std::string key(name);
    DbToLower(key.data());
    char text[kFontTextRoom];
    FormatFontObject(text, IniFindKeyIndex(key));
    WritePrivateProfileStringA(IniSectionNames[kIniFontsAndColorsSection], name, text,
                               IniFilePath);
  }
}

}  // namespace

// ---- lines ---------------------------------------------------------------

bool IniParseKeyOfLine(std::string_view line, std::string& key) {
  key.clear();
  if (line.starts_with('#')) return false;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  for (const char c : line.substr(0, equals))
    if (c != ' ') key += c;
  DbToLower(key.data());
  return true;
}

int IniFindKeyIndex(std::string_view key) {
  // Files list their keys in table order, so the search starts after the
  // last key found and wraps around.
  static int next = 0;
  for (int n = 0; n < kIniKeyCount; ++n) {
    const int i = (next + n) % kIniKeyCount;
    const char* name = IniKeyTable[i].name;
    if (std::strlen(name) != key.size()) continue;
    if (std::equal(key.begin(), key.end(), name, [](char k, char c) {
          return k == static_cast<char>(ToLowerWin(static_cast<unsigned char>(c)));
        })) {
      next = (i + 1) % kIniKeyCount;
      return i;
    }
  }
  return -1;
}

void FormatFontObject(std::span<char> buffer, int index) {
  if (buffer.empty()) return;
  buffer[0] = '\0';
  if (index < 0 || index >= kIniKeyCount || IniKeyTable[index].type != kIniFont) return;
  const std::string text = FontText(FontObjects[IniKeyTable[index].fontObject]);
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = '\0';
}

void IniWriteKeyLine(std::FILE* stream, int index) {
  if (index < 0 || index >= kIniKeyCount) return;
  const IniKeyEntry& entry = IniKeyTable[index];
  const void* v = entry.variable;
  if (v == nullptr) return;
  std::string value;
  switch (entry.type) {
    case kIniLong:
      value = std::to_string(*static_cast<const int32_t*>(v));
      break;
    case kIniShort:
      value = std::to_string(*static_cast<const int16_t*>(v));
      break;
    case kIniByte:
      value = std::to_string(*static_cast<const uint8_t*>(v));
      break;
    case kIniFloat:
      value = RealText(*static_cast<const float*>(v));
      break;
    case kIniColor:
      value = ColorText(*static_cast<const uint32_t*>(v));
      break;
    case kIniQuoted:
      value = std::string("\"") + static_cast<const char*>(v) + '"';
      break;
    case kIniFont:
      value = FontText(*static_cast<const FontObject*>(v));
      break;
    case kIniKeynotesFontName:
    case kIniKeynotesFontStyle:
      return;  // never written
    default:
      if (entry.type >= 0) return;
      value = static_cast<const char*>(v);
      break;
  }
  std::fprintf(stream, "%s=%s\n", entry.name, value.c_str());
}

void IniWriteSectionKeys(std::FILE* stream, int section, bool withHeader) {
  bool headerDone = !withHeader;
  for (int i = 0; IniKeyTable[i].name != nullptr; ++i) {
    const IniKeyEntry& entry = IniKeyTable[i];
    if (entry.section != section || !CarriesValue(entry)) continue;
    if (!headerDone) {
      std::fprintf(stream, "\n[%s]\n", IniSectionNames[section]);
      headerDone = true;
    }
    IniWriteKeyLine(stream, i);
  }
  ClearMarks();
}

// ---- the writer ----------------------------------------------------------

void WriteIniSection(int section) {
  if (section != -1 && (section < 1 || section > kIniSectionCount)) return;
  const std::string settingsPath = WinNativePath(IniFilePath);
  const std::string tempPath = FolderOf(settingsPath) + "temp.ini";

  errno = 0;
  File in(std::fopen(settingsPath.c_str(), "rb"));
  // A settings file that exists but cannot be read is never replaced: it
  // holds the other programs' settings too. Nor is one said to be missing.
  if (in ? section == -1 : errno != ENOENT) return;

  File out(std::fopen(tempPath.c_str(), "wb"));
  if (!out) return;
  bool ok = true;
  if (in) {
    struct stat status{};
    if (fstat(fileno(in.get()), &status) == 0) fchmod(fileno(out.get()), status.st_mode & 07777);
    ok = CopyWithSection(in.get(), out.get(), section);
    in.reset();
  } else {
    for (int s = 1; s <= kIniSectionCount + 1; ++s) IniWriteSectionKeys(out.get(), s, true);
  }
  ok = Finish(out) && ok;
  // The rename replaces the settings file in one step, so it is never
  // missing or half written; on any failure it stays as it was.
  if (!ok || std::rename(tempPath.c_str(), settingsPath.c_str()) != 0) {
    std::remove(tempPath.c_str());
    return;
  }
  WriteProfileKeys();
}
