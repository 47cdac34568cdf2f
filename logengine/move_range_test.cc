/*
 * Runs operation 11, the copy or move of a range of sibling symptoms with their subtrees, on small
 * tables built anew from text files, and compares the result with lines written out by hand.
 * RangeRecord packs the paths and the mode into a record, Apply hands it to the operation with the
 * open tables, and Take turns the tables into a Repertory of short text lines. Expected states
 * mostly start from Fixture and are edited where the operation should have changed something. The
 * word tables stay outside Repertory and are recomputed from the symptoms by
 * ExpectWordIndexInStep. SetUp must come first, since handles and engine globals are set there.
 */
#include "move_range.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "fault_hook.h"
#include "table.h"
#include "word_index.h"

namespace {

namespace fs = std::filesystem;

// The tree of testdata/move_range_csymptom.txt (position, unique id):
//   10 Mind 0 #101: Anxiety 1 #102 (morning 2 #103), Fear 3 #104,
//                    Grief # 4 #105
//   20 Head 0 #106: Pain 1 #107, Anxiety 2 #108
//   30 Back 0 #109
// Anxiety has two remedies, a note, a link, reference fields, marks and a
// relation to Fear (1/1) of the S side; morning a remedy note.
constexpr char kJoin[] = " \x02 ";

// Empty fields are kept, so n separators give n+1 parts, and an empty text gives one empty part.
// Take relies on this: a symptom line that ends in a tab because it has no remedies still has its
// field 20.
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : s) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Levels are joined with kJoin between them and none at either end, so a single level such as Back
// is its own path.
std::string Path(std::initializer_list<const char*> levels) {
  std::string path;
  for (const char* level : levels) path += (path.empty() ? "" : kJoin) + std::string(level);
  return path;
}

// A record of operation 11 in the first language.
RlogRecord RangeRecord(const std::string& target, const std::string& s1, const std::string& s2, int mode) {
  RlogRecord r{};
  r.RlogId = 7;
  r.Operation = 11;
  r.User = 5;
  // The fields are language, target, S1, S2 and mode, with byte 1 between them. The first literal
  // ends right after \x01, so that no letter of the target can be read as a further hex digit.
  const std::string text = "0\x01" + target + '\x01' + s1 + '\x01' + s2 + '\x01' + std::to_string(mode);
  std::snprintf(r.Text, sizeof r.Text, "%s", text.c_str());
  return r;
}

// Works for a table of any kind, because record size, clearing and text form come from the kind
// behind the handle. Lines come in key order, and a handle without a kind gives an empty list.
std::vector<std::string> Lines(ZulHandle table) {
  const ZulRecordKind* kind = ZulHandleKind(table);
  std::vector<std::string> lines;
  if (kind == nullptr) return lines;
  // Elements of max_align_t give the buffer an alignment fit for any ordinary record struct. The
  // +1 covers the remainder of the division: 100 bytes in units of 32 need 100 / 32 + 1 = 4 units.
  std::vector<std::max_align_t> buffer(kind->recordSize / sizeof(std::max_align_t) + 1);
  kind->clear(buffer.data());
  std::string line;
  for (int rc = ZulFindRecord(table, buffer.data(), 0, kZulFirst); rc == kZulOk;
       rc = ZulFindRecord(table, buffer.data(), 0, kZulNext)) {
    line.clear();
    kind->toLine(buffer.data(), line);
    lines.push_back(line);
  }
  return lines;
}

// The words of a text as the index enters them, each once per occurrence.
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    // Runs of separators leave an empty word, which is dropped. Longer words are cut to kWordChars
    // here, so the expected entries have the length compared with the index.
    if (!word.empty()) words.push_back(word.substr(0, kWordChars));
    word.clear();
  };
  for (const char c : text) {
    // The mark's # is not among the separators, so "Grief #" gives the two words "grief" and "#".
    // A marked text therefore has one entry more in the index than the same text without its mark.
    if (std::strchr(" .,;:(){}[]'\"", c) != nullptr) {
      flush();
    } else {
      // The cast to unsigned char comes first because letters above 127 are negative where char is
      // signed.
      word += static_cast<char>(ToLowerWin(static_cast<unsigned char>(c)));
    }
  }
  // The last word has no separator after it and would be lost without this call.
  flush();
  return words;
}

// The part of a reference field that goes into the word index. A field that starts with a digit,
// such as "1 Head - Pain", gives nothing. "(= worry)" has 9 characters and gives substr(3, 5),
// which is "worry". Any other text is taken whole.
std::string Indexed(const std::string& field) {
  if (field.empty() || (field[0] >= '0' && field[0] <= '9')) return {};
  if (field.starts_with("(= ") && field.ends_with(")")) return field.substr(3, field.size() - 4);
  return field;
}

