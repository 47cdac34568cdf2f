#include "cross_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xref_fixture_test_util.h"

namespace {

using Items = std::vector<std::string>;

class CrossRefsTest : public fixture::XrefTree {};

TEST_F(CrossRefsTest, CheckRefDestinationWalksFromTheDigitsBase) {
  struct Case {
    uint32_t source;
    const char* reference;
    int language;
    uint32_t destination;  // 0: does not resolve
  } const cases[] = {
      {3, "1Head - Pain", 0, 14},  // among the chapters
      {3, "2Fear - dark", 0, 7},   // under S's chapter
      {3, "3night", 0, 4},         // under S's level-2 ancestor
      {7, "3death, of", 0, 8},     // from a deeper S
      {15, "3morning", 0, 16},     // S above the digit's level: its own children
      {3, "2An", 0, 5},            // a prefix: the first sibling in key order
      {3, "2Fear - de", 0, 8},
      // "fear" sorts after its case variant "Fear" and lands on the longer
      // "Fear (cats - dogs)", which does not begin with it as written: the
      // upper-cased search finds "Fear".
      {3, "2fear", 0, 6},
      {3, "2Fear (c", 0, 11},
      {3, "2Furcht - Tod, vor Verw", 1, 9},       // second language
      {3, "1HEART - PAlpitation - night", 0, 0},  // lands on the leaf of the two variants
      {3, "1heart - palpitation - night", 0, 20},
      {3, "2Joy", 0, 0},
      {3, "2Fear - joy", 0, 0},
      {3, "1Mind - morning", 0, 0},
      {3, "2Furcht - dark", 1, 0},
      {3, "Fear", 0, 0},
      {3, "0Fear", 0, 0},
      {3, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    uint32_t number = 0;
    uint16_t position = 7;
    const int rc = CheckRefDestination(symptoms_, c.source, 0, c.reference, c.language, number, position);
    EXPECT_EQ(rc, c.destination == 0 ? 1 : 0);
    if (c.destination != 0) {
      EXPECT_EQ(number, c.destination);
      EXPECT_EQ(position, 0);
    }
  }
}

TEST_F(CrossRefsTest, NormalizeRefTextWritesStyleOne) {
  struct Case {
    const char* text;
    const char* expected;
    int caseMode = 1;
    uint32_t source = 3;  // Mind - Anxiety - morning
  } const cases[] = {
      {"1Mind - Fear - dark", "2Fear - dark"},  // S's chapter left out
      {"1mind - anxiety - night", "3night"},    // and its level-2 ancestor
      {"1mind - anxiety", "2Anxiety"},          // the last level stays
      {"2anxiety", "2Anxiety"},
      {"1head - pain, burning - MORNING", "1HEAD - Pain, burning - morning"},  // cased by level
      {"1head - pain, burning - MORNING", "1head - Pain, burning - MORNING", 0},
      // "Pain" is a leaf beside the branch "Pain, burning": the branch at
      // once, by its own text or else the level's.
      {"1head - pain, burning, stitching - morning", "1HEAD - Pain, burning - morning"},
      {"1head - pain, b - morning", "1HEAD - Pain, b - morning"},
      {"2Fear - dark, at night", "2Fear - dark"},                              // cut to the words that name it
      {"2fear - death, of relatives, sudden", "2Fear - death, of relatives"},  // grows word by word
      {"2Fear - death, of", "2Fear - death, of"},                              // used up: the first one
      {"1head - pain, b; - morning", "1HEAD - Pain, b - morning"},             // trailing ";" goes
      {"2fear (cats - dogs)", "2Fear (cats - dogs)"},                          // "(" holds the level together
      {"1heart - palpitation - night", "1HEART - Palpitation - night"},
      {"2fear - joy", "2Fear - joy"},  // no match: written all the same
      {"2fear - dark / (= sorrow) / 1head", "2Fear - dark / (= sorrow) / 1HEAD"},
      {"2fear - dark /  / 1head", "2Fear - dark /  / 1HEAD"},
      {"(= sorrow) / 2fear", "(= sorrow) / 2fear"},            // not a list of references
      {"1head - pain, burning - morning", "3morning", 1, 16},  // from a deeper S
      {"3morning", "3morning", 1, 15},                         // S itself the base
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(NormalizeRefText(symptoms_, c.source, 0, text, " / ", 0, c.caseMode), 0);
    EXPECT_EQ(text, c.expected);
  }

  std::string second = "1kopf - schmerz, brennend - morgens";
  EXPECT_EQ(NormalizeRefText(symptoms_, 3, 0, second, " / ", 1, 1), 0);
  EXPECT_EQ(second, "1KOPF - Schmerz, brennend - morgens");

  std::string tooLong = "2" + std::string(kRefWorkChars, 'a');
  const std::string before = tooLong;
  EXPECT_EQ(NormalizeRefText(symptoms_, 3, 0, tooLong, " / ", 0, 1), 1);
  EXPECT_EQ(tooLong, before);
}

TEST(SplitRefList, CutsAtSlashBlankAndTrims) {
  struct Case {
    const char* text;
    Items items;
  } const cases[] = {
      {"2Fear - dark / 1HEAD", {"2Fear - dark", "1HEAD"}},
      {"2Fear -  / 1HEAD - ", {"2Fear", "1HEAD"}},
      {"2Fear - - ", {"2Fear -"}},  // three passes, no more
      {"2Fear -- x ", {"2Fear -- x"}},
      {" / 2Fear", {"", "2Fear"}},
      {"1a/b / 2c", {"1a/b", "2c"}},
      {"2a / / 2b", {"2a", "", "2b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitRefList(c.text), c.items);
  }
}

TEST_F(CrossRefsTest, CanonicalizeRefListWritesStyleTwo) {
  Items items = {
      "1Mind - Fear - dark",           // S's chapter: digit 2, the path below it
      "2FEAR - DARK",                  //
      "1head - pain, b",               // another chapter: digit 1, the whole path
      "3night",                        // one level: as written
      "2ANXIETY",                      //
      "1HEART - PAlpitation - night",  // resolves only lower-cased
      "2Joy - dark",                   // does not resolve
      "(= sorrow)",
      "",
  };
  CanonicalizeRefList(symptoms_, 3, 0, items, 0);
  EXPECT_EQ(items, (Items{"2Fear - dark", "2Fear - dark", "1Head - Pain, burning", "3night", "2ANXIETY",
                          "1Heart - palpitation - night", "2Joy - dark", "(= sorrow)", ""}));

  Items second = {"1Kopf - Schmerz, b", "2Furcht - Dunkel"};
  CanonicalizeRefList(symptoms_, 3, 0, second, 1);
  EXPECT_EQ(second, (Items{"1Kopf - Schmerz, brennend", "2Furcht - Dunkelheit"}));
}

TEST(SortRefList, HigherFirstByteFirst) {
  struct Case {
    Items items;
    Items sorted;
    int changed;
  } const cases[] = {
      {{"2Fear", "3night"}, {"3night", "2Fear"}, 1},
      {{"2fear - dark", "2Anger", "2FEAR"}, {"2Anger", "2FEAR", "2fear - dark"}, 1},
      // Letters before the references, "(" after them.
      {{"(= sorrow)", "2Fear", "sorrow", "1Head"}, {"sorrow", "2Fear", "1Head", "(= sorrow)"}, 1},
      {{"", "2Fear", "", "(= a)"}, {"2Fear", "(= a)", "", ""}, 1},
      {{"zeal", "\xE4rger"}, {"\xE4rger", "zeal"}, 1},  // bytes unsigned
      {{"3night", "2Anger", "2fear"}, {"3night", "2Anger", "2fear"}, 0},
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    Items items = c.items;
    EXPECT_EQ(SortRefList(items), c.changed);
    EXPECT_EQ(items, c.sorted);
  }
}

}  // namespace
