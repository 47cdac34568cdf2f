// The sample outline: a repertory written by hand, one line a symptom.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "repgen.h"
#include "repertory_records.h"

namespace {

// The result points into the caller's text, as do the parts from Split and Words, so that text
// must outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Empty parts are kept and there is always at least one: "" gives one empty part, "a||b" gives
// three. Callers can therefore tell a missing column from an empty one by the number of parts.
std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = s.find(by);
    parts.push_back(Trim(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Drops the empty parts that runs of blanks leave behind, so an empty text gives no words at all.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::string_view w : Split(s, ' '))
    if (!w.empty()) out.push_back(w);
  return out;
}

// The outline is UTF-8 for editing; the tables hold Windows-1252. Only
// Latin-1 letters are needed (German umlauts and sharp s).
bool ToWin1252(std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      const auto d = static_cast<unsigned char>(utf8[++i]);
      if ((d & 0xC0) != 0x80) return false;
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (d & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}

// The whole text must be digits: an empty text, a sign or a trailing character fails. v is left
// alone when nothing can be read but is already changed when the value exceeds max, so callers
// must not use it after false.
bool Number(std::string_view s, unsigned max, unsigned& v) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc{} && p == s.data() + s.size() && v <= max;
}

// Remedy list order: remedy abbreviation with '-' read as '/', then the
// author abbreviation, bytes unsigned.
std::string OrderKey(std::string_view abbrev) {
  // '-' is 0x2D and sorts before '.', 0x2E, whereas '/' is 0x2F and sorts after it. The
  // replacement changes the place of such abbreviations in the list; the stored abbreviation stays
  // as it is.
  std::string k(abbrev);
  std::replace(k.begin(), k.end(), '-', '/');
  return k;
}

// A note's text may run over lines: "\\n" in the outline is a line feed,
// "\\\\" a backslash.
bool NoteLineBreaks(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
    } else if (i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      // The increment steps over the second character, so in "\\\\n" the second backslash is used
      // up and the n stays a letter. A backslash at the end, or before another character, is
      // refused.
      out += text[++i] == 'n' ? '\n' : '\\';
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadAbbreviations(const std::string& path, std::map<std::string, uint16_t>& byAbbrev,
                       std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Columns after the second are ignored. If an abbreviation occurs twice, the later line's
    // number stands.
    const auto fields = Split(line, '\t');
    unsigned n = 0;
    if (fields.size() < 2 || !Number(fields[0], 0xFFFF, n)) {
      error = path + ": bad line \"" + line + "\"";
      return false;
    }
    byAbbrev[std::string(fields[1])] = static_cast<uint16_t>(n);
  }
  return true;
}

// One pass from top to bottom, in which order matters: view and author lines act on the symptoms
// after them, and "= " lines belong to the symptom last read. The first error ends the parse with
// its line number, and out then holds what was read before it.
bool ParseOutline(std::string_view text, const std::map<std::string, uint16_t>& remedies,
                  const std::map<std::string, uint16_t>& authors, GenRepertory& out, std::string& error) {
  out = GenRepertory{};
  std::map<uint16_t, std::string> remedyAbbrev, authorAbbrev;
  // The way back from number to abbreviation is needed for sorting remedies. Where several
  // abbreviations share a number, the last in map order is used.
  for (const auto& [a, n] : remedies) remedyAbbrev[n] = a;
  for (const auto& [a, n] : authors) authorAbbrev[n] = a;
  uint16_t defaultAuthor = 0;
  std::vector<size_t> open;  // the index of the last symptom of each level
  size_t lineNo = 0;
  std::istringstream in{std::string(text)};
  std::string raw;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  auto authorOf = [&](std::string_view a, uint16_t& n) {
    // "-" stands for no author and succeeds with 0. Places that need a real author must test for 0
    // as well; remedyOf works the same way.
    if (a == "-") return n = 0, true;
    const auto it = authors.find(std::string(a));
    if (it == authors.end()) return false;
    n = it->second;
    return true;
  };
  auto remedyOf = [&](std::string_view r, uint16_t& n) {
    if (r == "-") return n = 0, true;
    const auto it = remedies.find(std::string(r));
    if (it == remedies.end()) return false;
    n = it->second;
    return true;
  };
  auto textPair = [&](std::string_view en, std::string_view de, std::string& t1, std::string& t2,
                      size_t width) {
    if (!ToWin1252(en, t1) || !ToWin1252(de, t2)) return fail("a character outside Windows-1252");
    // The width is measured after conversion, so an umlaut counts as one although it takes two
    // bytes in the outline.
    if (t1.size() > width || t2.size() > width) return fail("a text longer than " + std::to_string(width));
    return true;
  };

  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos || line[indent] == '#') continue;
    std::string_view body = line.substr(indent);

