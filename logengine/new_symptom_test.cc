/*
 * Tests the new-symptom applier on real tables by predicting the outcome independently. The tables
 * are dumped to text lines before a record is applied, the shift is worked out from those lines
 * and the position the new symptom follows, and the Shifted... helpers rewrite the old lines into
 * what the tables should hold afterwards. Expected and actual lines are compared as sorted text,
 * while a refused or failed record must leave the dump exactly as it was. Other tests spell out
 * one shift by name, fill a note up to its room, and check which relation direction a symptom
 * table counts as its own.
 */
#include "new_symptom.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine_state.h"
#include "error_report.h"
#include "fault_hook.h"
#include "remedy_ops.h"
#include "renumber.h"
#include "subtree_fixture_test_util.h"
#include "table.h"
#include "word_index.h"

namespace {

namespace fs = std::filesystem;

using subtree::Join;
using subtree::Key;
using subtree::Lines;
using subtree::PathOf;
using subtree::Record;
using subtree::Split;
using subtree::WordEntries;
constexpr uint32_t kNewId = 116;   // one above the C side's highest id
constexpr uint32_t kNewSId = 206;  // and the S side's






// What a shift moves: the symptoms of one number above the new one's
// predecessor, and the key-2 positions of its key-2 number.
struct Shift {
  uint32_t number = 0;
  std::set<uint16_t> moved;  // the positions that exist before
  // The predecessor's key-2 number and position. Key 2 is shifted apart from key 0 and can run
  // over several symptom numbers, so it needs its own pair; g 0 means that no key-2 position
  // moves.
  uint32_t g = 0;
  uint16_t h = 0;
  // moved is a set of existing positions and not a range, so a key that names no symptom stays
  // put. With 10:1 to 10:4 moved, 10:3 is mapped, but the word end key 10:32000 is left alone
  // although it lies above them all.
  bool Moves(uint32_t n, uint32_t p) const { return n == number && moved.count(static_cast<uint16_t>(p)) != 0; }
  // "n:p" fields at i and i + 1 of parts, moved when they name a moved symptom.
  void MapAt(std::vector<std::string>& parts, size_t i) const {
    // Both fields must be numeric, since stoul throws otherwise. With 10:3 among the moved
    // symptoms, the parts "10", "3" become "10", "4"; the number itself does not change.
    const uint32_t n = static_cast<uint32_t>(std::stoul(parts[i]));
    const uint32_t p = static_cast<uint32_t>(std::stoul(parts[i + 1]));
    if (Moves(n, p)) parts[i + 1] = std::to_string(p + 1);
  }
  // Every entry of a chain record's entry list (field i).
  std::string MapEntries(const std::string& list, bool endKeyToo) const {
    // An empty list has no key to read, and stoul in MapAt would throw on an empty field.
    if (list.empty()) return list;
    std::vector<std::string> entries = Split(list, ',');
    for (std::string& e : entries) {
      std::vector<std::string> f = Split(e, ':');
      MapAt(f, 0);
      // A word entry is number:position:end number:end position, so its second pair is a key as
      // well. In an extraction entry such as 10:4:1:7:0 the fields after the first pair are no
      // symptom key and must not be mapped.
      if (endKeyToo) MapAt(f, 2);
      e = Join(f, ':');
    }
    return Join(entries, ',');
  }
};

struct Snapshot {
  // Table name to dumped lines in the order Lines gives them. Comparing two snapshots therefore
  // also notices a change of order, not just of content.
  std::map<std::string, std::vector<std::string>> tables;
  bool operator==(const Snapshot&) const = default;
};


std::string Lower(std::string s) {
  // The cast to unsigned char keeps letters above 127 from reaching ToLowerWin as negative values.
  for (char& c : s) c = static_cast<char>(ToLowerWin(static_cast<unsigned char>(c)));
  return s;
}

// The fixture pair of the subtree tests; this file takes its own snapshots.
class NewSymptomTest : public subtree::SubtreeFixture {
 protected:
  // The C side hands over every table. The S side passes 0 for extracts, words, notes and links,
  // which makes the applier work on symptoms and relations alone; the two symptom tables swap
  // roles. The trailing 0 and 1 go to parameters RlogNewSpt ignores.
  int Apply(bool cSide, RlogRecord& r, const char* marker) {
    if (cSide) {
      return RlogNewSpt(r, errors_, csym_, extracts_, words1_, words2_, notes_, ssym_, relations_, links_, 0, 1,
                        marker);
    }
    return RlogNewSpt(r, errors_, ssym_, 0, 0, 0, 0, csym_, relations_, 0, 0, 1, marker);
  }

