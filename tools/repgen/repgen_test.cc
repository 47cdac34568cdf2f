/*
 * Checks the repertory generator by reading its text tables back through the record parsers and
 * comparing them with lists worked out again from the symptoms. ExpectConsistent is the core: it
 * rebuilds the extraction and word tables from symptom.txt and is run on committed sample folders
 * as well as on synthetic output. Other tests regenerate the samples from their outlines and
 * compare bytes, pin down the outline parser's messages and list order, and vary one synthetic
 * option to see what else moves. Synthetic tables are also given to the zultool program, where
 * load has to come before check on the same base path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "repertory_records.h"
#include "repgen.h"
#include "table.h"

namespace {

namespace fs = std::filesystem;

// The build defines REPGEN_SOURCE_DIR as a string literal. kSample is built from kSource, so the
// two must stay in this order.
const std::string kSource = REPGEN_SOURCE_DIR;
const std::string kSample = kSource + "/sample/data/vel92";

// Binary mode keeps line ends and Windows-1252 bytes untouched for exact comparison. A file that
// can't be opened reads as an empty string, so callers that care must test for existence
// themselves.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Blank lines and '#' comment lines are dropped, so the size of the result is the record count. A
// missing file gives an empty list, not an error.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(path));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// A scratch folder named after the process and the running test, deleted at the end of the scope.
// It can only be made inside a test, since current_test_info() is null elsewhere.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("repgen_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier process with the same number would upset the tests that check
    // whether a file exists.
    fs::remove_all(path);
    // A parameterized test's name holds a '/', as in "CommittedTablesMatchTheOutline/0", so the
    // path can be nested and its parent has to be made too.
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

using Key = std::pair<uint32_t, uint16_t>;

// Reads the text tables of a folder back through the kinds and checks the
// inverse lists against the symptoms.
void ExpectConsistent(const std::string& dir) {
  std::vector<GenSymptom> symptoms;
  // One record is reused for each line, so whatever is needed later is copied out before the next
  // parse.
  auto sr = std::make_unique<SymptomRecord>();
  std::string error;
  for (const std::string& line : Lines(dir + "/symptom.txt")) {
    // An ASSERT leaves only this helper, not the calling test, which runs on with the failure
    // recorded.
    ASSERT_TRUE(ZulSymptomFromLine(line, *sr, error)) << error;
    GenSymptom s;
    // Only what the checks below use is copied: the keys, the texts for the words, and level and
    // child count for the end keys. The other GenSymptom fields keep their defaults.
    s.Number = sr->SymptomNumber, s.Position = sr->SymptomPosition, s.Level = sr->Level;
    s.ChildCount = sr->ChildCount, s.Text1 = sr->Text1, s.Text2 = sr->Text2;
    // Despite its name the function gives 1 for a real entry, so the loop runs up to the end entry
    // and leaves it out, as GenSymptom wants. There is no other bound here: the parsed list must
    // hold its end entry.
    for (const SymptomRemed* e = sr->Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) s.Remeds.push_back(*e);
    symptoms.push_back(std::move(s));
  }
  ASSERT_FALSE(symptoms.empty());

  // Extraction: remedy -> (symptom, degree, author) entries; continuations
  // gapless, entries ascending within a record and across the chain.
  std::map<uint16_t, std::vector<std::tuple<uint32_t, uint16_t, uint8_t, uint16_t>>> extract;
  std::map<uint16_t, int> nextExtract;
  auto er = std::make_unique<ExtractRecord>();
  for (const std::string& line : Lines(dir + "/extract.txt")) {
    ASSERT_TRUE(ZulExtractKind().fromLine(line, er.get(), error)) << error;
    // The counter starts at 0 for a new remedy and moves on with each record, so continuations 0,
    // 1, 2 pass while 0, 2 stops the check. Records of one remedy must therefore stand in order in
    // the file.
    ASSERT_EQ(nextExtract[er->RemedyNumber]++, er->Continuation) << "remedy " << er->RemedyNumber;
    auto& chain = extract[er->RemedyNumber];
    int n = 0;
    // A record filled to kChainEntries needs no end entry; a shorter one ends at the first entry
    // that doesn't give 1.
    for (; n < kChainEntries && ZulIsLastExtractSymptom(&er->Symptoms[n]) == 1; ++n) {
      const ExtractSymptom& e = er->Symptoms[n];
      if (!chain.empty()) {
        // chain.back() may come from the record before, so the order is checked across record
        // borders too. Equal keys are allowed because a symptom can list the same remedy under two
        // authors.
        EXPECT_LE((Key{std::get<0>(chain.back()), std::get<1>(chain.back())}), (Key{e.SymptomNumber, e.SymptomPosition}))
            << "extraction chain of remedy " << er->RemedyNumber << " not ascending";
      }
      chain.emplace_back(e.SymptomNumber, e.SymptomPosition, e.Degree, e.AuthorNumber);
    }
    EXPECT_GT(n, 0) << "an extraction record without entries";
  }
  std::map<uint16_t, std::vector<std::tuple<uint32_t, uint16_t, uint8_t, uint16_t>>> expected;
  // The personal bit is masked off the author before comparing: extraction entries are expected to
  // carry the bare author number.
  for (const GenSymptom& s : symptoms)
    for (const SymptomRemed& e : s.Remeds)
      expected[e.RemedyNumber].emplace_back(s.Number, s.Position, e.Degree,
                                            static_cast<uint16_t>(e.AuthorNumber & ~kPersonalAuthorBit));
  // Every entry in its remedy's chain and nothing else there (the chain
  // order within one symptom follows the list, so compare as multisets).
  for (auto& [remedy, list] : expected) std::sort(list.begin(), list.end());
  for (auto& [remedy, list] : extract) std::sort(list.begin(), list.end());
  EXPECT_EQ(expected, extract);

  // Word tables: word -> symptoms, one entry per occurrence of the word.
  for (int language : {1, 2}) {
    const std::string file = dir + "/word" + std::to_string(language) + ".txt";
    std::map<std::string, std::vector<Key>> words;
    std::map<std::string, int> next;
    auto wr = std::make_unique<WordRecord>();
    const auto ends = SubtreeEndKeys(symptoms);
    std::map<Key, Key> endOf;
    // ends runs parallel to symptoms, so this turns it into a lookup by key for the entries read
    // below.
    for (size_t i = 0; i < symptoms.size(); ++i) endOf[{symptoms[i].Number, symptoms[i].Position}] = ends[i];
    for (const std::string& line : Lines(file)) {
      ASSERT_TRUE(ZulWordKind().fromLine(line, wr.get(), error)) << error;
      ASSERT_EQ(next[wr->Word]++, wr->Continuation) << "word " << wr->Word;
      auto& chain = words[wr->Word];
      for (int n = 0; n < kChainEntries && ZulIsLastWordSymptom(&wr->Symptoms[n]) == 1; ++n) {
        const WordSymptom& e = wr->Symptoms[n];
        const Key k{e.SymptomNumber, e.SymptomPosition};
        if (!chain.empty()) {
          // Equal neighbours are legal: a word that stands twice in one text is entered twice.
          EXPECT_LE(chain.back(), k) << "word chain of \"" << wr->Word << "\" not ascending";
        }
        // A key that belongs to no symptom looks up as {0, 0} here and so shows up as a wrong end
        // key.
        EXPECT_EQ(endOf[k], (Key{e.EndNumber, e.EndPosition})) << "end key of " << e.SymptomNumber;
        chain.push_back(k);
      }
    }
    // Filled in symptom order and, unlike the extraction lists, compared without sorting. The word
    // chains must therefore match entry for entry, repeats included.
    std::map<std::string, std::vector<Key>> want;
    for (const GenSymptom& s : symptoms)
      for (const std::string& w : SymptomWords(language == 1 ? s.Text1 : s.Text2))
        want[w].push_back({s.Number, s.Position});
    EXPECT_EQ(want, words) << file;
  }
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failure the
// caller gets whatever was parsed so far, with the test already marked as failed.
GenRepertory FromOutline(const std::string& path) {
  std::map<std::string, uint16_t> remedies, authors;
  std::string error;
  EXPECT_TRUE(ReadAbbreviations(kSource + "/sample/system/remed.txt", remedies, error)) << error;
  EXPECT_TRUE(ReadAbbreviations(kSource + "/sample/system/author.txt", authors, error)) << error;
  GenRepertory rep;
  EXPECT_TRUE(ParseOutline(ReadAll(path), remedies, authors, rep, error)) << path << ": " << error;
  return rep;
}

// Makes the tables of sample repertory name ("vel92", or "cvel92" with
// its relations to vel92) into dir.
void Generate(const std::string& name, const std::string& dir) {
  const GenRepertory rep = FromOutline(kSource + "/sample/data/" + name + "/outline.txt");
  GenRepertory paired;
  // Only cvel92 has relations, so only it needs the second repertory. For vel92 a null pointer is
  // passed and no relation table is written.
  if (name == "cvel92") paired = FromOutline(kSample + "/outline.txt");
  std::string error;
  ASSERT_TRUE(WriteRepertoryTables(rep, dir, error, name == "cvel92" ? &paired : nullptr)) << error;
}

// The arguments pass through the shell, which is what makes the "<" redirections in the callers
// work. 0 means the tool ran and succeeded.
int Zultool(const std::string& args) { return std::system((std::string(ZULTOOL_PATH) + " " + args).c_str()); }

// The parameter is a folder name under sample/data; the instantiation below runs each TEST_P once
// per name.
class SampleRepertory : public ::testing::TestWithParam<const char*> {};

// Needs no table writer, but the expected words and end keys still come from SymptomWords and
// SubtreeEndKeys. An error in those two has to be caught by the WordIndex test.
TEST_P(SampleRepertory, CommittedTablesAreConsistent) {
  ExpectConsistent(kSource + "/sample/data/" + GetParam());
}

TEST_P(SampleRepertory, CommittedTablesMatchTheOutline) {
  TempDir tmp;
  Generate(GetParam(), tmp.path);
  const std::string dir = kSource + "/sample/data/" + GetParam();
  for (const char* name : {"symptom", "note", "link", "view", "extract", "word1", "word2", "extrspt"}) {
    const std::string file = std::string(name) + ".txt";
    // Existence is compared separately because ReadAll can't tell a missing file from an empty
    // one. The unpaired vel92, for one, gets no extrspt.txt.
    EXPECT_EQ(fs::exists(tmp.path / file), fs::exists(dir + "/" + file)) << file;
    EXPECT_EQ(ReadAll(tmp.path / file), ReadAll(dir + "/" + file))
        << GetParam() << "/" << file << " is stale: rerun repgen sample (see its outline.txt)";
  }
}

INSTANTIATE_TEST_SUITE_P(Pair, SampleRepertory, ::testing::Values("vel92", "cvel92"));

// Every relation of the outline stands in both directions, each chain
// ascending, and nothing else is there.
TEST(SampleRelations, BothDirectionsOfEveryRelation) {
  const GenRepertory c = FromOutline(kSource + "/sample/data/cvel92/outline.txt");
  const GenRepertory s = FromOutline(kSample + "/outline.txt");
  std::map<std::string, Key> sByPath;
  // Keyed by first-language path because that is how Related names its symptoms.
  for (size_t i = 0; i < s.Symptoms.size(); ++i)
    sByPath[DisplayPath(s.Symptoms, i, 1)] = {s.Symptoms[i].Number, s.Symptoms[i].Position};
  // Tuples of owner, direction and related symptom. Multisets make a relation written twice count
  // as a difference.
  std::multiset<std::tuple<Key, int, Key>> want, got;
  for (const GenSymptom& cs : c.Symptoms)
    for (const std::string& path : cs.Related) {
      // Has to come before the lookups below, since operator[] would quietly add an unknown path
      // with key {0, 0}.
      ASSERT_TRUE(sByPath.count(path)) << path;
      want.insert({{cs.Number, cs.Position}, 1, sByPath[path]});
      want.insert({sByPath[path], 2, {cs.Number, cs.Position}});
    }
  // Keeps the comparison from passing on nearly nothing. Each relation adds two tuples, so 40
  // means at least 20 relations.
  ASSERT_GE(want.size(), 40u);
  auto r = std::make_unique<ExSpRecord>();
  std::string error;
  for (const std::string& line : Lines(kSource + "/sample/data/cvel92/extrspt.txt")) {
    ASSERT_TRUE(ZulExSpKind().fromLine(line, r.get(), error)) << error;
    // No chain of the sample runs over into a second record, so checking the order inside each
    // record is enough.
    EXPECT_EQ(r->Continuation, 0);
    for (int n = 0; n < kChainEntries && ZulIsLastExSpSymptom(&r->Symptoms[n]) == 1; ++n) {
      if (n) {
        EXPECT_LE((Key{r->Symptoms[n - 1].SymptomNumber, r->Symptoms[n - 1].SymptomPosition}),
                  (Key{r->Symptoms[n].SymptomNumber, r->Symptoms[n].SymptomPosition}));
      }
      got.insert({{r->SymptomNumber, r->SymptomPosition}, r->Direction,
                  {r->Symptoms[n].SymptomNumber, r->Symptoms[n].SymptomPosition}});
    }
  }
  EXPECT_EQ(want, got);
}

TEST(SampleShape, OutlineHasTheShapeTheProgramNeeds) {
  TempDir tmp;
  Generate("vel92", tmp.path);
  const auto symptoms = Lines(tmp.path / "symptom.txt");
  EXPECT_GE(symptoms.size(), 200u);
  EXPECT_GE(Lines(tmp.path / "note.txt").size(), 3u);
  EXPECT_EQ(Lines(tmp.path / "view.txt").size(), 1u);
  // Four levels, a dozen chapters.
  std::map<int, int> levels;
  auto r = std::make_unique<SymptomRecord>();
  std::string error;
  for (const std::string& l : symptoms) {
    ASSERT_TRUE(ZulSymptomFromLine(l, *r, error)) << error;
    ++levels[r->Level];
  }
  EXPECT_GE(levels[1], 12);
  EXPECT_GT(levels[4], 0);
  // count() looks without inserting. The outline parser refuses a skipped level, so having no
  // level 5 also rules out deeper ones.
  EXPECT_EQ(levels.count(5), 0u);
}

// The sample's two cases files hold what the repair and the merge are
// tried on: headers left out (State 1, an empty name), a text with a line
// break and a '|', entries in several clipboards with remedies of the
// sample catalogue, counts that agree with the entries, and in the second
// file a name the first holds.
TEST(SampleShape, CasesFilesHaveWhatTheRepairAndMergeMeet) {
  std::string error;
  std::map<std::string, uint16_t> catalogue;
  ASSERT_TRUE(ReadAbbreviations(kSource + "/sample/system/remed.txt", catalogue, error)) << error;
  std::set<unsigned> known;
  for (const auto& entry : catalogue) known.insert(entry.second);
  std::map<std::string, std::set<std::string>> names;
  for (const std::string cases : {"repert", "second"}) {
    SCOPED_TRACE(cases);
    auto c = std::make_unique<Cas1Record>();
    auto e = std::make_unique<Cas2Record>();
    std::map<std::pair<unsigned, unsigned>, unsigned> counted;
    std::set<unsigned> clipboards;
    // The entries are read before the headers, because the headers' counts are checked against the
    // tally made here.
    for (const std::string& l : Lines(kSource + "/sample/cases/" + cases + "2.txt")) {
      ASSERT_TRUE(ZulCas2FromLine(l, *e, error)) << error;
      ++counted[{e->CaseNumber, e->Clipboard}];
      clipboards.insert(e->Clipboard);
      // Here the loop ends at the value 2, which marks the end entry; the entries before it must
      // name remedies of the catalogue.
      for (const Cas2Remed* r = e->RemedyList.data(); ZulIsLastCas2SymptomRemed(r) != 2; ++r) {
        EXPECT_TRUE(known.count(r->Remedy)) << r->Remedy;
      }
    }
    EXPECT_GE(clipboards.size(), 2u);
    bool left = false, unnamed = false, broken = false;
    for (const std::string& l : Lines(kSource + "/sample/cases/" + cases + "1.txt")) {
      ASSERT_TRUE(ZulCas1FromLine(l, *c, error)) << error;
      for (unsigned k = 0; k < kCasClipboards; ++k) {
        // A clipboard without entries looks up as 0, so a header must also hold 0 for its unused
        // clipboards.
        EXPECT_EQ(c->ClipboardCounts[k], (counted[{c->CaseNumber, k}])) << c->CaseNumber << " " << k;
      }
      left = left || c->State == 1;
      unnamed = unnamed || !c->Name[0];
      broken = broken || (strchr(c->Text, '\n') && strchr(c->Text, '|'));
      // Only named cases with State 0 take part in the comparison of names between the two files.
      if (c->State == 0 && c->Name[0]) names[cases].insert(c->Name);
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(unnamed);
    // Only the first file has to hold the text with a line break and a '|'.
    if (cases == "repert") {
      EXPECT_TRUE(broken);
    }
  }
  std::vector<std::string> shared;
  // set_intersection needs sorted input, which std::set provides. The result must be exactly one
  // name.
  std::set_intersection(names["repert"].begin(), names["repert"].end(), names["second"].begin(),
                        names["second"].end(), std::back_inserter(shared));
  EXPECT_EQ(shared, std::vector<std::string>{"Anna Berg"});
}

// Each kind of mistake names its line.
TEST(Outline, ErrorsNameTheLine) {
  const std::map<std::string, uint16_t> remedies{{"Acon.", 1}, {"Bell.", 5}}, authors{{"morv", 1}};
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Mind | Gemüt | Acon.:3\n", "line 1: no author"},
      {"author morv\nMind | Gemüt\n    deep | tief\n", "line 3: a level skipped"},
      {"author morv\nMind | Gemüt | Xyz.:2\n", "line 2: remedy entry"},
      {"author morv\nMind | Gemüt | Acon.:5\n", "line 2: degree 1 to 4"},
      {"author morv\nMind | Gemüt | Acon.:2 Acon.:3\n", "line 2: a remedy and author twice"},
      {"Mind\n", "line 1: symptom EN | DE"},
      {"= refA a | b\n", "line 1: a field line before"},
      {"Mind | Gemüt\n = note x\n", "line 2: note REMEDY"},
      {"Mind | Gemüt\n = note - 0 - 1 | a\\tb | c\n", "line 2: a backslash in a note"},
      {"Mind | Gemüt\n   odd | ungerade\n", "line 2: indentation"},
      {"view 17 morv\n", "line 1: view N"},
      {"Mind | \xe2\x82\xac\n", "line 1: a character outside Windows-1252"},
  };
  for (const Case& c : cases) {
    GenRepertory rep;
    std::string error;
    EXPECT_FALSE(ParseOutline(c.text, remedies, authors, rep, error)) << c.text;
    // rfind with position 0 matches only at the start of the string, so the rest of the message is
    // free to change.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(Outline, ListsAreOrderedAndUmlautsBecomeWindows1252) {
  // The numbers are picked so that sorting by number would give another order than sorting by
  // abbreviation: Nux-v. is 10 and Nux. is 20, yet Nux. must come first. Likewise hald is author 2
  // but sorts before morv, author 1.
  const std::map<std::string, uint16_t> remedies{{"Nux-v.", 10}, {"Nux.", 20}, {"Apis", 2}},
      authors{{"morv", 1}, {"hald", 2}};
  GenRepertory rep;
  std::string error;
  ASSERT_TRUE(ParseOutline("view 2 hald\nauthor morv\nÜbel | Übel | Nux.:1 Nux-v.:2 Apis:3:hald Apis:1\n", remedies,
                           authors, rep, error))
      << error;
  ASSERT_EQ(rep.Symptoms.size(), 1u);
  // The literal is split because 'b' and 'e' are hex digits and would otherwise be read as part of
  // the \xDC escape.
  EXPECT_EQ(rep.Symptoms[0].Text2, "\xDC" "bel");
  // By abbreviation with '-' read as '/' (after '.'), then by author.
  std::vector<std::pair<uint16_t, uint16_t>> order;
  for (const SymptomRemed& e : rep.Symptoms[0].Remeds) order.emplace_back(e.RemedyNumber, e.AuthorNumber);
  // With '-' read as '/', "Nux." sorts before "Nux/v." since '.' is the lower character; with a
  // plain '-' it would be the other way round. Entries without an author of their own take morv
  // from the author line.
  EXPECT_EQ(order, (std::vector<std::pair<uint16_t, uint16_t>>{{2, 2}, {2, 1}, {20, 1}, {10, 1}}));
  EXPECT_EQ(rep.Symptoms[0].Remeds[0].ViewMask, 2);  // hald is in view 2
  EXPECT_EQ(rep.Symptoms[0].Remeds[1].ViewMask, 0);
}

TEST(WordIndex, WordsAndEndKeys) {
  // A hyphen doesn't split a word but a full stop does, so "left-sided" stays whole while "p.m."
  // gives "p" and "m". Numbers count as words, and runs of delimiters give no empty ones.
  EXPECT_EQ(SymptomWords("Pain, morning (on WAKING); 4 to 8 p.m. left-sided 'x\""),
            (std::vector<std::string>{"pain", "morning", "on", "waking", "4", "to", "8", "p", "m", "left-sided", "x"}));
  EXPECT_EQ(SymptomWords("  "), std::vector<std::string>{});
  // 1 chapter { 2 { 3 leaf }, 4 leaf, 5 { 6 leaf } }, 7 leaf chapter
  std::vector<GenSymptom> t(7);
  const int levels[] = {1, 2, 3, 2, 2, 3, 1};
  for (int i = 0; i < 7; ++i) t[i].Number = i + 1, t[i].Level = static_cast<uint8_t>(levels[i]);
  // Set by hand to agree with the levels: symptom 1 has the children 2, 4 and 5.
  t[0].ChildCount = 3, t[1].ChildCount = 1, t[4].ChildCount = 1;
  // With a next sibling n the end key is (n - 1, 32000), for a leaf as well: symptom 2 is followed
  // by 4 and gets (3, 32000), the leaf 4 is followed by 5 and gets (4, 32000).
  EXPECT_EQ(SubtreeEndKeys(t), (std::vector<Key>{{6, 32000},  // next sibling 7: the one before it
                                                  {3, 32000},
                                                  {3, 0},  // last child, a leaf: its own key
                                                  {4, 32000},
                                                  {5, 32000},  // children, no next sibling
                                                  {6, 0},
                                                  {7, 0}}));
}

TEST(Synthetic, SmallRunIsConsistentDeterministicAndLoads) {
  TempDir a, b;
  // Filled by position: 500 symptoms, 5000 remedy entries, 60 log records, seed 7. A field put in
  // front of these in SynthOptions would shift the values.
  const SynthOptions o{500, 5000, 60, 7};
  std::string error;
  ASSERT_TRUE(WriteSynthetic(o, a.path, error)) << error;
  ASSERT_TRUE(WriteSynthetic(o, b.path, error)) << error;
  for (const char* f : {"symptom", "extract", "word1", "rlog"})
    EXPECT_EQ(ReadAll(a.path / (std::string(f) + ".txt")), ReadAll(b.path / (std::string(f) + ".txt"))) << f;
  ExpectConsistent(a.path);
  size_t entries = 0;
  auto r = std::make_unique<SymptomRecord>();
  for (const std::string& l : Lines(a.path / "symptom.txt")) {
    ASSERT_TRUE(ZulSymptomFromLine(l, *r, error)) << error;
    // The parsed list still holds its end entry, which is not counted.
    entries += r->Remeds.size() - 1;
  }
  EXPECT_EQ(entries, 5000u);
  EXPECT_EQ(Lines(a.path / "rlog.txt").size(), 60u);

  // Pairs of zultool kind and file name. They differ in places: both word files are of kind word,
  // and remed.txt is of kind remedy.
  const std::pair<const char*, const char*> tables[] = {{"symptom", "symptom"}, {"extract", "extract"},
                                                        {"word", "word1"},      {"word", "word2"},
                                                        {"view", "view"},       {"rlog", "rlog"},
                                                        {"remedy", "remed"},    {"author", "author"}};
  for (const auto& [kind, name] : tables) {
    const std::string base = (a.path / name).string();
    EXPECT_EQ(Zultool(std::string("load ") + kind + " " + base + " < " + base + ".txt"), 0) << name;
    EXPECT_EQ(Zultool(std::string("check ") + kind + " " + base), 0) << name;
  }
}

// Runs of positions: the same tree as without them, its keys packed into
// numbers of Run positions, parents and notes naming the packed keys.
TEST(Synthetic, RunsOfPositionsKeepTheTree) {
  TempDir dir;
  const fs::path plain = dir.path / "plain", runs = dir.path / "runs";
  for (const fs::path& p : {plain, runs}) fs::create_directory(p);
  // The fifth value asks for 200 notes, so that note keys can be checked as well as symptom keys.
  SynthOptions o{500, 5000, 60, 7, 200};
  std::string error;
  ASSERT_TRUE(WriteSynthetic(o, plain, error)) << error;
  o.Run = 7;
  ASSERT_TRUE(WriteSynthetic(o, runs, error)) << error;
  ExpectConsistent(runs);
  const std::vector<std::string> a = Lines(plain / "symptom.txt"), b = Lines(runs / "symptom.txt");
  ASSERT_EQ(a.size(), b.size());
  auto r = std::make_unique<SymptomRecord>(), s = std::make_unique<SymptomRecord>();
  // Filled while reading. Pre-order puts a parent before its children, so its packed key is
  // already here when a child looks it up.
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> ids;  // packed key -> unique id
  for (size_t i = 0; i < b.size(); ++i) {
    ASSERT_TRUE(ZulSymptomFromLine(a[i], *r, error)) << error;
    ASSERT_TRUE(ZulSymptomFromLine(b[i], *s, error)) << error;
    // Line i of both files is the same symptom. With runs of 7, i = 10 lands on number 2, position
    // 3.
    EXPECT_EQ(s->SymptomNumber, i / 7 + 1);
    EXPECT_EQ(s->SymptomPosition, i % 7);
    EXPECT_EQ(s->UniqueId, r->UniqueId);
    EXPECT_STREQ(s->Text1, r->Text1);
    ids[{s->SymptomNumber, s->SymptomPosition}] = s->UniqueId;
    // The parent is the same symptom under its packed key.
    if (r->ParentNumber == 0) {
      EXPECT_EQ(s->ParentNumber, 0u);
    } else {
      // The packed parent key is turned into a unique id and compared with the plain run's parent
      // number. That works only while the plain run gives each symptom a unique id equal to its
      // number.
      EXPECT_EQ((ids[{s->ParentNumber, s->ParentPosition}]), r->ParentNumber) << i;
    }
  }
  auto n = std::make_unique<NoteRecord>();
  size_t moved = 0;
  for (const std::string& l : Lines(runs / "note.txt")) {
    ASSERT_TRUE(ZulNoteKind().fromLine(l, n.get(), error)) << error;
    EXPECT_EQ(ids.count({n->Number, n->Position}), 1u);
    moved += n->Position != 0;
  }
  // Some notes must sit at a position other than 0, or the key check above would say nothing about
  // packed keys.
  EXPECT_GT(moved, 0u);
  const std::string base = (runs / "symptom").string();
  EXPECT_EQ(Zultool("load symptom " + base + " < " + base + ".txt"), 0);
  EXPECT_EQ(Zultool("check symptom " + base), 0);
}

TEST(Synthetic, NotesLeaveTheOtherTablesAsTheyWereAndSomeRepeat) {
  TempDir dir;
  const fs::path without = dir.path / "without", with = dir.path / "with", again = dir.path / "again";
  for (const fs::path& p : {without, with, again}) fs::create_directory(p);
  SynthOptions o{500, 5000, 60, 7};
  std::string error;
  ASSERT_TRUE(WriteSynthetic(o, without, error)) << error;
  EXPECT_FALSE(fs::exists(without / "note.txt"));
  o.Notes = 400;
  ASSERT_TRUE(WriteSynthetic(o, with, error)) << error;
  ASSERT_TRUE(WriteSynthetic(o, again, error)) << error;
  for (const char* f : {"symptom", "extract", "word1", "word2", "view", "remed", "author", "rlog"})
    EXPECT_EQ(ReadAll(without / (std::string(f) + ".txt")), ReadAll(with / (std::string(f) + ".txt"))) << f;
  EXPECT_EQ(ReadAll(with / "note.txt"), ReadAll(again / "note.txt"));
  const std::vector<std::string> lines = Lines(with / "note.txt");
  ASSERT_EQ(lines.size(), 400u);
  size_t repeats = 0;
  auto n = std::make_unique<NoteRecord>();
  for (const std::string& l : lines) {
    ASSERT_TRUE(ZulNoteKind().fromLine(l, n.get(), error)) << error;
    // A view into the reused record, valid only until the next line is parsed.
    const std::string_view text = n->Text1;
    const size_t at = text.find("\n-----------------\n");
    // 19 is the length of the separator: 17 dashes and a line break on each side. Only notes whose
    // two sections are equal are counted, not those with two different ones.
    if (at != std::string_view::npos && text.substr(0, at) == text.substr(at + 19)) ++repeats;
  }
  // One note in four repeats, so about 100 of 400 are expected; the wide limits leave room for the
  // random draw.
  EXPECT_GT(repeats, 50u);
  EXPECT_LT(repeats, 150u);
  const std::string base = (with / "note").string();
  EXPECT_EQ(Zultool("load note " + base + " < " + base + ".txt"), 0);
  EXPECT_EQ(Zultool("check note " + base), 0);
}

TEST(Synthetic, LinksRelationsAndPatientsLeaveTheOtherTablesAsTheyWereAndLoad) {
  TempDir dir;
  const fs::path without = dir.path / "without", with = dir.path / "with";
  for (const fs::path& p : {without, with}) fs::create_directory(p);
  SynthOptions o{500, 5000, 60, 7};
  std::string error;
  ASSERT_TRUE(WriteSynthetic(o, without, error)) << error;
  // With these options at their default of 0, none of the files may appear.
  for (const char* f : {"link", "extrspt", "patient", "consultation", "diag", "prem"})
    EXPECT_FALSE(fs::exists(without / (std::string(f) + ".txt"))) << f;
  o.Links = 50;
  o.Relations = 200;
  o.Patients = 20;
  ASSERT_TRUE(WriteSynthetic(o, with, error)) << error;
  for (const char* f : {"symptom", "extract", "word1", "word2", "view", "remed", "author", "rlog"})
    EXPECT_EQ(ReadAll(without / (std::string(f) + ".txt")), ReadAll(with / (std::string(f) + ".txt"))) << f;
  // Links is a total here: 50 asks for 50 links, which among 500 symptoms is one in ten.
  EXPECT_EQ(Lines(with / "link.txt").size(), 50u);
  EXPECT_EQ(Lines(with / "patient.txt").size(), 20u);
  // 20 patients with three consultations each give 60, and every consultation has one diagnosis
  // and one remedy.
  for (const char* f : {"consultation", "diag", "prem"}) EXPECT_EQ(Lines(with / (std::string(f) + ".txt")).size(), 60u) << f;
  // The number of lines isn't fixed, as random relations can share a symptom and then fall into
  // one record.
  EXPECT_FALSE(Lines(with / "extrspt.txt").empty());
  const std::pair<const char*, const char*> tables[] = {{"link", "link"},       {"exsp", "extrspt"},
                                                        {"patient", "patient"}, {"consultation", "consultation"},
                                                        {"diag", "diag"},       {"prem", "prem"}};
  for (const auto& [kind, name] : tables) {
    const std::string base = (with / name).string();
    EXPECT_EQ(Zultool(std::string("load ") + kind + " " + base + " < " + base + ".txt"), 0) << name;
    EXPECT_EQ(Zultool(std::string("check ") + kind + " " + base), 0) << name;
  }
}

TEST(SyntheticCases, HeadersCountTheirEntriesAndBothTablesLoad) {
  TempDir a, b;
  const CasesOptions o{50, 400, 3};
  std::string error;
  ASSERT_TRUE(WriteSyntheticCases(o, a.path, error)) << error;
  ASSERT_TRUE(WriteSyntheticCases(o, b.path, error)) << error;
  for (const char* f : {"cases1.txt", "cases2.txt"}) EXPECT_EQ(ReadAll(a.path / f), ReadAll(b.path / f)) << f;

  // While the entries are read this holds the next position expected in each clipboard of a case,
  // so positions must run 0, 1, 2 without gaps. Afterwards the same numbers are the entry counts
  // the headers must show.
  std::map<std::pair<uint16_t, uint8_t>, uint16_t> counted;
  size_t entries = 0;
  auto e = std::make_unique<Cas2Record>();
  for (const std::string& l : Lines(a.path / "cases2.txt")) {
    ASSERT_TRUE(ZulCas2FromLine(l, *e, error)) << error;
    EXPECT_EQ(e->Position, (counted[{e->CaseNumber, e->Clipboard}]++));
    ++entries;
  }
  EXPECT_EQ(entries, 400u);
  auto c = std::make_unique<Cas1Record>();
  uint16_t number = 0;
  bool broken = false;
  for (const std::string& l : Lines(a.path / "cases1.txt")) {
    ASSERT_TRUE(ZulCas1FromLine(l, *c, error)) << error;
    // Headers must be numbered 1, 2, 3 in file order; number ends as the count of cases.
    EXPECT_EQ(c->CaseNumber, ++number);
    EXPECT_EQ(c->State, 0);
    for (uint8_t k = 0; k < kCasClipboards; ++k) EXPECT_EQ(c->ClipboardCounts[k], (counted[{number, k}])) << number;
    broken = broken || (strchr(c->Text, '\n') && strchr(c->Text, '|'));
  }
  EXPECT_EQ(number, 50);
  EXPECT_TRUE(broken);  // a text with a line break and a '|'

  const std::string base = (a.path / "cases").string();
  for (const char* kind : {"cas1", "cas2"}) {
    // Both kinds load under the same base name, and the digit in the kind picks the source file:
    // cas1 reads cases1.txt, cas2 reads cases2.txt.
    const std::string source = base + (kind[3] == '1' ? "1.txt" : "2.txt");
    EXPECT_EQ(Zultool(std::string("load ") + kind + " " + base + " < " + source), 0) << kind;
    EXPECT_EQ(Zultool(std::string("check ") + kind + " " + base), 0) << kind;
  }
  // Case counts start at 1, so a request for 0 cases must be refused.
  EXPECT_FALSE(WriteSyntheticCases(CasesOptions{0, 1, 1}, a.path, error));
  const CasesOptions defaults;
  EXPECT_EQ(defaults.Cases, 1000u);
  EXPECT_EQ(defaults.Entries, 20000u);
}

}  // namespace