    if (indent == 0 && body.starts_with("view ")) {
      const auto w = Words(body.substr(5));
      unsigned view = 0;
      // The upper limit of 16 matches the 16-bit mask built for each remedy, where view N sets bit
      // N - 1.
      if (w.size() != 2 || !Number(w[0], 16, view) || view == 0) return fail("view N ABBREV,ABBREV,...");
      for (std::string_view a : Split(w[1], ',')) {
        uint16_t n = 0;
        if (!authorOf(a, n) || n == 0) return fail("unknown author \"" + std::string(a) + "\"");
        out.Views[view].push_back(n);
      }
      continue;
    }
    if (indent == 0 && body.starts_with("author ")) {
      if (!authorOf(Trim(body.substr(7)), defaultAuthor) || defaultAuthor == 0)
        return fail("unknown author");
      continue;
    }
    // The indentation of a field line is not looked at, since it goes to the latest symptom
    // whatever its level.
    if (body.starts_with("= ")) {
      if (out.Symptoms.empty()) return fail("a field line before the first symptom");
      GenSymptom& s = out.Symptoms.back();
      body.remove_prefix(2);
      const size_t sp = body.find(' ');
      const std::string_view what = body.substr(0, sp);
      const std::string_view rest = sp == std::string_view::npos ? std::string_view{} : Trim(body.substr(sp));
      const auto parts = Split(rest, '|');
      if (what == "refA" || what == "refB") {
        if (parts.size() != 2) return fail(std::string(what) + " EN | DE");
        const bool a = what == "refA";
        if (!textPair(parts[0], parts[1], a ? s.RefA1 : s.RefB1, a ? s.RefA2 : s.RefB2,
                      a ? kSymptomRefAChars : kSymptomRefBChars))
          return false;
      } else if (what == "note") {
        const auto head = parts.empty() ? std::vector<std::string_view>{} : Words(parts[0]);
        GenNote n;
        unsigned degree = 0, type = 0;
        // The number of parts and words is tested first, because the lines below index into both
        // without further checks.
        if (parts.size() != 3 || head.size() != 4) return fail("note REMEDY DEGREE AUTHOR TYPE | EN | DE");
        if (!remedyOf(head[0], n.Remedy)) return fail("unknown remedy \"" + std::string(head[0]) + "\"");
        if (!Number(head[1], 4, degree)) return fail("note degree 0 to 4");
        if (!authorOf(head[2], n.Author)) return fail("unknown author \"" + std::string(head[2]) + "\"");
        if (!Number(head[3], 255, type)) return fail("note type");
        n.Number = s.Number;
        n.Degree = static_cast<uint8_t>(degree);
        n.Type = static_cast<uint8_t>(type);
        std::string en, de;
        // The escapes are resolved before the length is checked, so a "\\n" in the outline counts
        // as the one line feed it becomes.
        if (!NoteLineBreaks(parts[1], en) || !NoteLineBreaks(parts[2], de))
          return fail("a backslash in a note stands only in \\n or \\\\");
        if (!textPair(en, de, n.Text1, n.Text2, kNoteTextSize - 1)) return false;
        out.Notes.push_back(std::move(n));
      } else if (what == "rel") {
        // The path is kept as text and not looked up, since the paired repertory is not known
        // here.
        std::string path;
        if (rest.empty() || !ToWin1252(rest, path)) return fail("rel PATH (of the paired repertory)");
        s.Related.push_back(std::move(path));
      } else if (what == "link") {
        const auto head = parts.empty() ? std::vector<std::string_view>{} : Words(parts[0]);
        unsigned type = 0;
        if (parts.size() != 2 || head.size() != 2 || !Number(head[0], 3, type) || type == 0)
          return fail("link TYPE FILE | DESCRIPTION");
        GenLink l{s.Number, static_cast<uint8_t>(type), {}, std::string(head[1])};
        std::string unused;
        if (!textPair(parts[1], "", l.Description, unused, 255)) return false;
        out.Links.push_back(std::move(l));
      } else {
        return fail("unknown field line \"" + std::string(what) + "\"");
      }
      continue;
    }

