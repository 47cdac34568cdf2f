// Profile strings: one key of one section of an INI file, read and written
// as the Windows functions do.
//
// The file is kept as lines with their own line ends, so a write changes
// only the line it concerns and every other byte stays as it was.
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "win.h"

using namespace win_detail;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n", or "" on a last line without one
};

std::vector<Line> SplitLines(std::string_view content) {
  // Each string is made whole from its view: g++ 12 at -O3 sees a false
  // overlap in assigning or inserting the line ends (-Wrestrict).
  static constexpr std::string_view kEnds[2][2] = {{"", "\n"}, {"\r", "\r\n"}};
  std::vector<Line> lines;
  while (!content.empty()) {
    const size_t nl = content.find('\n');
    const bool newline = nl != std::string_view::npos;
    std::string_view text = content.substr(0, nl);
    content.remove_prefix(newline ? nl + 1 : content.size());
    const bool cr = !text.empty() && text.back() == '\r';
    if (cr) text.remove_suffix(1);
    lines.push_back(Line{std::string(text), std::string(kEnds[cr][newline])});
  }
  return lines;
}

// The section name of a header line ("[name]"), trimmed.
std::optional<std::string_view> SectionName(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  const size_t close = text.rfind(']');
  if (close != std::string_view::npos) text = text.substr(0, close);
  return Trim(text);
}

struct KeyLine {
  std::string_view name, value;
};

// A "key=value" line; comments, headers and lines without '=' are none.
std::optional<KeyLine> ParseKey(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = Trim(trimmed.substr(0, eq));
  if (name.empty()) return std::nullopt;
  return KeyLine{name, Trim(trimmed.substr(eq + 1))};
}

struct Range {
  size_t header, end;  // the header line, one past the section's last line
};

std::optional<Range> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].text);
    if (!name || !EqualNoCase(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].text)) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, const Range& range,
                              std::string_view key) {
  for (size_t i = range.header + 1; i < range.end; ++i) {
    const auto parsed = ParseKey(lines[i].text);
    if (parsed && EqualNoCase(parsed->name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> ReadWhole(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  return std::move(all).str();
}

// Copies one value, cut to size - 1 characters; answers the characters copied.
uint32_t CopyValue(std::string_view value, char* out, uint32_t size) {
  const size_t n = std::min<size_t>(value.size(), size - 1);
  value.copy(out, n);
  out[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Copies a list of names, each NUL-ended, and the final NUL. When it does
// not fit, the last name is cut and two NULs end the buffer, and the
// answer is size - 2, as Windows answers.
uint32_t CopyList(const std::vector<std::string_view>& names, char* out, uint32_t size) {
  std::string all;
  for (const std::string_view name : names) {
    all += name;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    all.copy(out, all.size());
    out[all.size()] = '\0';
    if (all.empty() && size >= 2) out[1] = '\0';
    return static_cast<uint32_t>(all.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  all.copy(out, size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// One pair of matching quotes around a value read is not part of it.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* out, uint32_t size, const char* file) {
  if (out == nullptr || size == 0) return 0;
  const std::optional<std::string> content = file ? ReadWhole(WinNativePath(file)) : std::nullopt;
  const std::vector<Line> lines = content ? SplitLines(*content) : std::vector<Line>{};

  if (section == nullptr) {
    std::vector<std::string_view> names;
    for (const Line& line : lines) {
      if (const auto name = SectionName(line.text)) names.push_back(*name);
    }
    return CopyList(names, out, size);
  }
  const auto range = FindSection(lines, Trim(section));
  if (key == nullptr) {
    std::vector<std::string_view> names;
    if (range) {
      for (size_t i = range->header + 1; i < range->end; ++i) {
        if (const auto parsed = ParseKey(lines[i].text)) names.push_back(parsed->name);
      }
    }
    return CopyList(names, out, size);
  }
  if (range) {
    if (const auto at = FindKey(lines, *range, Trim(key))) {
      return CopyValue(Unquote(ParseKey(lines[*at].text)->value), out, size);
    }
  }
  std::string_view fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return CopyValue(fallback, out, size);
}

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                               const char* file) {
  char text[64];
  if (section == nullptr || key == nullptr) return static_cast<uint32_t>(defaultValue);
  if (GetPrivateProfileStringA(section, key, "", text, sizeof text, file) == 0) {
    return static_cast<uint32_t>(defaultValue);
  }
  // A value that is there but holds no number reads as 0, as on Windows.
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - value : value;
}

int WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                               const char* file) {
  if (section == nullptr) return key == nullptr && value == nullptr ? 1 : 0;  // a flush
  if (file == nullptr || *file == '\0') return 0;
  const std::string path = WinNativePath(file);
  const std::optional<std::string> content = ReadWhole(path);
  std::vector<Line> lines = content ? SplitLines(*content) : std::vector<Line>{};
  std::string newline = "\r\n";
  if (content && content->find('\n') != std::string::npos &&
      content->find("\r\n") == std::string::npos) {
    newline = "\n";
  }

  const std::string_view sectionName = Trim(section);
  const auto range = FindSection(lines, sectionName);
  if (key == nullptr) {
    if (!range) return 1;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(range->header),
                lines.begin() + static_cast<ptrdiff_t>(range->end));
  } else if (value == nullptr) {
    if (!range) return 1;
    const auto at = FindKey(lines, *range, Trim(key));
    if (!at) return 1;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(*at));
  } else {
    std::string_view newValue = value;
    while (!newValue.empty() && IsBlank(newValue.front())) newValue.remove_prefix(1);
    const std::string_view keyName = Trim(key);
    if (keyName.empty()) return 0;
    const auto at = range ? FindKey(lines, *range, keyName) : std::nullopt;
    if (at) {
      const KeyLine old = *ParseKey(lines[*at].text);
      if (old.value == newValue) return 1;  // nothing changes
      lines[*at].text = std::string(old.name) + "=" + std::string(newValue);
    } else {
      Line added{std::string(keyName) + "=" + std::string(newValue), newline};
      size_t after;
      if (range) {
        after = range->header;
        for (size_t i = range->header + 1; i < range->end; ++i) {
          if (!Trim(lines[i].text).empty()) after = i;
        }
      } else {
        lines.push_back({"[" + std::string(sectionName) + "]", newline});
        after = lines.size() - 1;
        if (after > 0 && lines[after - 1].end.empty()) lines[after - 1].end = newline;
      }
      if (lines[after].end.empty()) lines[after].end = newline;
      lines.insert(lines.begin() + static_cast<ptrdiff_t>(after + 1), std::move(added));
    }
  }

  std::string out;
  for (const Line& line : lines) {
    out += line.text;
    out += line.end;
  }
  const bool ok = ReplaceFileAtomically(
      path, [&](int fd) { return WriteAll(fd, out); }, std::nullopt, false);
  return ok ? 1 : 0;
}