  Snapshot Take() {
    Snapshot s;
    s.tables["csymptom"] = Lines(csym_);
    s.tables["ssymptom"] = Lines(ssym_);
    s.tables["relation"] = Lines(relations_);
    s.tables["note"] = Lines(notes_);
    s.tables["link"] = Lines(links_);
    s.tables["extract"] = Lines(extracts_);
    s.tables["word1"] = Lines(words1_);
    s.tables["word2"] = Lines(words2_);
    return s;
  }

  SymptomRecord At(ZulHandle table, uint32_t number, uint16_t position) {
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    s.SymptomPosition = position;
    // A key that is not found yields unique id 0, so a comparison with an expected id fails
    // instead of passing on leftover data.
    if (ZulFindFullSymptom(table, &s, 0, kZulEqual) != kZulOk) s.UniqueId = 0;
    return s;
  }

};

// The shift the new symptom after p makes, read from the tables before it.
Shift ShiftAfter(const std::vector<std::string>& symptomLines, Key p) {
  // Columns 0 and 1 of a symptom line are its key, 2 and 3 its key 2. For a first child of Mind p
  // is 10:0, which gives moved {1, 2, 3, 4}, g 7 and h 0. If p is not in the lines, g and h stay 0
  // and no key-2 change is expected.
  Shift shift;
  shift.number = p.first;
  for (const std::string& line : symptomLines) {
    const std::vector<std::string> f = Split(line, '\t');
    const uint32_t n = static_cast<uint32_t>(std::stoul(f[0]));
    const uint32_t pos = static_cast<uint32_t>(std::stoul(f[1]));
    if (n == p.first && pos > p.second) shift.moved.insert(static_cast<uint16_t>(pos));
    if (n == p.first && pos == p.second) {
      shift.g = static_cast<uint32_t>(std::stoul(f[2]));
      shift.h = static_cast<uint16_t>(std::stoul(f[3]));
    }
  }
  return shift;
}

// The symptom table after the shift, without the new symptom: keys and
// parent keys moved, key-2 positions above h of g raised, the parent's
// child count up by one.
std::vector<std::string> ShiftedSymptoms(const std::vector<std::string>& lines, const Shift& shift, Key parent) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::vector<std::string> f = Split(line, '\t');
    shift.MapAt(f, 0);
    shift.MapAt(f, 4);
    // The symptom number is deliberately not looked at here: a symptom of number 20 that shares
    // key-2 number g moves up too, although its own key stays. Under g 0 the applier shifts
    // nothing, so neither does this.
    if (shift.g != 0 && std::stoul(f[2]) == shift.g && std::stoul(f[3]) > shift.h) {
      f[3] = std::to_string(std::stoul(f[3]) + 1);
    }
    // The parent is p itself or stands before it in key order, so its key is never among the moved
    // ones and can be compared after the mapping.
    if (std::stoul(f[0]) == parent.first && std::stoul(f[1]) == parent.second) {
      f[9] = std::to_string(std::stoul(f[9]) + 1);
    }
    out.push_back(Join(f, '\t'));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> WithoutId(std::vector<std::string> lines, uint32_t id) {
  // Column 11 is the unique id. Taking the new symptom out by id rather than by key leaves just
  // the symptoms that existed before, ready to compare with ShiftedSymptoms.
  std::erase_if(lines, [&](const std::string& line) { return Split(line, '\t')[11] == std::to_string(id); });
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Records keyed by a symptom (notes, links): the key moved.
std::vector<std::string> ShiftedKeys(const std::vector<std::string>& lines, const Shift& shift) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::vector<std::string> f = Split(line, '\t');
    shift.MapAt(f, 0);
    out.push_back(Join(f, '\t'));
  }
  // Text order is not key order ("10" sorts before "2"), and a mapped key can change a line's
  // place, so both sides of each comparison are sorted as text.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Chain records whose entries name symptoms (field 2): the entries moved.
std::vector<std::string> ShiftedEntries(const std::vector<std::string>& lines, const Shift& shift, size_t field,
                                        bool endKeyToo) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::vector<std::string> f = Split(line, '\t');
    // field is the column that holds the entry list. The record's own key in the columns before it
    // names no symptom and stays as it is.
    f[field] = shift.MapEntries(f[field], endKeyToo);
    out.push_back(Join(f, '\t'));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Relations: the edited side's own records take the new keys (a record
// already at such a key gives way), the other side's entries move.
std::vector<std::string> ShiftedRelations(const std::vector<std::string>& lines, const Shift& shift, int own) {
  // Column 2 is the direction: own is 1 when the C side is edited and 2 for the S side. Moved
  // records are held back and entered after the others, so they win when two claim one key. When
  // 10:4 becomes 10:5, its record replaces the one that already stood at 10:5, whatever the order
  // of the lines.
  std::map<std::string, std::string> byKey;
  std::vector<std::string> moved;
  for (const std::string& line : lines) {
    std::vector<std::string> f = Split(line, '\t');
    if (std::stoi(f[2]) == own) {
      if (shift.Moves(static_cast<uint32_t>(std::stoul(f[0])), static_cast<uint32_t>(std::stoul(f[1])))) {
        shift.MapAt(f, 0);
        moved.push_back(Join(f, '\t'));
        continue;
      }
    } else {
      // Entries name symptoms of the opposite side, so only records of the other direction can
      // hold keys that moved.
      f[4] = shift.MapEntries(f[4], false);
    }
    byKey[f[0] + "/" + f[1] + "/" + f[2] + "/" + f[3]] = Join(f, '\t');
  }
  for (const std::string& line : moved) {
    const std::vector<std::string> f = Split(line, '\t');
    byKey[f[0] + "/" + f[1] + "/" + f[2] + "/" + f[3]] = line;
  }
  std::vector<std::string> out;
  for (const auto& [key, line] : byKey) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// One record and all that is expected of it. The new symptom's key is not listed because it
// follows from p as one position higher; an empty marker means that no note is written.
struct Case {
  const char* name;
  bool cSide;
  int operation;
  std::string path;
  std::vector<std::string> texts;  // fields 2 to 5
  const char* marker;
  Key p;  // the symptom the new one follows in key order
  Key parent;
  uint8_t level, chapter;
  const char* text1;
  const char* text2;
  Key order;  // the new symptom's key 2
  Key end;    // the end key of its word entries
};

// Shared by two tests; AFailedRecordChangesNothing picks cases 0 and 4 by index, so a new case
// belongs at the end. As an example, a sibling after Anxiety (10:1) follows its last child,
// evening at 10:3. It thus becomes 10:4 while its parent stays 10:0 and its level 2. Where both
// pairs name the first language, the first text wins and the second is dropped.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"first child of a chapter, before its children", true, 9, PathOf({"Mind"}), {"0", "Worry", "1", "Sorge"},
       "<<m>>", {10, 0}, {10, 0}, 2, 1, "Worry", "Sorge", {7, 1}, {10, 32000}},
      {"between two children, both pairs the first language", true, 8, PathOf({"Mind", "Anxiety", "morning"}),
       {"0", "Noon", "0", "Mittag"}, "", {10, 2}, {10, 1}, 3, 1, "Noon", "", {7, 3}, {10, 32000}},
      {"after the last child, the pairs in reverse", true, 8, PathOf({"Mind", "Anxiety", "evening"}),
       {"1", "spaet", "0", "late"}, "<<m>>", {10, 3}, {10, 1}, 3, 1, "late", "spaet", {7, 4}, {10, 4}},
      {"after a symptom with children, one pair", true, 8, PathOf({"Mind", "Anxiety"}), {"0", "Worry"}, "",
       {10, 3}, {10, 0}, 2, 1, "Worry", "", {7, 4}, {10, 32000}},
      {"after the last child of the last chapter", true, 8, PathOf({"Back", "cold"}), {"0", "warm", "1", "warm"},
       "<<m>>", {50, 3}, {50, 0}, 2, 2, "warm", "warm", {0, 1}, {50, 4}},
      {"on the last key-4 entry, inside its parent", true, 8, PathOf({"Back", "stiff", "morning"}), {"0", "noon"},
       "", {50, 2}, {50, 1}, 3, 2, "noon", "", {0, 1}, {50, 3}},
      {"child of the last position of a number", true, 9, PathOf({"Mind", "Fear"}), {"0", "panic"}, "<<m>>",
       {10, 4}, {10, 4}, 3, 1, "panic", "", {7, 5}, {10, 5}},
      {"S side: first child of a chapter", false, 9, PathOf({"Mind"}), {"0", "Worry"}, "", {1, 0}, {1, 0}, 2, 1,
       "Worry", "", {3, 1}, {0, 0}},
      {"S side: after a last child", false, 8, PathOf({"Mind", "Fear", "night"}), {"0", "day"}, "", {1, 2}, {1, 1},
       3, 1, "day", "", {3, 3}, {0, 0}},
  };
  return cases;
}

