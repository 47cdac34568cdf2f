/*
 * Sends single log records of operations 5, 6 and 7 through their appliers against a small
 * repertory tree and compares the stored fields, the two word tables and the error message with
 * what is expected. A case puts symptom 12 into a known state, builds a record and hands it to
 * Apply, which picks the applier by operation; the symptom is then read back by its number and
 * words are looked up with Under. The cross-reference style, the last error message and an armed
 * fault outlive a single record, so SetUp, Apply and TearDown put them back. Table tests either
 * rebuild the tree for each case or rely on a refused record having left it as it was.
 */
#include "symptom_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch.h"
#include "error_report.h"
#include "fault_hook.h"
#include "remedy_ops.h"
#include "run_engine.h"
#include "word_index.h"
#include "xref_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;
using Numbers = std::vector<uint32_t>;

const std::string kSadness = Path("Mind", "Sadness");  // 12, "Trauer"
// Expected result of a word lookup: the whole list is compared, so symptom 12 must stand under the
// word and no other symptom may.
const Numbers kS{12};
const Numbers kNone{};

class SymptomTextTest : public fixture::XrefTree {
 protected:
  void SetUp() override {
    fixture::XrefTree::SetUp();
    // S's own words, as the repertory holds them.
    SymptomRecord s = Symptom(12);
    // Without this step the checks that "sadness" and "trauer" stay or go would have nothing to
    // start from.
    ASSERT_EQ(AddSptWords(record_, nullptr, s, s.Text1, s.Text2, symptoms_, words1_, words2_), 0);
    CrossRefStyle = 1;
  }
  void TearDown() override {
    // A fault still armed here could strike the next test's saves, so it is disarmed before the
    // tree is taken down.
    ZulFaultDisarm();
    CrossRefStyle = 1;
    fixture::XrefTree::TearDown();
  }

  // A fresh tree for the next case of a table.
  void Reset() {
    // Runs the fixture's own pair in reverse order; the framework's final TearDown then closes the
    // last tree built, so the calls stay balanced.
    TearDown();
    SetUp();
  }

  // Operation 7 goes to RlogChangeSptText, any other to RlogSaveCrossRef, so callers pass only 5,
  // 6 or 7. The record comes by value, and its joined text must read the same after the call as
  // before, whether the record was applied or refused.
  int Apply(RlogRecord r) {
    // Cleared first so that a message checked after the call comes from this record and not from
    // an earlier refusal.
    LastRlogErrorMsgId = 0;
    const std::string joined = r.Text;
    const int verdict = r.Operation == 7
                            ? RlogChangeSptText(r, nullptr, symptoms_, words1_, words2_, 0, 0, 0, 0, 0, 0, 1)
                            : RlogSaveCrossRef(r, nullptr, symptoms_, words1_, words2_, 0, 1);
    EXPECT_EQ(std::string(r.Text), joined);
    return verdict;
  }
  // Fields A and B of S in the first language and the second.
  void SetFields(const char* a1, const char* b1 = "", const char* a2 = "", const char* b2 = "") {
    // Overwrites all four fields, so an argument left out empties its field. No words are entered
    // here: a case whose plain text should be in the index also needs IndexText.
    SymptomRecord s = Symptom(12);
    std::snprintf(s.RefA1, sizeof s.RefA1, "%s", a1);
    std::snprintf(s.RefB1, sizeof s.RefB1, "%s", b1);
    std::snprintf(s.RefA2, sizeof s.RefA2, "%s", a2);
    std::snprintf(s.RefB2, sizeof s.RefB2, "%s", b2);
    Rewrite(s);
  }
  // Enters a plain field text's words for S, as an earlier operation 5 or 6 did.
  void IndexText(const char* text1, const char* text2 = nullptr) {
    SymptomRecord s = Symptom(12);
    ASSERT_EQ(AddSptWords(record_, nullptr, s, text1, text2, symptoms_, words1_, words2_), 0);
  }

  // An empty record to pass to the word functions where a test calls them directly, outside an
  // applier.
  RlogRecord record_{};
};

// ---- operations 5 and 6

struct RefCase {
  const char* name;
  int style;
  int operation;
  const char* language;  // field 2
  std::string present;   // the field before
  std::string old;
  std::string next;
  std::string expected;  // the field after
};

