#include "cross_refs.h"

#include <array>
#include <cstdio>
#include <utility>

#include "symptom_records.h"

namespace {

constexpr int kMaxLevel = 12;
constexpr std::string_view kLevelJoin = " - ";

struct Key {
  uint32_t Number = 0;
  uint16_t Position = 0;
  bool operator==(const Key&) const = default;
};
// The base after a level whose search found nothing: it has no children.
constexpr Key kNoBase{UINT32_MAX, UINT16_MAX};

Key KeyOf(const SymptomRecord& r) { return {r.SymptomNumber, r.SymptomPosition}; }

bool IsLevelDigit(char c) { return c >= '1' && c <= '9'; }
bool BeginsWithLevelDigit(std::string_view s) { return !s.empty() && IsLevelDigit(s.front()); }

std::string Upper(std::string_view s) {
  std::string u(s);
  DbToUpper(u.data());
  return u;
}
std::string Lower(std::string_view s) {
  std::string l(s);
  DbToLower(l.data());
  return l;
}

std::string_view TrimRight(std::string_view s, std::string_view chars) {
  const size_t end = s.find_last_not_of(chars);
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

int TextKey(int fieldLanguage) { return fieldLanguage == 0 ? 1 : 3; }
char* TextOf(SymptomRecord& r, int fieldLanguage) { return fieldLanguage == 0 ? r.Text1 : r.Text2; }
const char* TextOf(const SymptomRecord& r, int fieldLanguage) { return fieldLanguage == 0 ? r.Text1 : r.Text2; }

bool Read(ZulHandle symptoms, Key key, SymptomRecord& r) {
  ZulClearSymptom(&r);
  r.SymptomNumber = key.Number;
  r.SymptomPosition = key.Position;
  return ZulFindFullSymptom(symptoms, &r, 0, kZulEqual) == 0;
}

// The first child of base at or after text in the text key.
bool FindChild(ZulHandle symptoms, SymptomRecord& r, Key base, int fieldLanguage, std::string_view text, bool anyCase) {
  ZulClearSymptom(&r);
  r.ParentNumber = base.Number;
  r.ParentPosition = base.Position;
  std::snprintf(TextOf(r, fieldLanguage), kSymptomTextChars + 1, "%.*s", static_cast<int>(text.size()), text.data());
  const int key = TextKey(fieldLanguage);
  return (anyCase ? ZulFindFullSymptomByText(symptoms, &r, key, kZulAtOrAfter)
                  : ZulFindFullSymptom(symptoms, &r, key, kZulAtOrAfter)) == 0;
}
bool FindNext(ZulHandle symptoms, SymptomRecord& r, int fieldLanguage) {
  return ZulFindFullSymptom(symptoms, &r, TextKey(fieldLanguage), kZulNext) == 0;
}

// A child of base whose text begins with upperPrefix, case ignored.
bool Matches(const SymptomRecord& r, Key base, int fieldLanguage, std::string_view upperPrefix) {
  return r.ParentNumber == base.Number && r.ParentPosition == base.Position &&
         Upper(TextOf(r, fieldLanguage)).starts_with(upperPrefix);
}

// Digit 1: the chapters; from 2 on the first of S and its ancestors whose
// level is below the digit. The walk is bounded by the deepest level, so
// a tree whose levels do not fall cannot hold it.
bool BaseOf(ZulHandle symptoms, Key source, int digit, Key& base) {
  if (digit == 1) {
    base = {};
    return true;
  }
  SymptomRecord r;
  if (!Read(symptoms, source, r)) return false;
  for (int step = 0; r.Level >= digit; ++step) {
    const Key parent{r.ParentNumber, r.ParentPosition};
    if (parent == Key{} || step == kMaxLevel) {
      base = {};
      return true;
    }
    if (!Read(symptoms, parent, r)) return false;
  }
  base = KeyOf(r);
  return true;
}

std::vector<std::string_view> SplitAt(std::string_view s, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (size_t pos = 0;;) {
    const size_t cut = s.find(separator, pos);
    parts.push_back(s.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos));
    if (cut == std::string_view::npos) return parts;
    pos = cut + separator.size();
  }
}

// One level of CheckRefDestination: the text as written, then upper-cased
// (which sorts before every case variant), then the child after that. The
// key keeps case variants side by side in byte order, so a lower-case
// "fear" lands after "Fear", on "Fear (cats)": the text as written is
// taken only when the child begins with it exactly.
bool ResolveLevel(ZulHandle symptoms, Key base, int fieldLanguage, std::string_view level, SymptomRecord& r) {
  const std::string up = Upper(level);
  if (FindChild(symptoms, r, base, fieldLanguage, level, false) && Matches(r, base, fieldLanguage, up) &&
      std::string_view(TextOf(r, fieldLanguage)).starts_with(level)) {
    return true;
  }
  if (!FindChild(symptoms, r, base, fieldLanguage, up, false)) return false;
  if (Matches(r, base, fieldLanguage, up)) return true;
  return FindNext(symptoms, r, fieldLanguage) && Matches(r, base, fieldLanguage, up);
}

// ---- style 1

// S and its ancestors by level.
struct Ancestors {
  std::array<Key, kMaxLevel + 1> ByLevel{};
  std::array<bool, kMaxLevel + 1> Known{};
  bool Is(int level, Key key) const {
    return level >= 1 && level <= kMaxLevel && Known[level] && ByLevel[level] == key;
  }
};

Ancestors AncestorsOf(ZulHandle symptoms, Key source) {
  Ancestors a;
  SymptomRecord r;
  Key at = source;
  for (int step = 0; step <= kMaxLevel && at != Key{} && Read(symptoms, at, r); ++step) {
    if (r.Level >= 1 && r.Level <= kMaxLevel && !a.Known[r.Level]) {
      a.ByLevel[r.Level] = KeyOf(r);
      a.Known[r.Level] = true;
    }
    at = {r.ParentNumber, r.ParentPosition};
  }
  return a;
}

// Levels at " - "; a level that opens "(" without closing it runs on.
std::vector<std::string> LevelsOf(std::string_view rest) {
  const std::vector<std::string_view> parts = SplitAt(rest, kLevelJoin);
  std::vector<std::string> levels;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string level(parts[i]);
    while (level.find('(') != std::string::npos && level.find(')') == std::string::npos && i + 1 < parts.size()) {
      level += kLevelJoin;
      level += parts[++i];
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

// Where each word of a level text ends; a text holding "(" is one word.
std::vector<size_t> WordEnds(std::string_view level) {
  std::vector<size_t> ends;
  if (level.find('(') == std::string_view::npos) {
    auto separator = [](char c) { return c == ',' || c == ';' || c == ' '; };
    for (size_t i = 1; i <= level.size(); ++i) {
      if (!separator(level[i - 1]) && (i == level.size() || separator(level[i]))) ends.push_back(i);
    }
  }
  if (ends.empty()) ends.push_back(level.size());
  return ends;
}

// The first child at or after a match text and the one after it.
struct Pair {
  SymptomRecord First, Next;
  bool HasFirst = false, HasNext = false;
};
Pair SearchPair(ZulHandle symptoms, Key base, int fieldLanguage, const std::string& text) {
  Pair p;
  p.HasFirst = FindChild(symptoms, p.First, base, fieldLanguage, text, true);
  if (p.HasFirst) {
    p.Next = p.First;
    p.HasNext = FindNext(symptoms, p.Next, fieldLanguage);
  }
  return p;
}

struct LevelMatch {
  bool Found = false;  // a symptom was taken, matching or not
  Key Taken{};
  std::string Text;  // what is written for the level
};

LevelMatch Taken(const SymptomRecord& r, bool found, std::string text) {
  return {found, found ? KeyOf(r) : kNoBase, std::move(text)};
}

// Grows the match text word by word until one child is named.
LevelMatch MatchLevel(ZulHandle symptoms, Key base, int fieldLanguage, const std::string& level, bool last) {
  const std::vector<size_t> ends = WordEnds(level);
  for (size_t k = 0;; ++k) {
    const std::string match = level.substr(0, ends[k]);
    const std::string up = Upper(match);
    Pair p = SearchPair(symptoms, base, fieldLanguage, Lower(match));
    const bool firstMatches = p.HasFirst && Matches(p.First, base, fieldLanguage, up);
    const bool nextMatches = p.HasNext && Matches(p.Next, base, fieldLanguage, up);
    if (nextMatches && match == TextOf(p.Next, fieldLanguage)) return Taken(p.Next, true, match);
    if (!nextMatches) {
      if (firstMatches) return Taken(p.First, true, match);
      p = SearchPair(symptoms, base, fieldLanguage, up);
      if (!(p.HasNext && Matches(p.Next, base, fieldLanguage, up))) return Taken(p.First, p.HasFirst, match);
    }
    // Ambiguous. A leaf beside a branch, with levels still to come: the
    // reference goes on below the branch.
    if (p.First.ChildCount == 0 && !last && p.Next.ChildCount > 0) {
      const std::string own = TextOf(p.Next, fieldLanguage);
      return Taken(p.Next, true, Upper(level).starts_with(Upper(own)) ? own : level);
    }
    if (k + 1 == ends.size()) return Taken(p.First, p.HasFirst, match);
  }
}

void CaseByLevel(std::string& text, int level) {
  if (level == 1) {
    DbToUpper(text.data());
    return;
  }
  DbToLower(text.data());
  if (level == 2 && !text.empty()) text[0] = static_cast<char>(ToUpperWin(static_cast<unsigned char>(text[0])));
}

void NormalizeItem(ZulHandle symptoms, Key source, const Ancestors& ancestors, std::string_view item, int fieldLanguage,
                   int caseMode, std::string& out) {
  Key base;
  if (!BeginsWithLevelDigit(item) || !BaseOf(symptoms, source, item.front() - '0', base)) {
    out += item;
    return;
  }
  const size_t digitAt = out.size();
  int digit = item.front() - '0';
  out += item.front();
  const std::vector<std::string> levels = LevelsOf(item.substr(1));
  bool leading = true;
  int n = digit;
  for (size_t i = 0; i < levels.size(); ++i, ++n) {
    const bool last = i + 1 == levels.size();
    const LevelMatch m = MatchLevel(symptoms, base, fieldLanguage, levels[i], last);
    base = m.Found ? m.Taken : kNoBase;
    // S's own leading ancestors go; the digit says where the rest starts.
    if (leading && !last && m.Found && n + 1 <= 9 && ancestors.Is(n, m.Taken)) {
      digit = n + 1;
      continue;
    }
    leading = false;
    std::string written(TrimRight(m.Text, " :;"));
    if (caseMode == 1) CaseByLevel(written, n);
    out += written;
    if (!last) out += kLevelJoin;
  }
  out[digitAt] = static_cast<char>('0' + digit);
}

// ---- sorting

bool GoesBefore(const std::string& a, const std::string& b) {
  if (a.empty()) return false;
  if (b.empty()) return true;
  const auto fa = static_cast<unsigned char>(a.front()), fb = static_cast<unsigned char>(b.front());
  if (fa != fb) return fa > fb;
  return Upper(std::string_view(a).substr(1)) < Upper(std::string_view(b).substr(1));
}

}  // namespace

int CheckRefDestination(ZulHandle symptoms, uint32_t number, uint16_t position, std::string_view reference,
                        int fieldLanguage, uint32_t& destNumber, uint16_t& destPosition) {
  if (!BeginsWithLevelDigit(reference)) return 1;
  Key base;
  if (!BaseOf(symptoms, {number, position}, reference.front() - '0', base)) return 1;
  SymptomRecord r;
  for (const std::string_view part : SplitAt(reference.substr(1), kLevelJoin)) {
    if (!ResolveLevel(symptoms, base, fieldLanguage, TrimRight(part, " "), r)) return 1;
    base = KeyOf(r);
  }
  destNumber = base.Number;
  destPosition = base.Position;
  return 0;
}

int NormalizeRefText(ZulHandle symptoms, uint32_t number, uint16_t position, std::string& text,
                     std::string_view separator, int fieldLanguage, int caseMode) {
  if (!BeginsWithLevelDigit(text)) return 0;
  if (text.size() > kRefWorkChars) return 1;
  const Key source{number, position};
  const Ancestors ancestors = AncestorsOf(symptoms, source);
  const std::string copy = text;
  std::string out;
  // Items at "/ "; a blank before the slash belongs to the separator.
  for (size_t pos = 0;;) {
    const size_t cut = copy.find("/ ", pos);
    std::string_view item = std::string_view(copy).substr(pos, cut == std::string::npos ? cut : cut - pos);
    if (cut != std::string::npos && item.ends_with(' ')) item.remove_suffix(1);
    NormalizeItem(symptoms, source, ancestors, item, fieldLanguage, caseMode, out);
    if (cut == std::string::npos) break;
    out += separator;
    pos = cut + 2;
  }
  if (out.size() > kRefWorkChars) return 1;
  text = std::move(out);
  return 0;
}

std::vector<std::string> SplitRefList(std::string_view text) {
  std::vector<std::string> items;
  for (size_t pos = 0; pos < text.size();) {
    size_t cut = text.find('/', pos);
    while (cut != std::string_view::npos && (cut + 1 >= text.size() || text[cut + 1] != ' ')) {
      cut = text.find('/', cut + 1);
    }
    std::string_view item = text.substr(pos, cut == std::string_view::npos ? cut : cut - pos);
    item = TrimRight(TrimRight(TrimRight(item, " "), "-"), " ");
    items.emplace_back(item);
    if (cut == std::string_view::npos) break;
    pos = cut + 2;
  }
  return items;
}

void CanonicalizeRefList(ZulHandle symptoms, uint32_t number, uint16_t position, std::vector<std::string>& items,
                         int fieldLanguage) {
  SymptomRecord source;
  if (!Read(symptoms, {number, position}, source)) return;
  const uint8_t chapter = source.ChapterCode;
  SymptomRecord dest;
  // A path of twelve levels of full texts fits.
  std::string path((kSymptomTextChars + kLevelJoin.size()) * kMaxLevel + 1, '\0');
  for (std::string& item : items) {
    std::string tried = item;
    uint32_t n = 0;
    uint16_t p = 0;
    if (CheckRefDestination(symptoms, number, position, tried, fieldLanguage, n, p) != 0) {
      tried = Lower(item);
      if (CheckRefDestination(symptoms, number, position, tried, fieldLanguage, n, p) != 0) continue;
    }
    if (tried.find(kLevelJoin) == std::string::npos) {
      item = std::move(tried);
      continue;
    }
    if (!Read(symptoms, {n, p}, dest) ||
        GetTextFromSptNum(symptoms, fieldLanguage == 0 ? 1 : 2, path.data(), path.size(), n, p) != 0) {
      continue;
    }
    const std::string_view full(path.c_str());
    if (dest.ChapterCode == chapter) {
      const size_t cut = full.find(kLevelJoin);
      if (cut == std::string_view::npos) continue;
      item = std::string("2").append(full.substr(cut + kLevelJoin.size()));
    } else {
      item = std::string("1").append(full);
    }
  }
}

int SortRefList(std::vector<std::string>& items) {
  int changed = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (GoesBefore(items[j], items[i])) {
        std::swap(items[i], items[j]);
        changed = 1;
      }
    }
  }
  return changed;
}