TEST_F(NewSymptomTest, EveryReferenceFollowsTheShift) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each case needs untouched tables, because the one before has shifted them. The framework has
    // already run SetUp once, so that first set is torn down here, and the last set is left to the
    // framework's own TearDown.
    TearDown();
    SetUp();
    const Snapshot before = Take();
    const std::string side = c.cSide ? "csymptom" : "ssymptom";
    const Shift shift = ShiftAfter(before.tables.at(side), c.p);
    const Key key{c.p.first, static_cast<uint16_t>(c.p.second + 1)};

    std::vector<std::string> fields = {"0", c.path};
    fields.insert(fields.end(), c.texts.begin(), c.texts.end());
    RlogRecord r = Record(c.operation, fields);
    // The applier restores the record's separators as its last step, so the text must come back
    // exactly as it went in.
    const std::string text = r.Text;
    ASSERT_EQ(Apply(c.cSide, r, c.marker), kRlogApplied);
    EXPECT_EQ(std::string(r.Text), text);
    const Snapshot after = Take();

    // The new symptom.
    const SymptomRecord s = At(c.cSide ? csym_ : ssym_, key.first, key.second);
    const uint32_t id = c.cSide ? kNewId : kNewSId;
    EXPECT_EQ(s.UniqueId, id);
    EXPECT_EQ(Key(s.ParentNumber, s.ParentPosition), c.parent);
    EXPECT_EQ(s.Level, c.level);
    EXPECT_EQ(s.ChapterCode, c.chapter);
    EXPECT_STREQ(s.Text1, c.text1);
    EXPECT_STREQ(s.Text2, c.text2);
    EXPECT_EQ(Key(s.OrderNumber, s.OrderPosition), c.order);
    EXPECT_EQ(s.ChildCount, 0);
    EXPECT_EQ(ZulIsLastSymptomRemed(s.Remeds.data()), 2);

    // Every table that names symptoms of the edited side.
    EXPECT_EQ(WithoutId(after.tables.at(side), id), ShiftedSymptoms(before.tables.at(side), shift, c.parent));
    EXPECT_EQ(Sorted(after.tables.at("relation")),
              ShiftedRelations(before.tables.at("relation"), shift, c.cSide ? 1 : 2));
    // These tables were not given to the applier on the S side, so they must be identical, order
    // included, and the checks below do not apply.
    if (!c.cSide) {
      for (const char* table : {"csymptom", "note", "link", "extract", "word1", "word2"}) {
        EXPECT_EQ(after.tables.at(table), before.tables.at(table)) << table;
      }
      continue;
    }
    EXPECT_EQ(after.tables.at("ssymptom"), before.tables.at("ssymptom"));
    EXPECT_EQ(Sorted(after.tables.at("extract")), ShiftedEntries(before.tables.at("extract"), shift, 2, false));
    EXPECT_EQ(Sorted(after.tables.at("link")), ShiftedKeys(before.tables.at("link"), shift));

    std::vector<std::string> notes = ShiftedKeys(before.tables.at("note"), shift);
    if (c.marker[0] != '\0') {
      const std::string prefix = std::to_string(key.first) + "\t" + std::to_string(key.second) + "\t0\t0\t0\t3\t";
      // The search runs on the notes after the shift, as the applier looks for a type-3 note at
      // the new key once everything has moved. Such a note can exist without a symptom: 50:4 has
      // one in the fixture, which makes case 4 append where the other marked cases add a note.
      auto it = std::find_if(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
      if (it != notes.end()) {
        std::vector<std::string> f = Split(*it, '\t');
        // The dump writes a line break as \x{0A}, so this is the text form of the "\n" put before
        // an appended marker.
        f[6] += "\\x{0A}" + std::string(c.marker);
        *it = Join(f, '\t');
      } else {
        notes.push_back(prefix + c.marker + "\t");
      }
      std::sort(notes.begin(), notes.end());
    }
    EXPECT_EQ(Sorted(after.tables.at("note")), notes);

    // Words: the moved entries, end keys that were their own key too, and
    // the new symptom's own under the words of its texts.
    const std::string own = std::to_string(key.first) + ":" + std::to_string(key.second) + ":";
    // The blank before own and the colon at its end make the match exact, so 10:1 does not pick up
    // 10:10 or 110:1. After the shift the new key is free of older entries, so whatever matches
    // belongs to the new symptom.
    for (const auto& [table, text] : {std::pair{"word1", c.text1}, std::pair{"word2", c.text2}}) {
      std::vector<std::string> entries = WordEntries(after.tables.at(table));
      std::vector<std::string> mine;
      std::erase_if(entries, [&](const std::string& e) {
        const bool isNew = e.find(" " + own) != std::string::npos;
        if (isNew) mine.push_back(e);
        return isNew;
      });
      // Each text in Cases is a single word, so a table gets one entry for it, or none when the
      // text is empty.
      std::vector<std::string> expectedMine;
      if (text[0] != '\0') {
        expectedMine.push_back(Lower(text) + " " + own + std::to_string(c.end.first) + ":" +
                               std::to_string(c.end.second));
      }
      EXPECT_EQ(mine, expectedMine) << table;
      std::vector<std::string> moved;
      for (const std::string& e : WordEntries(before.tables.at(table))) {
        const size_t blank = e.find(' ');
        moved.push_back(e.substr(0, blank + 1) + shift.MapEntries(e.substr(blank + 1), true));
      }
      std::sort(moved.begin(), moved.end());
      EXPECT_EQ(entries, moved) << table;
    }
  }
}

