// The table writers: symptoms and the inverse lists derived from them.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <tuple>

#include "repertory_records.h"
#include "repgen.h"
#include "table.h"

namespace {

// Room of one chain record as the extraction rebuild fills it.
constexpr size_t kPerRecord = 255;
// The continuation number is stored in one byte, 0 to 255, so a chain holds at most 256 * 255 =
// 65,280 entries.
constexpr size_t kMaxContinuations = 256;

// The whole field is zeroed first, so no bytes of an earlier record show behind a shorter text.
// Longer text is cut to width - 1 bytes, which keeps the last byte zero.
void Put(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

bool IsDelimiter(char c) {
  return std::strchr(" .,;:(){}[]'\"", c) != nullptr || c == '\0';
}

// Writes one chain as records of kPerRecord entries.
template <class Record, class Entry, class SetHead>
bool WriteChain(const ZulRecordKind& kind, const std::vector<Entry>& entries, SetHead setHead,
                Record& record, std::ostream& out, std::string& error, const std::string& name) {
  // Rounds up: 255 entries need one record, 256 need two. Checked before the first line goes out,
  // so a chain that is too long writes nothing of itself. An empty chain writes no record and
  // succeeds.
  if ((entries.size() + kPerRecord - 1) / kPerRecord > kMaxContinuations) {
    error = "the chain of " + name + " needs more than 256 records";
    return false;
  }
  std::string line;
  for (size_t at = 0, cont = 0; at < entries.size(); at += kPerRecord, ++cont) {
    // The head is set after the clear, which would otherwise wipe it, and again for every record,
    // since the continuation number changes.
    kind.clear(&record);
    setHead(record, static_cast<uint8_t>(cont));
    const size_t n = std::min(kPerRecord, entries.size() - at);
    std::copy_n(entries.begin() + static_cast<std::ptrdiff_t>(at), n, record.Symptoms);
    kind.toLine(&record, line);
    out << line << '\n';
  }
  return true;
}

}  // namespace

// Splits at delimiters and passes each piece through ZulSetWordKey, so the words returned are keys
// as the word table holds them. A word that occurs twice in the text is returned twice.
std::vector<std::string> SymptomWords(std::string_view text) {
  std::vector<std::string> words;
  auto word = std::make_unique<WordRecord>();
  size_t start = 0;
  // Runs one step past the end so that a word reaching the end of the text is closed too; the
  // length test comes first and prevents a read there.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsDelimiter(text[i])) continue;
    // Two delimiters in a row, as in "a, b", leave an empty piece, which is skipped.
    if (i > start) {
      ZulSetWordKey(word.get(), text.data() + start, i - start);
      words.emplace_back(word->Word);
    }
    start = i + 1;
  }
  return words;
}

// Gives, for each symptom, the key at which its subtree ends. Example with levels 1, 2, 3, 2
// numbered 1 to 4 and position 0: the ends are (1, 32000), (3, 32000), (3, 0), (4, 0). Needs the
// symptoms in outline order with ChildCount filled in.
std::vector<std::pair<uint32_t, uint16_t>> SubtreeEndKeys(const std::vector<GenSymptom>& symptoms) {
  const size_t n = symptoms.size();
  // after[i]: the first symptom past i's subtree (n: none).
  std::vector<size_t> after(n, n), stack;
  for (size_t i = 0; i < n; ++i) {
    // The stack holds the symptoms whose subtree is still open. One of the same or a higher rank
    // closes them, so each is pushed and popped at most once and the pass stays linear.
    while (!stack.empty() && symptoms[stack.back()].Level >= symptoms[i].Level) {
      after[stack.back()] = i;
      stack.pop_back();
    }
    stack.push_back(i);
  }
  std::vector<std::pair<uint32_t, uint16_t>> ends(n);
  for (size_t i = 0; i < n; ++i) {
    const GenSymptom& s = symptoms[i];
    const size_t j = after[i];
    // A leaf with a next sibling comes here too: j - 1 is then the leaf itself, so it gets its own
    // number with 32000.
    if (j < n && symptoms[j].Level == s.Level) {
      ends[i] = {symptoms[j - 1].Number, 32000};  // a next sibling
    } else if (s.ChildCount > 0) {
      ends[i] = {s.Number, 32000};
    } else {
      ends[i] = {s.Number, s.Position};
    }
  }
  return ends;
}