TEST_F(SymptomTextTest, CrossRefFieldsTakeTextsAndLists) {
  // In the third case the old list stays and the new item joins it: "1head - pain" becomes "1HEAD
  // - Pain" and sorts after "2Fear - dark" because '1' is below '2'. In the fourth, "1Mind - FEAR
  // - dark" lies in symptom 12's own chapter, so it is rewritten to "2Fear - dark", matches the
  // item already present and is dropped. "zeal" leads its list because 'z' is above '3' and '2',
  // while "(= sorrow)" comes last because '(' is below the digits.
  const RefCase cases[] = {
      {"a list on two lines, once", 1, 5, "0", "", "", "2fear - dark\n2Fear - dark", "2Fear - dark"},
      {"style 2 likewise", 2, 5, "0", "", "", "2FEAR - DARK\r\n2Fear - dark", "2Fear - dark"},
      {"a reference already there", 1, 5, "0", "2Fear - dark", "2Fear - dark", "1head - pain\r\n2fear - dark",
       "2Fear - dark / 1HEAD - Pain"},
      {"style 2: digit 2 in S's chapter", 2, 5, "0", "2Fear - dark", "2Fear - dark",
       "1Head - Pain\n1Mind - FEAR - dark\n3night", "3night / 2Fear - dark / 1Head - Pain"},
      {"field B of the second language", 2, 6, "1", "", "", "1Kopf - Schmerz, b", "1Kopf - Schmerz, brennend"},
      {"style 1, second language", 1, 5, "1", "", "", "2furcht - dunkelheit", "2Furcht - dunkelheit"},
      {"a plain text stays as an item", 1, 5, "0", "(= sorrow)", "sorrow", "2Fear - dark", "2Fear - dark / (= sorrow)"},
      {"letters before references", 2, 6, "0", "", "", "2Anger\nzeal\n3x", "zeal / 3x / 2Anger"},
      {"a plain text into field B", 1, 6, "0", "", "", "grief, deep", "(= grief, deep)"},
      {"emptied", 1, 5, "0", "2Fear - dark / 1HEAD", "2Fear - dark / 1HEAD", "", ""},
  };
  for (const RefCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Set after Reset, because SetUp puts the style back to 1.
    CrossRefStyle = static_cast<uint8_t>(c.style);
    if (c.language[0] == '0') {
      // The unused fields are emptied, so the expected text can only come from the field under
      // test.
      c.operation == 5 ? SetFields(c.present.c_str()) : SetFields("", c.present.c_str());
    } else {
      c.operation == 5 ? SetFields("", "", c.present.c_str()) : SetFields("", "", "", c.present.c_str());
    }
    ASSERT_EQ(Apply(Record(c.operation, {"0", kSadness, c.language, c.old, c.next})), kRlogApplied);
    const SymptomRecord s = Symptom(12);
    const bool first = c.language[0] == '0';
    const char* field = c.operation == 5 ? (first ? s.RefA1 : s.RefA2) : (first ? s.RefB1 : s.RefB2);
    EXPECT_EQ(std::string(field), c.expected);
    EXPECT_EQ(std::string(s.Text1), "Sadness");
    // Lists enter no words; S's own stay.
    EXPECT_EQ(Under(words1_, "sadness"), kS);
    EXPECT_EQ(Under(words2_, "trauer"), kS);
    for (const char* word : {"fear", "2fear", "dark", "1head", "-", "/"}) EXPECT_EQ(Under(words1_, word), kNone);
  }
}