// One shift spelled out, so the rules above are seen to hold on names.
TEST_F(NewSymptomTest, FirstChildOfMindMovesItsNumber) {
  RlogRecord r = Record(9, {"0", PathOf({"Mind"}), "0", "Worry"});
  ASSERT_EQ(Apply(true, r, ""), kRlogApplied);
  EXPECT_STREQ(At(csym_, 10, 5).Text1, "Fear");
  EXPECT_STREQ(At(csym_, 10, 2).Text1, "Anxiety");
  EXPECT_EQ(At(csym_, 10, 3).ParentPosition, 2);  // morning under Anxiety's new key
  EXPECT_EQ(At(csym_, 10, 0).ChildCount, 4);
  // Number 20 shares key-2 number 7 with number 10. Its symptoms keep their keys, but their key-2
  // positions go from 5 to 6 and from 65533 to 65534, still below the limit of 65535.
  EXPECT_EQ(At(csym_, 20, 0).OrderPosition, 6);  // key 2 runs on into number 20
  EXPECT_EQ(At(csym_, 20, 1).OrderPosition, 65534);
  const std::vector<std::string> relations = Lines(relations_);
  for (const char* line : {"1\t1\t2\t0\t10:3:0:0,10:5:0:0", "10\t5\t1\t0\t1:1:0:0", "1\t2\t2\t1\t10:4:0:0"}) {
    EXPECT_NE(std::find(relations.begin(), relations.end(), line), relations.end()) << line;
  }
  // This record stood at 10:5 before Fear moved there from 10:4, and has given way to Fear's own.
  EXPECT_EQ(std::find(relations.begin(), relations.end(), "10\t5\t1\t0\t2:0:0:0"), relations.end());
  const std::vector<std::string> words = WordEntries(Lines(words1_));
  // Anxiety already had the word "worry" at 10:1. Its entry has to move to 10:2 before the new
  // symptom enters the same word at 10:1, so both must be present.
  for (const char* entry : {"dread 10:5:10:32000", "see 10:5:10:32000", "worry 10:2:10:32000", "worry 10:1:10:32000"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), entry), words.end()) << entry;
  }
  const std::vector<std::string> chains = Lines(extracts_);
  EXPECT_EQ(chains[2], "2\t1\t10:5:1:7:0,10:5:3:12:0");
}