void WriteSymptoms(const GenRepertory& rep, std::ostream& out) {
  auto r = std::make_unique<SymptomRecord>();
  std::string line;
  for (const GenSymptom& s : rep.Symptoms) {
    ZulClearSymptom(r.get());
    r->SymptomNumber = s.Number;
    r->SymptomPosition = s.Position;
    r->ParentNumber = s.ParentNumber;
    r->ParentPosition = s.ParentPosition;
    r->ChapterCode = s.Chapter;
    r->Level = s.Level;
    r->ChildCount = s.ChildCount;
    r->UniqueId = s.UniqueId;
    // A remedy may stand in the list more than once, for instance under several authors.
    // RemedyCount counts remedies, not entries, while ViewMask gathers the bits of all entries.
    std::vector<uint16_t> distinct;
    for (const SymptomRemed& e : s.Remeds) {
      r->ViewMask = static_cast<uint16_t>(r->ViewMask | e.ViewMask);
      if (std::find(distinct.begin(), distinct.end(), e.RemedyNumber) == distinct.end())
        distinct.push_back(e.RemedyNumber);
    }
    r->RemedyCount = static_cast<uint16_t>(distinct.size());
    Put(r->Text1, sizeof r->Text1, s.Text1);
    Put(r->Text2, sizeof r->Text2, s.Text2);
    Put(r->RefA1, sizeof r->RefA1, s.RefA1);
    Put(r->RefA2, sizeof r->RefA2, s.RefA2);
    Put(r->RefB1, sizeof r->RefB1, s.RefB1);
    Put(r->RefB2, sizeof r->RefB2, s.RefB2);
    r->Remeds = s.Remeds;
    // The end mark goes on the record's copy, so the repertory's own list stays without it and can
    // be used by the other writers.
    r->Remeds.push_back(kSymptomRemedEnd);
    ZulSymptomToLine(*r, line);
    out << line << '\n';
  }
}

bool WriteExtract(const GenRepertory& rep, std::ostream& out, std::string& error) {
  // Symptoms come in key order, so each chain fills ascending.
  std::map<uint16_t, std::vector<ExtractSymptom>> chains;
  // Turns the lists around, from remedies per symptom to symptoms per remedy. The personal bit is
  // taken off the author number, so the extract holds the plain number.
  for (const GenSymptom& s : rep.Symptoms)
    for (const SymptomRemed& e : s.Remeds)
      chains[e.RemedyNumber].push_back(ExtractSymptom{
          s.Number, s.Position, e.Degree, static_cast<uint16_t>(e.AuthorNumber & ~kPersonalAuthorBit), e.ViewMask});
  auto record = std::make_unique<ExtractRecord>();
  for (const auto& [remedy, entries] : chains) {
    // A copy, because a lambda could not capture a structured binding before C++20.
    const uint16_t key = remedy;
    if (!WriteChain(ZulExtractKind(), entries,
                    [key](ExtractRecord& r, uint8_t c) { r.RemedyNumber = key, r.Continuation = c; }, *record, out,
                    error, "remedy " + std::to_string(remedy)))
      return false;
  }
  return true;
}

// Called once per language; any value but 1 selects the second text. The end key stored beside
// each symptom lets an entry cover the symptom's whole subtree. The map sorts the words, so the
// chains come out in byte order.
bool WriteWords(const GenRepertory& rep, int language, std::ostream& out, std::string& error) {
  const auto ends = SubtreeEndKeys(rep.Symptoms);
  std::map<std::string, std::vector<WordSymptom>> chains;
  for (size_t i = 0; i < rep.Symptoms.size(); ++i) {
    const GenSymptom& s = rep.Symptoms[i];
    for (const std::string& w : SymptomWords(language == 1 ? s.Text1 : s.Text2))
      chains[w].push_back(WordSymptom{s.Number, s.Position, ends[i].first, ends[i].second});
  }
  auto record = std::make_unique<WordRecord>();
  for (const auto& [word, entries] : chains) {
    const std::string key = word;
    if (!WriteChain(ZulWordKind(), entries,
                    [&key](WordRecord& r, uint8_t c) {
                      // The key has to be set for each record because WriteChain clears the record
                      // before it calls this.
                      ZulSetWordKey(&r, key.c_str(), key.size());
                      r.Continuation = c;
                    },
                    *record, out, error, "word \"" + word + "\""))
      return false;
  }
  return true;
}

// Notes keep the order of rep.Notes; nothing is sorted here.
void WriteNotes(const GenRepertory& rep, std::ostream& out) {
  auto n = std::make_unique<NoteRecord>();
  std::string line;
  for (const GenNote& g : rep.Notes) {
    ZulNoteKind().clear(n.get());
    n->Number = g.Number;
    n->Position = g.Position;
    n->Remedy = g.Remedy;
    n->Degree = g.Degree;
    n->Author = g.Author;
    n->Type = g.Type;
    Put(n->Text1, sizeof n->Text1, g.Text1);
    Put(n->Text2, sizeof n->Text2, g.Text2);
    ZulNoteKind().toLine(n.get(), line);
    out << line << '\n';
  }
}

void WriteLinks(const GenRepertory& rep, std::ostream& out) {
  auto l = std::make_unique<LinkRecord>();
  std::string line;
  for (const GenLink& g : rep.Links) {
    ZulLinkKind().clear(l.get());
    l->Number = g.Number;
    l->Type = g.Type;
    Put(l->Description, sizeof l->Description, g.Description);
    Put(l->FileName, sizeof l->FileName, g.FileName);
    ZulLinkKind().toLine(l.get(), line);
    out << line << '\n';
  }
}