TEST_F(SymptomTextTest, PlainFieldTextsKeepTheirWords) {
  // Into field B as "(= ...)": the words, not the brackets.
  ASSERT_EQ(Apply(Record(6, {"0", kSadness, "0", "", "grief, deep"})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefB1), "(= grief, deep)");
  EXPECT_EQ(Under(words1_, "grief"), kS);
  EXPECT_EQ(Under(words1_, "deep"), kS);
  // The "(= " and ")" belong to the stored field only; if they were indexed, "=" would be found
  // here.
  EXPECT_EQ(Under(words1_, "="), kNone);
  // The language digit of the field selects the word table, so a first-language text must leave
  // the second table alone.
  EXPECT_EQ(Under(words2_, "grief"), kNone);

  // Replaced: the old text's words go, the new one's come.
  ASSERT_EQ(Apply(Record(6, {"0", kSadness, "0", "grief, deep", "sorrow"})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefB1), "(= sorrow)");
  // From here on each record starts from the field and words the previous one left, so the order
  // of these steps matters.
  EXPECT_EQ(Under(words1_, "grief"), kNone);
  EXPECT_EQ(Under(words1_, "sorrow"), kS);

  // The second language's field and table.
  ASSERT_EQ(Apply(Record(5, {"0", kSadness, "1", "", "Kummer"})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefA2), "(= Kummer)");
  EXPECT_EQ(Under(words2_, "kummer"), kS);
  EXPECT_EQ(Under(words1_, "kummer"), kNone);

  // Emptied: the old text's words leave the index.
  ASSERT_EQ(Apply(Record(6, {"0", kSadness, "0", "sorrow", ""})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefB1), "");
  EXPECT_EQ(Under(words1_, "sorrow"), kNone);
  EXPECT_EQ(Under(words1_, "sadness"), kS);
  ASSERT_EQ(Apply(Record(5, {"0", kSadness, "1", "Kummer", ""})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefA2), "");
  EXPECT_EQ(Under(words2_, "kummer"), kNone);
  EXPECT_EQ(Under(words2_, "trauer"), kS);

  // A list replaced by a plain text: the list's words were never entered,
  // and S's own word "sadness" in it stays.
  SetFields("1Mind - Sadness");
  // The old text begins with a digit, so no words are removed for it. Removing them would take
  // "sadness" out of the index although the symptom's own text still contains it.
  ASSERT_EQ(Apply(Record(5, {"0", kSadness, "0", "1Mind - Sadness", "woe"})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefA1), "(= woe)");
  EXPECT_EQ(Under(words1_, "sadness"), kS);
  EXPECT_EQ(Under(words1_, "woe"), kS);

  // A list over a plain text changes no word.
  ASSERT_EQ(Apply(Record(5, {"0", kSadness, "0", "woe", "2Anger"})), kRlogApplied);
  // The plain text survives as an item of the list, which is why its word must stay indexed too.
  EXPECT_EQ(std::string(Symptom(12).RefA1), "2Anger / (= woe)");
  EXPECT_EQ(Under(words1_, "woe"), kS);
}