// A record refused or failing at any step leaves every table as it was
// and uses no unique id up.
TEST_F(NewSymptomTest, AFailedRecordChangesNothing) {
  struct Failure {
    const char* name;
    const ZulRecordKind& (*kind)();
    const char* table;
    // Which save on that table fails, counted from 1. In case 0 the symptoms move from the last
    // down: Fear, evening and morning take one save each, and Anxiety's children get their new
    // parent key before Anxiety itself moves, so save 4 hits a child.
    int write;
    // Case 0 shifts a whole run and so reaches every renumbering step. Case 4 goes after the last
    // position of its number and under key-2 number 0, so nothing moves and the first save on each
    // table is the new symptom's own.
    int caseIndex;  // of Cases()
    long message;
  } failures[] = {
      {"a moved symptom", ZulSymptomKind, "csymptom", 1, 0, kMsgSymptomNotSaved},
      {"a child's parent key", ZulSymptomKind, "csymptom", 4, 0, kMsgChildrenNotRenumbered},
      {"an extraction record", ZulExtractKind, "extract", 1, 0, kMsgChainsNotRenumbered},
      {"a note", ZulNoteKind, "note", 1, 0, kMsgReferencesNotRenumbered},
      {"a link", ZulLinkKind, "link", 1, 0, kMsgReferencesNotRenumbered},
      {"a word record", ZulWordKind, "word1", 1, 0, kMsgReferencesNotRenumbered},
      {"a relation record", ZulExSpKind, "relation", 1, 0, kMsgChainsNotRenumbered},
      {"the marker note added", ZulNoteKind, "note", 6, 0, kMsgMarkerNoteNotAdded},
      {"the new symptom", ZulSymptomKind, "csymptom", 1, 4, kMsgNewSymptomNotAdded},
      {"the new symptom's words", ZulWordKind, "word1", 1, 4, kMsgNewSymptomWordsNotAdded},
      {"the marker appended", ZulNoteKind, "note", 1, 4, kMsgMarkerNoteNotSaved},
  };
  // One snapshot serves all rounds without a rebuild, because each failure has to bring the tables
  // back to this state.
  const Snapshot before = Take();
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const Case& c = Cases()[static_cast<size_t>(f.caseIndex)];
    std::vector<std::string> fields = {"0", c.path};
    fields.insert(fields.end(), c.texts.begin(), c.texts.end());
    RlogRecord r = Record(c.operation, fields);
    ZulFaultFailSave(f.kind(), (dir_ / f.table).c_str(), f.write);
    // Cleared so that a message left by the round before cannot satisfy the check.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(true, r, c.marker), kRlogError);
    // Disarmed before the tables are read again, so that a fault that was never reached does not
    // carry over into the next round.
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, f.message);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    EXPECT_TRUE(Take() == before);
    EXPECT_EQ(ZulGetNewSptId(csym_, 0), kNewId);
  }
}