    // A symptom: EN | DE [| REMEDIES].
    if (indent % 2) return fail("indentation is two blanks a level");
    const size_t level = indent / 2 + 1;
    // open holds one entry per level down to the last symptom. After a symptom of level 2 its size
    // is 2, so level 3 may follow but level 4 may not, and the first symptom must be of level 1.
    if (level > 255 || level > open.size() + 1) return fail("a level skipped");
    const auto parts = Split(body, '|');
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[1].empty())
      return fail("symptom EN | DE | REMEDIES");
    GenSymptom s;
    if (!textPair(parts[0], parts[1], s.Text1, s.Text2, kSymptomTextChars)) return false;
    // Closes the levels from this one down, so that open.back() is the parent. A symptom of level
    // 2 after one of level 4 cuts open to the single chapter entry.
    open.resize(level - 1);
    s.Number = static_cast<uint32_t>(out.Symptoms.size() + 1);
    s.UniqueId = s.Number;
    s.Level = static_cast<uint8_t>(level);
    if (level == 1) {
      s.Chapter = static_cast<uint8_t>(std::count_if(out.Symptoms.begin(), out.Symptoms.end(),
                                                     [](const GenSymptom& x) { return x.Level == 1; }) +
                                       1);
    } else {
      // The reference holds only until the push_back at the end of the loop, which may move the
      // vector's elements. The parent has to be updated before that.
      GenSymptom& parent = out.Symptoms[open.back()];
      s.ParentNumber = parent.Number;
      s.ParentPosition = parent.Position;
      s.Chapter = parent.Chapter;
      ++parent.ChildCount;
    }
    if (parts.size() == 3) {
      std::vector<std::pair<std::string, SymptomRemed>> sorted;
      for (std::string_view item : Words(parts[2])) {
        const auto f = Split(item, ':');
        uint16_t remedy = 0, author = defaultAuthor;
        unsigned degree = 0;
        // remedyOf accepts "-" as 0, but a remedy entry must name a real one. Without a third part
        // the author of the last author line applies.
        if (f.size() < 2 || f.size() > 3 || !remedyOf(f[0], remedy) || remedy == 0)
          return fail("remedy entry \"" + std::string(item) + "\" (ABBREV:DEGREE[:AUTHOR])");
        if (!Number(f[1], 4, degree) || degree == 0) return fail("degree 1 to 4 in \"" + std::string(item) + "\"");
        if (f.size() == 3 && (!authorOf(f[2], author) || author == 0))
          return fail("unknown author in \"" + std::string(item) + "\"");
        if (author == 0) return fail("no author for \"" + std::string(item) + "\" (an author line first)");
        // An author who is in views 1 and 3 gets 1 | 4 = 5. A view line further down does not
        // change masks already built, so the views have to stand before the symptoms.
        uint16_t mask = 0;
        for (const auto& [view, members] : out.Views)
          if (std::find(members.begin(), members.end(), author) != members.end())
            mask = static_cast<uint16_t>(mask | (1u << (view - 1)));
        SymptomRemed e{remedy, static_cast<uint8_t>(degree), 0, author, mask};
        // The zero byte sorts before all other characters, so a remedy's entries stay together and
        // a shorter abbreviation comes before a longer one that begins with it, whoever the
        // authors are.
        sorted.emplace_back(OrderKey(remedyAbbrev[remedy]) + '\0' + authorAbbrev[author], e);
      }
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // Equal keys are neighbours after sorting, so one comparison with the entry before finds
      // them. An author named in the entry and the same author taken from the author line count as
      // equal.
      for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first == sorted[i - 1].first) return fail("a remedy and author twice");
      for (auto& [k, e] : sorted) s.Remeds.push_back(e);
    }
    // The size before the push_back is the index the symptom is about to get.
    open.push_back(out.Symptoms.size());
    out.Symptoms.push_back(std::move(s));
  }
  return true;
}