// Each case passes the other limits and breaks just one, so the message can be tied to it. Joining
// two lists of 2048 characters with " / " gives 2048 + 3 + 2048 = 4099, over 4096, though each
// text alone is within 2048. "(= " and ")" add 4 characters, so 1021 become 1025, one over field
// B's 1024.
TEST_F(SymptomTextTest, CrossRefLimitsChangeNothing) {
  const std::string list = "2" + std::string(2047, 'x');  // a full field A
  std::string many;                                       // 256 items
  // Items "2a0" to "2a255" take 1426 characters with their line ends and 1935 once joined by " /
  // ", so only the count of 256 is out of range.
  for (int i = 0; i < 256; ++i) many += "2a" + std::to_string(i) + "\n";
  std::string wide;  // 10 items of 150: fits A, not B
  // Ten items of 1 + 148 + 1 = 150 characters and nine separators of 3 make 1527, which is over
  // field B's 1024 but under field A's 2048.
  for (int i = 0; i < 10; ++i) wide += "2" + std::string(148, 'a') + std::to_string(i) + "\n";
  const RefCase cases[] = {
      {"old text over 2048", 1, 5, "0", "(= sorrow)", std::string(2049, 'o'), "woe", ""},
      {"new text over 2048", 1, 5, "0", "(= sorrow)", "sorrow", std::string(2049, 'w'), ""},
      {"merge over 4096", 1, 5, "0", list, list, "2" + std::string(2047, 'y'), ""},
      {"merge over 4096, style 2", 2, 5, "0", list, list, "2" + std::string(2047, 'y'), ""},
      {"(= ...) over field B", 1, 6, "0", "(= sorrow)", "sorrow", std::string(1021, 'w'), ""},
      {"a list over field B", 1, 6, "0", "", "", wide, ""},
      {"a list over field B, style 2", 2, 6, "0", "", "", wide, ""},
      {"more than 255 items", 1, 5, "0", "", "", many, ""},
      {"more than 255 items, style 2", 2, 5, "0", "", "", many, ""},
      {"an item over 1023", 2, 5, "0", "", "", "2" + std::string(1023, 'z'), ""},
      {"an item over 1023, style 1", 1, 5, "0", "", "", "2" + std::string(1023, 'z'), ""},
  };
  // Matched to the cases by index: a case added or moved above needs its message at the same place
  // here.
  const long messages[] = {kMsgSymptomNotSaved, kMsgSymptomNotSaved, kMsgRefListTooLong, kMsgRefListTooLong,
                           kMsgRefListTooLong,  kMsgRefListTooLong,  kMsgRefListTooLong, kMsgRefListTooLong,
                           kMsgRefListTooLong,  kMsgRefListTooLong,  kMsgRefListTooLong};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const RefCase& c = cases[i];
    SCOPED_TRACE(c.name);
    CrossRefStyle = static_cast<uint8_t>(c.style);
    c.operation == 5 ? SetFields(c.present.c_str()) : SetFields("", c.present.c_str());
    // Gives the old text's word an entry, so a refusal that came only after the words had been
    // removed would show.
    IndexText("sorrow");
    ASSERT_EQ(Apply(Record(c.operation, {"0", kSadness, c.language, c.old, c.next})), kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, messages[i]);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    const SymptomRecord s = Symptom(12);
    EXPECT_EQ(std::string(c.operation == 5 ? s.RefA1 : s.RefB1), c.present);
    EXPECT_EQ(Under(words1_, "sorrow"), kS);
    EXPECT_EQ(Under(words1_, "woe"), kNone);
    SymptomRecord at = Symptom(12);
    // The tree is not rebuilt between these cases, so the word is taken out again before the next
    // one enters it.
    ASSERT_EQ(DeleteSptWords(record_, nullptr, at, "sorrow", nullptr, symptoms_, words1_, words2_), 0);
  }

  // Just within: a result of exactly the field's size.
  SetFields("");
  // 1020 characters plus the 4 of "(= " and ")" fill field B's 1024 exactly.
  const std::string fits(1020, 'w');
  ASSERT_EQ(Apply(Record(6, {"0", kSadness, "0", "", fits})), kRlogApplied);
  EXPECT_EQ(std::string(Symptom(12).RefB1), "(= " + fits + ")");
}

TEST_F(SymptomTextTest, CrossRefRejections) {
  EXPECT_EQ(Apply(Record(5, {"0", Path("Mind", "Joy"), "0", "", "woe"})), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgSymptomNotFound);

  // A failed word step undoes the record: the field stays as it was.
  SetFields("(= sorrow)");
  IndexText("sorrow");
  // The fault hits the first language's word file, the table this record has to change.
  ZulFaultFailSave(ZulWordKind(), (dir_ / "word1").string().c_str(), 2);
  EXPECT_EQ(Apply(Record(5, {"0", kSadness, "0", "sorrow", "woe, grief"})), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgSptWordsNotSaved);
  EXPECT_EQ(std::string(Symptom(12).RefA1), "(= sorrow)");
  // The old words are removed before the new ones are entered, so undoing the record has to bring
  // "sorrow" back as well.
  EXPECT_EQ(Under(words1_, "sorrow"), kS);
  EXPECT_EQ(Under(words1_, "woe"), kNone);
}

// ---- operation 7

struct TextCase {
  const char* name;
  std::vector<std::string> fields;  // after language and path
  // nullptr stands for a text of 100 'w', which the check in the loop builds itself.
  const char* text1;
  const char* text2;
  std::vector<std::pair<const char*, Numbers>> words1, words2;
};