TEST_F(NewSymptomTest, RefusalsChangeNothing) {
  // One character over the limit, the shortest text that is refused.
  const std::string longText(kSymptomTextChars + 1, 'a');
  // Unlike the failures above, these are found before the first write. The overflow rows reach the
  // separate limits in turn: the predecessor at position 65535, a later symptom there, and the
  // same two for key 2. The last row is refused while the path is being looked up.
  struct Refusal {
    const char* name;
    int operation;
    std::string path;
    std::vector<std::string> texts;
    long message;
  } refusals[] = {
      {"text 1 too long", 9, PathOf({"Mind"}), {"0", longText}, kMsgNewSymptomTextTooLong},
      {"text 2 too long", 9, PathOf({"Mind"}), {"0", "ok", "1", longText}, kMsgNewSymptomTextTooLong},
      {"after position 65535", 8, PathOf({"Skin"}), {"0", "x"}, kMsgPositionOverflow},
      {"a shift past 65535", 9, PathOf({"Skin"}), {"0", "x"}, kMsgPositionOverflow},
      {"a sibling's shift past 65535", 8, PathOf({"Skin", "itch"}), {"0", "x"}, kMsgPositionOverflow},
      {"a key-2 shift past 65535", 8, PathOf({"Mind", "Sadness", "grief"}), {"0", "x"}, kMsgPositionOverflow},
      {"key-2 position 65535 itself", 9, PathOf({"Mind", "Sadness", "silent"}), {"0", "x"}, kMsgPositionOverflow},
      {"no such symptom", 9, PathOf({"Mind", "Nothing"}), {"0", "x"}, kMsgSymptomNotFound},
  };
  const Snapshot before = Take();
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.name);
    std::vector<std::string> fields = {"0", f.path};
    fields.insert(fields.end(), f.texts.begin(), f.texts.end());
    RlogRecord r = Record(f.operation, fields);
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(true, r, "<<m>>"), kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, f.message);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    EXPECT_TRUE(Take() == before);
    EXPECT_EQ(ZulGetNewSptId(csym_, 0), kNewId);
  }
}