void WriteViews(const GenRepertory& rep, std::ostream& out) {
  auto v = std::make_unique<ViewRecord>();
  std::string line;
  for (const auto& [view, authors] : rep.Views) {
    ZulViewKind().clear(v.get());
    v->Number = static_cast<uint8_t>(view);
    // Authors are added one by one to a cleared record, so a view holds none from the view before
    // it.
    for (unsigned a : authors) ZulViewSetAuthor(*v, a, true);
    ZulViewKind().toLine(v.get(), line);
    out << line << '\n';
  }
}

// Climbs from the symptom to its chapter and puts each text in front, giving "chapter - parent -
// symptom". A parent number of 0 ends the climb.
std::string DisplayPath(const std::vector<GenSymptom>& symptoms, size_t i, int language) {
  std::string path;
  for (;;) {
    const GenSymptom& s = symptoms[i];
    const std::string& text = language == 1 ? s.Text1 : s.Text2;
    path = path.empty() ? text : text + " - " + path;
    if (s.ParentNumber == 0) return path;
    // Needs the symptom with number N at index N - 1: parent number 7 is looked up at index 6.
    i = s.ParentNumber - 1;  // numbers follow the outline order
  }
}

// Looks up each related path of c among the first-language paths of s and records the link both
// ways: direction 1 under the symptom of c, direction 2 under that of s. If symptom 3 names 8, the
// chains are (3, 1) with 8 and (8, 2) with 3. An unknown path fails before anything is written.
bool WriteRelations(const GenRepertory& c, const GenRepertory& s, std::ostream& out, std::string& error) {
  std::map<std::string, size_t> byPath;
  // emplace keeps the entry already there, so a path shared by several symptoms leads to the
  // first.
  for (size_t i = 0; i < s.Symptoms.size(); ++i) byPath.emplace(DisplayPath(s.Symptoms, i, 1), i);
  // (key number, key position, direction) -> related symptoms, ascending.
  std::map<std::tuple<uint32_t, uint16_t, uint8_t>, std::vector<ExSpSymptom>> chains;
  for (size_t i = 0; i < c.Symptoms.size(); ++i) {
    const GenSymptom& cs = c.Symptoms[i];
    for (const std::string& path : cs.Related) {
      const auto it = byPath.find(path);
      if (it == byPath.end()) {
        error = DisplayPath(c.Symptoms, i, 1) + ": no symptom \"" + path + "\" in the paired repertory";
        return false;
      }
      const GenSymptom& ss = s.Symptoms[it->second];
      chains[{cs.Number, cs.Position, 1}].push_back(ExSpSymptom{ss.Number, ss.Position, 0, 0});
      chains[{ss.Number, ss.Position, 2}].push_back(ExSpSymptom{cs.Number, cs.Position, 0, 0});
    }
  }
  auto record = std::make_unique<ExSpRecord>();
  for (auto& [key, entries] : chains) {
    // Related paths may be listed in any order, so the entries are put in key order before they
    // are cut into records.
    std::stable_sort(entries.begin(), entries.end(), [](const ExSpSymptom& a, const ExSpSymptom& b) {
      return std::pair{a.SymptomNumber, a.SymptomPosition} < std::pair{b.SymptomNumber, b.SymptomPosition};
    });
    const auto k = key;
    if (!WriteChain(ZulExSpKind(), entries,
                    [k](ExSpRecord& r, uint8_t cont) {
                      r.SymptomNumber = std::get<0>(k), r.SymptomPosition = std::get<1>(k);
                      r.Direction = std::get<2>(k), r.Continuation = cont;
                    },
                    *record, out, error, "symptom " + std::to_string(std::get<0>(k))))
      return false;
  }
  return true;
}

bool WriteRepertoryTables(const GenRepertory& rep, const std::string& dir, std::string& error,
                          const GenRepertory* paired) {
  const char* header = "# Made by repgen from outline.txt; edit the outline, not this file.\n";
  // The header is written on opening, so it precedes the records in every table made here.
  auto open = [&](const char* name, std::ofstream& f) {
    f.open(dir + "/" + name + ".txt", std::ios::binary);
    if (!f) error = dir + "/" + name + ".txt: cannot be written";
    else f << header;
    return static_cast<bool>(f);
  };
  std::ofstream f;
  if (!open("symptom", f)) return false;
  WriteSymptoms(rep, f);
  f.close();
  if (!open("note", f)) return false;
  WriteNotes(rep, f);
  f.close();
  if (!open("link", f)) return false;
  WriteLinks(rep, f);
  f.close();
  if (!open("view", f)) return false;
  WriteViews(rep, f);
  f.close();
  if (!open("extract", f) || !WriteExtract(rep, f, error)) return false;
  f.close();
  if (!open("word1", f) || !WriteWords(rep, 1, f, error)) return false;
  f.close();
  if (!open("word2", f) || !WriteWords(rep, 2, f, error)) return false;
  f.close();
  // Without a paired repertory there is nothing to look paths up in, and extrspt.txt is not
  // opened.
  if (paired && (!open("extrspt", f) || !WriteRelations(rep, *paired, f, error))) return false;
  return true;
}