TEST_F(SymptomTextTest, ChangeSptTextKeepsTheWordsInStep) {
  // In the fourth case the log's old text is "Sorrow" while the symptom holds "Sadness"; "sadness"
  // must go, which shows that the removed words come from the repertory. In the fifth, the second
  // triple replaces the first, so "grief" must not remain in the index.
  const TextCase cases[] = {
      {"both texts",
       {"0", "Sadness", "Grief", "1", "Trauer", "Kummer"},
       "Grief",
       "Kummer",
       {{"sadness", kNone}, {"grief", kS}},
       {{"trauer", kNone}, {"kummer", kS}}},
      {"one triple",
       {"1", "Trauer", "Kummer, tief"},
       "Sadness",
       "Kummer, tief",
       {{"sadness", kS}},
       {{"trauer", kNone}, {"kummer", kS}, {"tief", kS}}},
      {"an empty new text keeps that language",
       {"0", "Sadness", "", "1", "Trauer", "Kummer"},
       "Sadness",
       "Kummer",
       {{"sadness", kS}},
       {{"trauer", kNone}, {"kummer", kS}}},
      {"the log's old text differs: S's words go",
       {"0", "Sorrow", "Grief"},
       "Grief",
       "Trauer",
       {{"sadness", kNone}, {"sorrow", kNone}, {"grief", kS}},
       {{"trauer", kS}}},
      {"one language twice: the second wins",
       {"0", "Sadness", "Grief", "0", "Grief", "Woe"},
       "Woe",
       "Trauer",
       {{"sadness", kNone}, {"grief", kNone}, {"woe", kS}},
       {{"trauer", kS}}},
      {"the same text again", {"0", "Sadness", "Sadness"}, "Sadness", "Trauer", {{"sadness", kS}}, {{"trauer", kS}}},
      {"a text of 100",
       {"0", "Sadness", std::string(100, 'w')},
       nullptr,
       "Trauer",
       {{"sadness", kNone}},
       {{"trauer", kS}}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::vector<std::string> fields = {"0", kSadness};
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
    ASSERT_EQ(Apply(Record(7, fields)), kRlogApplied);
    const SymptomRecord s = Symptom(12);
    EXPECT_EQ(std::string(s.Text1), c.text1 ? c.text1 : std::string(100, 'w'));
    EXPECT_EQ(std::string(s.Text2), c.text2);
    for (const auto& [word, numbers] : c.words1) EXPECT_EQ(Under(words1_, word), numbers) << word;
    for (const auto& [word, numbers] : c.words2) EXPECT_EQ(Under(words2_, word), numbers) << word;
    // The symptom keeps its place under its new key's text.
    uint32_t number = 0;
    uint16_t position = 0;
    EXPECT_EQ(GetSptNumFromExactText(symptoms_, 1, Path("Mind", s.Text1).c_str(), &number, &position), 0);
    EXPECT_EQ(number, 12u);
  }
}

TEST_F(SymptomTextTest, ChangeSptTextRejectionsChangeNothing) {
  // In the second record the first triple is valid and only the second is too long; "Grief" must
  // still not be stored, so the lengths count for the record as a whole.
  const std::vector<std::string> rejected[] = {
      {"0", kSadness, "0", "Sadness", std::string(101, 'w')},
      {"0", kSadness, "0", "Sadness", "Grief", "1", "Trauer", std::string(101, 'k')},
  };
  for (const auto& fields : rejected) {
    EXPECT_EQ(Apply(Record(7, fields)), kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, kMsgSptTextTooLong);
  }
  EXPECT_EQ(Apply(Record(7, {"0", Path("Mind", "Joy"), "0", "Joy", "Grief"})), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgSymptomNotFound);

  // The new words cannot be entered: the record is undone whole.
  ZulFaultFailSave(ZulWordKind(), (dir_ / "word1").string().c_str(), 2);
  EXPECT_EQ(Apply(Record(7, {"0", kSadness, "0", "Sadness", "Grief"})), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgSptWordsNotSaved);

  // One check serves all the refused records above: the tree is not reset between them, so a
  // change left by one of them would still be here.
  const SymptomRecord s = Symptom(12);
  EXPECT_EQ(std::string(s.Text1), "Sadness");
  EXPECT_EQ(std::string(s.Text2), "Trauer");
  EXPECT_EQ(Under(words1_, "sadness"), kS);
  EXPECT_EQ(Under(words1_, "grief"), kNone);
  EXPECT_EQ(Under(words2_, "trauer"), kS);
}

}  // namespace