// The repertory in a form to compare whole.
struct Repertory {
  // "n:p Llevel ^parent #id cchildren text1|text2 marks refB1|refB2|refA1|refA2 list"
  std::vector<std::string> symptoms;
  // A chain line is the remedy number and its entries, and a relation line is the symptom, d with
  // the direction, and the entries. Comparison is line by line in order, so a record in the wrong
  // place fails as a missing one does.
  std::vector<std::string> chains, notes, links, relations;
  bool operator==(const Repertory&) const = default;
};

// The test framework prints both sides of a failed comparison through this operator. The parts
// come in the order of the members, each closed by "--", so an empty part can still be told apart.
std::ostream& operator<<(std::ostream& out, const Repertory& r) {
  for (const auto* part : {&r.symptoms, &r.chains, &r.notes, &r.links, &r.relations}) {
    for (const std::string& line : *part) out << "\n  " << line;
    out << "\n  --";
  }
  return out;
}

// Each test works on its own tables in a temporary folder. Tests that need several fresh states
// call TearDown and SetUp themselves inside their loop; the framework's own TearDown then clears
// up after the last pass.
class MoveRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/moverange-XXXXXX";
    dir_ = mkdtemp(pattern);
    MessageTable = MsgOpen(Load("message", "message", "move_range_messages.txt").c_str(), 0, 1);
    RemedyTable = ZulOpenRemed(Load("remedy", "remedy", "remed.txt").c_str(), 0, 1);
    AuthorTable = ZulOpenAuthor(Load("author", "author", "author.txt").c_str(), 0, 1);
    csymBase_ = Load("symptom", "csymptom", "move_range_csymptom.txt");
    // This command changes the symptom files on disk, so it runs after the load and before csym_
    // is opened on them.
    const std::string command = std::string(ZULTOOL_PATH) + " resource symptom " + csymBase_ + " 65537 2 3";
    ASSERT_EQ(std::system(command.c_str()), 0);
    csym_ = ZulOpenSymptom(csymBase_.c_str(), 0, 1);
    ssym_ = ZulOpenSymptom(Load("symptom", "ssymptom", "move_range_ssymptom.txt").c_str(), 0, 1);
    relations_ = ZulOpenExSp(Load("exsp", "relation", "move_range_relation.txt").c_str(), 0, 1);
    noteBase_ = Load("note", "note", "move_range_note.txt");
    notes_ = ZulOpenNote(noteBase_.c_str(), 0, 1);
    links_ = ZulOpenLink(Load("link", "link", "move_range_link.txt").c_str(), 0, 1);
    extracts_ = ZulOpenExtract(Load("extract", "extract", "move_range_extract.txt").c_str(), 0, 1);
    // The word tables start empty and are not loaded from a file; IndexWords fills them below,
    // once the symptom table and both word tables are open.
    words1_ = ZulCreateWord((dir_ / "word1").c_str(), 0, 1);
    words2_ = ZulCreateWord((dir_ / "word2").c_str(), 0, 1);
    for (const ZulHandle h : {MessageTable, RemedyTable, AuthorTable, csym_, ssym_, relations_, notes_, links_,
                              extracts_, words1_, words2_}) {
      ASSERT_NE(h, 0u);
    }
    // The engine also reaches the symptom table through this global, so it has to name the same
    // table as the handle Apply passes.
    SymptomTable = csym_;
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
    IndexWords();
    // Cases that expect message 0 depend on this, as the number is a global that outlives a test.
    LastRlogErrorMsgId = 0;
  }
  // The fault is disarmed first, so that one left armed cannot reach the next test. The tables are
  // closed before their folder is removed, and the globals are set to 0 because their handles are
  // no longer valid.
  void TearDown() override {
    ZulFaultDisarm();
    if (errors_ != nullptr) std::fclose(errors_);
    ZulCloseAllTables();
    SymptomTable = MessageTable = RemedyTable = AuthorTable = 0;
    std::error_code ec;
    // With an error code given, a folder that cannot be removed is passed over and does not throw
    // out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // Feeds a text file from testdata, beside this source, to the table tool and returns the base
  // path that the open functions take. A failed load is reported with EXPECT, because ASSERT
  // cannot be used in a function that returns a value.
  std::string Load(const char* kind, const char* name, const char* file) {
    const fs::path source = fs::path(__FILE__).parent_path() / "testdata" / file;
    const std::string base = (dir_ / name).string();
    const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return base;
  }

  // The C side symptoms as copies in key order. The scan has ended before the caller uses them, so
  // a caller's writes cannot disturb it.
  std::vector<SymptomRecord> All() {
    std::vector<SymptomRecord> all;
    SymptomRecord s;
    ZulClearSymptom(&s);
    for (int rc = ZulFindFullSymptom(csym_, &s, 0, kZulFirst); rc == kZulOk;
         rc = ZulFindFullSymptom(csym_, &s, 0, kZulNext)) {
      all.push_back(s);
    }
    return all;
  }

  // Enters the words of both texts and of both reference pairs, first language in words1_ and
  // second in words2_. These are the same six fields that ExpectWordIndexInStep reads, so index
  // and symptoms agree before the operation starts.
  void IndexWords() {
    RlogRecord unused{};
    for (SymptomRecord& x : All()) {
      ASSERT_EQ(AddSptWords(unused, nullptr, x, x.Text1, x.Text2, csym_, words1_, words2_), 0);
      for (const auto& [a, b] : {std::pair{x.RefA1, x.RefA2}, std::pair{x.RefB1, x.RefB2}}) {
        // The strings from Indexed are temporaries that live until this call returns, so the
        // pointers taken from them must not be kept for later.
        ASSERT_EQ(AddSptWords(unused, nullptr, x, Indexed(a).c_str(), Indexed(b).c_str(), csym_, words1_, words2_),
                  0);
      }
    }
  }

  // Applies the record to the C side, with the S side as the other symptom table. The test for the
  // S side calls the operation directly, with the two tables exchanged.
  int Apply(RlogRecord r) {
    return RlogMoveSptRange(r, errors_, csym_, extracts_, words1_, words2_, notes_, 0, 1, ssym_, relations_,
                            links_);
  }

  Repertory Take() {
    Repertory r;
    for (const std::string& line : Lines(csym_)) {
      const std::vector<std::string> f = Split(line, '\t');
      // Fields 2, 3, 6, 8 and 10 of the table line are left out, so a change in them alone does
      // not show in a comparison. The two marks are printed without a gap. A level 2 symptom at
      // 2/1 under 2/0 with id 204 reads "2:1 L2 ^2:0 #204 c0 Fear|Furcht 00 ||| ".
      r.symptoms.push_back(f[0] + ':' + f[1] + " L" + f[7] + " ^" + f[4] + ':' + f[5] + " #" + f[11] + " c" + f[9] +
                           ' ' + f[14] + '|' + f[15] + ' ' + f[12] + f[13] + ' ' + f[16] + '|' + f[17] + '|' +
                           f[18] + '|' + f[19] + ' ' + f[20]);
    }
    for (const std::string& line : Lines(extracts_)) {
      const std::vector<std::string> f = Split(line, '\t');
      r.chains.push_back(f[0] + ' ' + f[2]);
    }
    for (const std::string& line : Lines(notes_)) r.notes.push_back(line);
    for (const std::string& line : Lines(links_)) {
      const std::vector<std::string> f = Split(line, '\t');
      r.links.push_back(f[0] + ':' + f[1] + ' ' + f[6]);
    }
    for (const std::string& line : Lines(relations_)) {
      const std::vector<std::string> f = Split(line, '\t');
      r.relations.push_back(f[0] + ':' + f[1] + " d" + f[2] + ' ' + f[4]);
    }
    return r;
  }

  // "word n:p" entries of one word table, sorted.
  static std::vector<std::string> Entries(ZulHandle words) {
    std::vector<std::string> entries;
    for (const std::string& line : Lines(words)) {
      const std::vector<std::string> f = Split(line, '\t');
      // A record whose list is empty holds no entries and counts as if it were not there, so the
      // comparison does not depend on whether emptied records are deleted.
      if (f.size() < 3 || f[2].empty()) continue;
      for (const std::string& e : Split(f[2], ',')) {
        const std::vector<std::string> k = Split(e, ':');
        entries.push_back(f[0] + ' ' + k[0] + ':' + k[1]);
      }
    }
    // The expected list is built symptom by symptom and the table is ordered by word, so both are
    // sorted before they are compared. Duplicates stay: a word that occurs twice in a symptom must
    // be there twice.
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // What both word tables should hold for the symptom table as it is.
  void ExpectWordIndexInStep() {
    std::vector<std::string> expected[2];
    for (const SymptomRecord& s : All()) {
      const std::string key = std::to_string(s.SymptomNumber) + ':' + std::to_string(s.SymptomPosition);
      // One row for each language: the text, then what Indexed leaves of the two reference fields.
      const std::string texts[2][3] = {{s.Text1, Indexed(s.RefA1), Indexed(s.RefB1)},
                                       {s.Text2, Indexed(s.RefA2), Indexed(s.RefB2)}};
      for (int language = 0; language < 2; ++language) {
        for (const std::string& text : texts[language]) {
          for (const std::string& word : WordsOf(text)) expected[language].push_back(word + ' ' + key);
        }
      }
    }
    for (auto& e : expected) std::sort(e.begin(), e.end());
    EXPECT_EQ(Entries(words1_), expected[0]);
    EXPECT_EQ(Entries(words2_), expected[1]);
  }

  fs::path dir_;
  // The base paths are kept because the fault hook picks the table whose save is to fail by its
  // path.
  std::string csymBase_, noteBase_;
  ZulHandle csym_ = 0, ssym_ = 0, relations_ = 0, notes_ = 0, links_ = 0, extracts_ = 0, words1_ = 0, words2_ = 0;
  std::FILE* errors_ = nullptr;
};

// These paths use the first language's texts, to go with the language 0 that RangeRecord writes.
const std::string kMind = Path({"Mind"});
const std::string kAnxiety = Path({"Mind", "Anxiety"});
const std::string kMorning = Path({"Mind", "Anxiety", "morning"});
const std::string kFear = Path({"Mind", "Fear"});
const std::string kBack = Path({"Back"});
const std::string kHead = Path({"Head"});

// The symptom lines of the fixture, and those of the copies.
const std::string kMindLine = "10:0 L1 ^0:0 #101 c4 Mind|Gemuet 00 ||| ";
// A tail is what a copy takes over from its source; position, level, parent, id and child count
// before it are the copy's own. In the remedy list, 1:3:12:0 is remedy 1 with its three values,
// and the chain of remedy 1 holds the same values after the symptom, as 10:1:3:12:0.
const std::string kAnxietyTail = "Anxiety|Angst 12 (= worry)|(= Sorge)|1 Head - Pain| 1:3:12:0,2:1:7:0";
const std::string kMorningTail = "morning|morgens 00 ||| 2:2:12:0";
const std::string kFearTail = "Fear|Furcht 00 ||| 3:2:7:0";
// Built from the tail above at start-up, so the tails have to stay ahead of the lines in this
// file.
const std::string kAnxietyLine = "10:1 L2 ^10:0 #102 c1 " + kAnxietyTail;
const std::string kMorningLine = "10:2 L3 ^10:1 #103 c0 " + kMorningTail;
const std::string kFearLine = "10:3 L2 ^10:0 #104 c0 " + kFearTail;
const std::string kGriefLine = "10:4 L2 ^10:0 #105 c0 Grief #|Kummer # 00 ||| ";
const std::string kHeadLine = "20:0 L1 ^0:0 #106 c2 Head|Kopf 00 ||| ";
const std::string kPainLine = "20:1 L2 ^20:0 #107 c0 Pain|Schmerz 00 ||| ";
const std::string kHeadAnxietyLine = "20:2 L2 ^20:0 #108 c0 Anxiety|Angst 00 ||| ";
const std::string kBackLine = "30:0 L1 ^0:0 #109 c0 Back|Ruecken 00 ||| ";

// The state SetUp leaves behind. A relation is held twice, under the C symptom with direction 1
// and under the S symptom with direction 2. Back has the highest number, so its line is last and
// copies made under it can simply be appended.
Repertory Fixture() {
  return {{kMindLine, kAnxietyLine, kMorningLine, kFearLine, kGriefLine, kHeadLine, kPainLine, kHeadAnxietyLine,
           kBackLine},
          {"1 10:1:3:12:0", "2 10:1:1:7:0,10:2:2:12:0", "3 10:3:2:7:0"},
          {"10\t1\t0\t0\t0\t1\tAnxiety note\tAngst Notiz", "10\t2\t2\t2\t12\t1\tKent on bell\t"},
          {"10:1 Anxiety picture"},
          {"1:1 d2 10:1:0:0", "10:1 d1 1:1:0:0"}};
}

// Copying Anxiety (with morning) and Fear under Back, and moving them:
// the copies are Back's first children in the range's order, morning's
// under Anxiety's; remedies, reference fields, marks, notes and relations
// go with them, and no mark is left. Moving also carries the link and
// deletes the sources.
TEST_F(MoveRangeTest, CopyAndMoveUnderTarget) {
  // The count is 2 although three symptoms arrive, because morning is a child of Anxiety's copy.
  // New ids go on from the highest in the table, 109.
  const std::string back = "30:0 L1 ^0:0 #109 c2 Back|Ruecken 00 ||| ";
  const std::vector<std::string> copies = {"30:1 L2 ^30:0 #110 c1 " + kAnxietyTail,
                                           "30:2 L3 ^30:1 #111 c0 " + kMorningTail,
                                           "30:3 L2 ^30:0 #112 c0 " + kFearTail};
  // The same list serves both modes: the notes leave their sources even when the range is only
  // copied. The link differs, as it stays with the source of a copy and goes along only in a move.
  const std::vector<std::string> notes = {"30\t1\t0\t0\t0\t1\tAnxiety note\tAngst Notiz",
                                          "30\t2\t2\t2\t12\t1\tKent on bell\t"};
  for (const int mode : {kCopyUnder, kMoveUnder}) {
    SCOPED_TRACE(mode);
    // The first mode changes the tables, so the second needs them built again.
    TearDown();
    SetUp();
    ASSERT_EQ(Apply(RangeRecord(kBack, kAnxiety, kFear, mode)), kRlogApplied);
    Repertory expected;
    if (mode == kCopyUnder) {
      expected.symptoms = {kMindLine, kAnxietyLine, kMorningLine, kFearLine, kGriefLine, kHeadLine, kPainLine,
                           kHeadAnxietyLine, back};
      // A chain is ordered by symptom, so the copy's entry under 30 comes after the source's under
      // 10.
      expected.chains = {"1 10:1:3:12:0,30:1:3:12:0", "2 10:1:1:7:0,10:2:2:12:0,30:1:1:7:0,30:2:2:12:0",
                         "3 10:3:2:7:0,30:3:2:7:0"};
      expected.links = {"10:1 Anxiety picture"};
      expected.relations = {"1:1 d2 10:1:0:0,30:1:0:0", "10:1 d1 1:1:0:0", "30:1 d1 1:1:0:0"};
    } else {
      // Mind's child count is operation 10's to keep.
      expected.symptoms = {kMindLine, kGriefLine, kHeadLine, kPainLine, kHeadAnxietyLine, back};
      expected.chains = {"1 30:1:3:12:0", "2 30:1:1:7:0,30:2:2:12:0", "3 30:3:2:7:0"};
      expected.links = {"30:1 Anxiety picture"};
      expected.relations = {"1:1 d2 30:1:0:0", "30:1 d1 1:1:0:0"};
    }
    expected.symptoms.insert(expected.symptoms.end(), copies.begin(), copies.end());
    expected.notes = notes;
    EXPECT_EQ(Take(), expected);
    ExpectWordIndexInStep();
  }
}

// After the target: the copies follow T's subtree at T's level. Next to
// Head's own Anxiety the copy keeps its mark (its child does not need
// it); moving deletes the source with its child.
TEST_F(MoveRangeTest, CopyAndMoveAfterTarget) {
  const std::string pain = Path({"Head", "Pain"});
  for (const int mode : {4, kMoveAfter}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    ASSERT_EQ(Apply(RangeRecord(pain, kAnxiety, kAnxiety, mode)), kRlogApplied);
    Repertory expected = Fixture();
    // The copy and its child take 20/2 and 20/3, so Head's own Anxiety moves from 20/2 to 20/4 and
    // keeps its id 108. Head's count rises by one only, from 2 to 3.
    expected.symptoms = {kMindLine, kAnxietyLine, kMorningLine, kFearLine, kGriefLine,
                         "20:0 L1 ^0:0 #106 c3 Head|Kopf 00 ||| ", kPainLine,
                         "20:2 L2 ^20:0 #110 c1 Anxiety #|Angst # 12 (= worry)|(= Sorge)|1 Head - Pain| "
                         "1:3:12:0,2:1:7:0",
                         "20:3 L3 ^20:2 #111 c0 " + kMorningTail, "20:4 L2 ^20:0 #108 c0 Anxiety|Angst 00 ||| ",
                         kBackLine};
    expected.notes = {"20\t2\t0\t0\t0\t1\tAnxiety note\tAngst Notiz", "20\t3\t2\t2\t12\t1\tKent on bell\t"};
    if (mode == 4) {
      expected.chains = {"1 10:1:3:12:0,20:2:3:12:0", "2 10:1:1:7:0,10:2:2:12:0,20:2:1:7:0,20:3:2:12:0",
                         "3 10:3:2:7:0"};
      expected.relations = {"1:1 d2 10:1:0:0,20:2:0:0", "10:1 d1 1:1:0:0", "20:2 d1 1:1:0:0"};
    } else {
      // The positions that a move empties are not closed up: Fear stays at 10/3, as its chain
      // entry below shows.
      std::erase(expected.symptoms, kAnxietyLine);
      std::erase(expected.symptoms, kMorningLine);
      expected.chains = {"1 20:2:3:12:0", "2 20:2:1:7:0,20:3:2:12:0", "3 10:3:2:7:0"};
      expected.links = {"20:2 Anxiety picture"};
      expected.relations = {"1:1 d2 20:2:0:0", "20:2 d1 1:1:0:0"};
    }
    EXPECT_EQ(Take(), expected);
    // This also covers the symptom that was pushed along: the entries for Head's own Anxiety must
    // now name 20:4.
    ExpectWordIndexInStep();
  }
}

// A user's own text that ends like the mark, lying between T and the
// copy, keeps it.
TEST_F(MoveRangeTest, UserTextWithTheMarkIsUntouched) {
  ASSERT_EQ(Apply(RangeRecord(Path({"Mind", "Grief #"}), Path({"Head", "Pain"}), Path({"Head", "Pain"}), 4)),
            kRlogApplied);
  Repertory expected = Fixture();
  expected.symptoms[0] = "10:0 L1 ^0:0 #101 c5 Mind|Gemuet 00 ||| ";
  // Index 5 is the place right after Grief #, the fifth line. Pain has no namesake under Mind, so
  // its copy shows no mark.
  expected.symptoms.insert(expected.symptoms.begin() + 5, "10:5 L2 ^10:0 #110 c0 Pain|Schmerz 00 ||| ");
  EXPECT_EQ(Take(), expected);
  ExpectWordIndexInStep();
}

// On the S side the copy's relations are written with the directions
// swapped: its own record under direction 2, its entry in the C symptom's.
TEST_F(MoveRangeTest, RelationsOfACopyOnTheSSide) {
  const std::string fear = Path({"Mind", "Fear"});
  RlogRecord r = RangeRecord(Path({"Head"}), fear, fear, kCopyUnder);
  // The operation now works on the S side, so the global follows. TearDown sets it back to 0.
  SymptomTable = ssym_;
  // The tables for extracts, words, notes and links are passed as 0, and the C table takes the
  // place of the other side.
  ASSERT_EQ(RlogMoveSptRange(r, errors_, ssym_, 0, 0, 0, 0, 0, 1, csym_, relations_, 0), kRlogApplied);
  // Raw lines are compared here because Take reads only the C table. The copy is 2/1 with parent
  // 2/0 and id 204, one above the highest before, and Head now counts one child.
  EXPECT_EQ(Lines(ssym_), (std::vector<std::string>{
                              "1\t0\t0\t0\t0\t0\t1\t1\t0\t1\t0\t201\t0\t0\tMind\tGemuet\t\t\t\t\t",
                              "1\t1\t0\t0\t1\t0\t1\t2\t0\t0\t0\t202\t0\t0\tFear\tFurcht\t\t\t\t\t",
                              "2\t0\t0\t0\t0\t0\t2\t1\t0\t1\t0\t203\t0\t0\tHead\tKopf\t\t\t\t\t",
                              "2\t1\t0\t1\t2\t0\t2\t2\t0\t0\t0\t204\t0\t0\tFear\tFurcht\t\t\t\t\t"}));
  Repertory expected = Fixture();
  expected.relations = {"1:1 d2 10:1:0:0", "2:1 d2 10:1:0:0", "10:1 d1 1:1:0:0,2:1:0:0"};
  EXPECT_EQ(Take(), expected);
}

struct Refusal {
  const char* name;
  std::string target, s1, s2;
  int mode;
  long message;
};

// Refused records change nothing.
TEST_F(MoveRangeTest, RefusedRanges) {
  const std::string pain = Path({"Head", "Pain"});
  // Five targets lie in the range itself, either S1 or a child in S2's subtree. Three ranges do
  // not run forward over siblings, as with Fear at 10/3 given before Anxiety at 10/1. Two paths
  // name no symptom.
  const Refusal cases[] = {
      // The range ends after S2's subtree: a target there is inside it.
      {"under S2's child", kMorning, kAnxiety, kAnxiety, kMoveUnder, kMsgTargetInRange},
      {"after S2's child", kMorning, kAnxiety, kAnxiety, kMoveAfter, kMsgTargetInRange},
      {"copy under S2's child", kMorning, kAnxiety, kAnxiety, kCopyUnder, kMsgTargetInRange},
      {"copy after S2's child", kMorning, kAnxiety, kAnxiety, 4, kMsgTargetInRange},
      {"S1 itself", kAnxiety, kAnxiety, kFear, 4, kMsgTargetInRange},
      {"not siblings", kBack, kAnxiety, pain, kCopyUnder, kMsgRangeNotCopyable},
      {"across levels", kBack, kAnxiety, kMorning, kCopyUnder, kMsgRangeNotCopyable},
      {"last before first", kBack, kFear, kAnxiety, kCopyUnder, kMsgRangeNotCopyable},
      {"no such S1", kBack, Path({"Mind", "Joy"}), kFear, kCopyUnder, kMsgSymptomNotFound},
      {"no such target", Path({"Leg"}), kAnxiety, kFear, kCopyUnder, kMsgSymptomNotFound},
  };
  // One snapshot serves all cases, and the tables are not rebuilt between them: if a case changed
  // something, its own comparison fails.
  const Repertory before = Take();
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring cases expect the same number, so one left over from the case before could pass
    // for this case's answer.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(RangeRecord(c.target, c.s1, c.s2, c.mode)), kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(Take(), before);
  }
  ExpectWordIndexInStep();
}