// A marker goes into the room a note text has; one that does not fit is
// left out, and the symptom stays.
TEST_F(NewSymptomTest, MarkerIntoAFullNote) {
  struct Room {
    // Characters already in the note. With 4090 the line break and the five of the marker make
    // exactly 4096, which fits; with 4091 the sum is 4097 and the marker is left out.
    size_t used;
    int verdict;
    bool appended;
  } rooms[] = {{kMarkerNoteRoom - 6, kRlogApplied, true}, {kMarkerNoteRoom - 5, kRlogError, false}};
  for (const Room& room : rooms) {
    SCOPED_TRACE(room.used);
    TearDown();
    SetUp();
    // The note at 50:4 is there before any symptom is, and 50:4 is the key the new sibling after
    // "cold" receives, so the marker meets this text.
    ZulClearNote(&NoteBuffer);
    NoteBuffer.Number = 50;
    NoteBuffer.Position = 4;
    NoteBuffer.Type = 3;
    ASSERT_EQ(ZulFindFullNote(notes_, &NoteBuffer, 0, kZulEqual), 0);
    const std::string full(room.used, 'x');
    std::snprintf(NoteBuffer.Text1, sizeof NoteBuffer.Text1, "%s", full.c_str());
    ASSERT_EQ(ZulSaveNote(notes_, &NoteBuffer, kZulRewrite), 0);

    RlogRecord r = Record(8, {"0", PathOf({"Back", "cold"}), "0", "warm"});
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(true, r, "<<m>>"), room.verdict);  // "\n<<m>>" is 6 characters
    EXPECT_EQ(LastRlogErrorMsgId, room.appended ? 0 : kMsgMarkerNoteNotSaved);
    // Holds in both rounds: when only the marker has no room, the unit is kept although the record
    // ends as an error.
    EXPECT_EQ(At(csym_, 50, 4).UniqueId, kNewId);
    ZulClearNote(&NoteBuffer);
    NoteBuffer.Number = 50;
    NoteBuffer.Position = 4;
    NoteBuffer.Type = 3;
    ASSERT_EQ(ZulFindFullNote(notes_, &NoteBuffer, 0, kZulEqual), 0);
    EXPECT_EQ(std::string(NoteBuffer.Text1), room.appended ? full + "\n<<m>>" : full);
    // The id is used up in both rounds, in contrast to a refused record, since the symptom was
    // added.
    EXPECT_EQ(ZulGetNewSptId(csym_, 0), kNewId + 1);
  }
}

TEST(PairSide, TheResourceNamesTheOwnDirection) {
  // Covered through the fixture's 'C' side above; here the texts that are
  // not "3" and a table without the resource.
  char pattern[] = "/tmp/newspt-side-XXXXXX";
  // mkdtemp writes the final name into pattern, which is why that is an array and not a string
  // literal.
  const fs::path dir = mkdtemp(pattern);
  const std::string base = (dir / "symptom").string();
  ZulHandle table = ZulCreateSymptom(base.c_str(), 0, 1);
  ASSERT_NE(table, 0u);
  EXPECT_EQ(OwnRelationDirection(table), 2);
  struct Side {
    const char* text;
    uint8_t direction;
  } sides[] = {{"3", 1}, {"2", 2}, {"33", 2}, {"", 2}};
  // Only the exact text "3" gives direction 1. "33" shows that the whole text counts and not just
  // its first character, and the empty text behaves like a table without the resource.
  for (const Side& s : sides) {
    SCOPED_TRACE(s.text);
    ResourceRecord r{};
    r.Id = kPairSideResourceId;
    r.SubId = kPairSideResourceSubId;
    r.Length = static_cast<uint32_t>(std::strlen(s.text));
    std::memcpy(r.Text, s.text, r.Length);
    // The resource exists from the second round on, so adding it again fails and the text is
    // replaced by an update instead.
    if (DbAddResource(table, &r) != 0) {
      ASSERT_EQ(DbUpdateResource(table, &r), 0);
    }
    EXPECT_EQ(OwnRelationDirection(table), s.direction);
  }
  // The table is closed before its folder is removed; the error_code form of remove_all keeps a
  // failed cleanup from throwing.
  ZulCloseAllTables();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