// Copies that would lie below level 12, and texts with no room for the
// mark in either language, are refused before anything changes.
TEST_F(MoveRangeTest, NoRoomForTheCopies) {
  struct Case {
    const char* name;
    uint32_t number;  // the symptom changed first
    int level;
    const char* text1;
    const char* text2;
    long message;
  };
  // The mark " #" adds two characters, so 95 become 97 and still fit, while 96 become 98 and do
  // not. The cases hold pointers into these strings, which therefore have to outlive them.
  const std::string long96(96, 'x'), long95(95, 'x');
  // Anxiety brings its child morning along. Under Back at level 11 they would lie at 12 and 13,
  // which is refused; under level 10 they lie at 11 and 12, which is the lowest allowed.
  const Case cases[] = {
      {"below level 12", 30, 11, "Anxiety", "Angst", kMsgRangeNotCopyable},
      {"at level 12", 30, 10, "Anxiety", "Angst", 0},
      {"first text too long", 10, 2, long96.c_str(), "Angst", kMsgRangeTextTooLong},
      {"second text too long", 10, 2, "Anxiety", long96.c_str(), kMsgRangeTextTooLong},
      {"both at the limit", 10, 2, long95.c_str(), long95.c_str(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = c.number;
    // Position 1 under 10 is Anxiety, and position 0 under 30 is Back itself.
    s.SymptomPosition = c.number == 10 ? 1 : 0;
    ASSERT_EQ(ZulFindFullSymptom(csym_, &s, 0, kZulEqual), 0);
    // Back (30) gets a level, Anxiety (10/1) texts.
    s.Level = static_cast<uint8_t>(c.level);
    if (c.number == 10) {
      std::snprintf(s.Text1, sizeof s.Text1, "%s", c.text1);
      std::snprintf(s.Text2, sizeof s.Text2, "%s", c.text2);
    }
    // This rewrite bypasses the word tables, which keep the old words, so the test does not
    // compare them.
    ASSERT_EQ(ZulSaveSymptom(csym_, &s, kZulRewrite), 0);
    const std::string first = Path({"Mind", c.text1});
    // Taken after the change above, so that a refusal is measured against the altered tables.
    const Repertory before = Take();
    const int answer = Apply(RangeRecord(kBack, first, first, kCopyUnder));
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    if (c.message != 0) {
      EXPECT_EQ(answer, kRlogError);
      EXPECT_EQ(Take(), before);
    } else {
      EXPECT_EQ(answer, kRlogApplied);
      SymptomRecord copy;
      ZulClearSymptom(&copy);
      copy.SymptomNumber = 30;
      copy.SymptomPosition = 1;
      ASSERT_EQ(ZulFindFullSymptom(csym_, &copy, 0, kZulEqual), 0);
      // The room for the mark is needed even where none remains: the finished copy has exactly the
      // source's text.
      EXPECT_EQ(std::string(copy.Text1), c.text1);
      EXPECT_EQ(std::string(copy.Text2), c.text2);
      EXPECT_EQ(copy.Level, c.number == 30 ? c.level + 1 : 2);
    }
  }
}

// A copy that cannot be made ends the operation: the copies made so far
// stand without their marks, and no source is deleted.
TEST_F(MoveRangeTest, FailedCopyDeletesNoSource) {
  // Fear's copy takes three saves of the symptom table (the copy, its
  // parent's count, its remedy); the fourth is the copy of Grief #.
  ZulFaultFailSave(ZulSymptomKind(), csymBase_.c_str(), 4);
  EXPECT_EQ(Apply(RangeRecord(kBack, kFear, Path({"Mind", "Grief #"}), kMoveUnder)), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgRangeCopyFailed);
  Repertory expected = Fixture();
  // Back counts only the one copy that was finished. Its line is the fixture's last, so the copy
  // is appended after it.
  expected.symptoms.back() = "30:0 L1 ^0:0 #109 c1 Back|Ruecken 00 ||| ";
  expected.symptoms.push_back("30:1 L2 ^30:0 #110 c0 " + kFearTail);
  expected.chains.back() = "3 10:3:2:7:0,30:1:2:7:0";
  EXPECT_EQ(Take(), expected);
  ExpectWordIndexInStep();
}

// A note that cannot be moved keeps its symptom, and the subtree that
// holds it, in place (9902); the rest of the range moves.
TEST_F(MoveRangeTest, FailedNoteRewriteKeepsItsSource) {
  // The first note saved is Anxiety's. Its failure does not stop the later ones: morning's note is
  // expected at 30/2.
  ZulFaultFailSave(ZulNoteKind(), noteBase_.c_str(), 1);
  EXPECT_EQ(Apply(RangeRecord(kBack, kAnxiety, kFear, kMoveUnder)), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgNotCarriedOver);
  Repertory expected = Fixture();
  // Fear is outside the subtree that stays, so its source is deleted. Anxiety and morning now
  // stand in both places, with their chain entries and relations doubled.
  std::erase(expected.symptoms, kFearLine);
  expected.symptoms.back() = "30:0 L1 ^0:0 #109 c2 Back|Ruecken 00 ||| ";
  expected.symptoms.push_back("30:1 L2 ^30:0 #110 c1 " + kAnxietyTail);
  expected.symptoms.push_back("30:2 L3 ^30:1 #111 c0 " + kMorningTail);
  expected.symptoms.push_back("30:3 L2 ^30:0 #112 c0 " + kFearTail);
  expected.chains = {"1 10:1:3:12:0,30:1:3:12:0", "2 10:1:1:7:0,10:2:2:12:0,30:1:1:7:0,30:2:2:12:0",
                     "3 30:3:2:7:0"};
  expected.notes = {"10\t1\t0\t0\t0\t1\tAnxiety note\tAngst Notiz", "30\t2\t2\t2\t12\t1\tKent on bell\t"};
  // The link has gone to the copy although its source symptom stays.
  expected.links = {"30:1 Anxiety picture"};
  expected.relations = {"1:1 d2 10:1:0:0,30:1:0:0", "10:1 d1 1:1:0:0", "30:1 d1 1:1:0:0"};
  EXPECT_EQ(Take(), expected);
  ExpectWordIndexInStep();
}

// An entry whose remedy is not in the catalogue is not copied (2653), so
// its source stays where it is (9902).
TEST_F(MoveRangeTest, EntryNotCopiedKeepsItsSource) {
  SymptomRecord fear;
  ZulClearSymptom(&fear);
  fear.SymptomNumber = 10;
  fear.SymptomPosition = 3;
  ASSERT_EQ(ZulFindFullSymptom(csym_, &fear, 0, kZulEqual), 0);
  // The fixture's entry for remedy 3 is kept and one for remedy 99 added. The end entry closes the
  // list, which readers follow up to it.
  fear.Remeds = {SymptomRemed{3, 2, 0, 7, 0}, SymptomRemed{99, 1, 0, 7, 0}, kSymptomRemedEnd};
  ASSERT_EQ(ZulSaveSymptom(csym_, &fear, kZulRewrite), 0);
  const std::string fearLine = "10:3 L2 ^10:0 #104 c0 Fear|Furcht 00 ||| 3:2:7:0,99:1:7:0";

  EXPECT_EQ(Apply(RangeRecord(kBack, kFear, kFear, kMoveUnder)), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgNotCarriedOver);
  EXPECT_NE(Take().symptoms.end(), std::find(Take().symptoms.begin(), Take().symptoms.end(), fearLine));
  // The copy has the entry for remedy 3 only, so its line ends like that of an ordinary copy of
  // Fear.
  EXPECT_EQ(Take().symptoms.back(), "30:1 L2 ^30:0 #110 c0 " + kFearTail);
  ExpectWordIndexInStep();
}

}  // namespace
