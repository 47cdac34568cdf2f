/*
 * Prints log records through PrintRlogRecord into memory and compares the text byte for byte with
 * hand-written entries. The fixture builds a small message table and a symptom table in a
 * temporary folder; Record fills a record, Print runs the listing on it, and Crlf and Trailer
 * complete the expected text. The symptom table is reached through the engine's global
 * SymptomTable, so the fixture must set it before a print and clear it afterwards, while labels
 * and date format travel in settings_. IsLevelSeparator is tested on its own, without tables.
 */
#include "text_listing.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_state.h"
#include "symptom_records.h"
#include "table.h"

namespace {

// The symptoms the entries name, as the library's text form (number,
// position, order, parent, chapter, level, counts, view, unique id, marks,
// the six texts, the remedy list).
const char* const kSymptomLines[] = {
    "1\t0\t0\t0\t0\t0\t1\t1\t0\t3\t0\t101\t0\t0\tMind\tGemuet\t\t\t\t\t",
    "2\t0\t0\t0\t1\t0\t1\t2\t0\t3\t0\t102\t0\t0\tAnxiety\tAngst\t\t\t\t\t",
    "3\t0\t0\t0\t2\t0\t1\t3\t0\t0\t0\t103\t0\t0\tnight\tnachts\t\t\t\t\t",
    "4\t0\t0\t0\t2\t0\t1\t3\t0\t0\t0\t104\t0\t0\thours 2 - 4\tStunden 2 - 4\t\t\t\t\t",
    "6\t0\t0\t0\t2\t0\t1\t3\t0\t0\t0\t106\t0\t0\tevening\tabends\t\t\t\t\t",
    "7\t0\t0\t0\t0\t0\t2\t1\t0\t1\t0\t107\t0\t0\tHead\tKopf\t\t\t\t\t",
};

// Labels that name their own id, so an entry shows which message went where.
std::vector<std::pair<long, std::string>> TestMessages() {
  std::vector<std::pair<long, std::string>> m;
  // Operation 1 gets message 2629 and operation 18 gets 2646, so operation 4 is found under 2632
  // as "Name4". Codes 0 and 19 have no label here, and the cases for them expect the bare number.
  for (int op = 1; op <= 18; ++op) m.emplace_back(2628 + op, "Name" + std::to_string(op));
  for (long id = 2610; id <= 2617; ++id) m.emplace_back(id, "kind" + std::to_string(id));
  for (long id : {3114, 3115, 3116, 3118, 3119, 3120, 3209, 3210, 3211, 3212, 3213, 3215, 3224, 3225, 3226,
                  3227, 3253, 3254, 3255, 5511, 5512}) {
    m.emplace_back(id, std::string("L").append(std::to_string(id)));  // g++ 12 -O3: no false -Wrestrict
  }
  // Operation 6 shows this label when its third field is 0 and Name6 when that field is 1; the two
  // cases for 6 tell them apart.
  m.emplace_back(3102, "NameB-list");
  // Trailer holds this template already filled in with the values of Record, down to the double
  // blanks. A change to one needs the same change in the other.
  m.emplace_back(2729, "Record number: %ld  date: %s  time: %s  user: %d");
  m.emplace_back(3423, "Link: %s '%s' '%s'");
  return m;
}

// 105 dashes and a line break make 107 bytes once Crlf has run; RemedyAdditionsExport cuts exactly
// that many from the end of an entry.
std::string Dashes() { return std::string(105, '-') + "\n"; }

// The trailer of the records below (id 7, user 5).
std::string Trailer(long uid = 0) {
  return "Record number: 7  date: 18.12.2026  time: 01:02:03  user: 5   Id: " + std::to_string(uid) + "\n" +
         Dashes();
}

// Joins the fields with byte 1 between them and none after the last. An empty string in the list
// therefore still makes a field: {"0", "", "x"} becomes "0", two separators and "x". Leaving a
// field out shortens the text instead, and the listing treats the two differently.
std::string Fields(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += '\x01';
    text += fields[i];
  }
  return text;
}

// Expectations are written with "\n"; the listing ends its lines with CR LF.
std::string Crlf(const std::string& text) {
  // Puts a CR before each LF without looking at what precedes it, so a text that already holds CR
  // LF would come out with two CRs. Expected texts must be written with "\n" alone.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The blank after each \x02 also ends the hex escape; written as "\x02A", the letter would be read
// as a further hex digit. The path leads to symptom 3 of the table, hence the (3/0) in the
// expected lines.
constexpr const char* kPath = "Mind \x02 Anxiety \x02 night";
// Only the blank after a separator disappears with it. The one before stays at the end of the
// level's line, so "Mind " and "Anxiety " keep theirs and the last level has none.
constexpr const char* kLevels = "Mind \nAnxiety \nnight\n";

// Gives each test its own folder, tables and settings. A failed ASSERT in SetUp leaves it at once;
// googletest then skips the test body but still calls TearDown.
class TextListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/text-listing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;

    const std::string messages = dir_ + "/kovramsg";
    ZulHandle table = ZulCreateTable(ZulMessageKind(), messages.c_str(), 1, 1);
    ASSERT_NE(table, 0u);
    for (const auto& [id, text] : TestMessages()) {
      MessageRecord record{};
      record.Id = static_cast<uint32_t>(id);
      record.Language = 1;
      // The record starts zeroed and at most its size less one is copied, so the text keeps its
      // terminator even when it is cut.
      std::strncpy(record.Text, text.c_str(), sizeof record.Text - 1);
      ASSERT_EQ(ZulSaveRecord(table, &record, kZulAdd), 0) << id;
    }
    // The handle that filled the table is closed before MsgOpen opens the same path under a handle
    // of its own, the one the listing uses.
    DbCloseFile(table);
    settings_.messages = MsgOpen(messages.c_str(), 1, 1);
    ASSERT_NE(settings_.messages, 0u);
    settings_.language = 1;
    settings_.dateFormat = "dd.mm.yyyy";

    const std::string symptoms = dir_ + "/symptom";
    // The listing looks up symptom numbers through this global, not through settings_. Without it
    // the entries would show (0/0).
    SymptomTable = ZulCreateSymptom(symptoms.c_str(), 1, 1);
    ASSERT_NE(SymptomTable, 0u);
    for (const char* line : kSymptomLines) {
      SymptomRecord record;
      std::string error;
      ASSERT_TRUE(ZulSymptomFromLine(line, record, error)) << error;
      ASSERT_EQ(ZulSaveSymptom(SymptomTable, &record, kZulAdd), 0) << line;
    }
    // Reads the date in the same format as settings_.dateFormat, so that the listing turns day_
    // back into the 18.12.2026 of Trailer.
    ASSERT_NE(DateCharToLong(1, &day_, "dd.mm.yyyy", "18.12.2026"), 0);
  }
  void TearDown() override {
    // The tables are closed before their folder is removed, and the global is set to 0 so that no
    // closed handle stays behind for code that runs later.
    DbCloseFile(SymptomTable);
    SymptomTable = 0;
    DbCloseFile(settings_.messages);
    std::error_code ec;
    // With the error code passed in, a folder that cannot be removed neither throws nor fails the
    // test.
    std::filesystem::remove_all(dir_, ec);
  }

  // Id 7, user 5, the date and the time are fixed because Trailer spells them out; tests vary only
  // the operation, the text and the unique id. The zeroed record keeps the copied text terminated.
  RlogRecord Record(int operation, const std::string& text, int32_t uid = 0) const {
    RlogRecord r{};
    r.RlogId = 7;
    r.Operation = static_cast<uint16_t>(operation);
    r.Date = static_cast<uint32_t>(day_);
    // Seconds since midnight: 1 * 3600 + 2 * 60 + 3 = 3723, listed as 01:02:03.
    r.Time = 3723;
    r.SymptomId = uid;
    r.User = 5;
    std::strncpy(r.Text, text.c_str(), sizeof r.Text - 1);
    return r;
  }

  // The entry as written, and the export lines when asked for.
  std::string Print(RlogRecord& r, std::string* exported = nullptr, const RlogFieldOffsets* offsets = nullptr) {
    // The listing splits the record's text in place, which is why r is not const and why a second
    // print without offsets needs a new record. The export stream exists only when the caller
    // passes a string for it; otherwise the listing gets a null file.
    char* listing = nullptr;
    size_t listingSize = 0;
    char* exports = nullptr;
    size_t exportsSize = 0;
    FILE* l = open_memstream(&listing, &listingSize);
    FILE* e = exported ? open_memstream(&exports, &exportsSize) : nullptr;
    PrintRlogRecord(l, e, r, offsets, settings_);
    // Flushed by the call: what is listed is there before the file closes.
    std::string text(listing, listingSize);
    // The stream owns the use of its buffer until it is closed, so the buffer may be freed only
    // after fclose. Freeing it is the caller's task with open_memstream.
    fclose(l);
    free(listing);
    if (e) {
      // Closing first brings the buffer pointer and size up to date; the export is not expected to
      // be flushed by the call, unlike the listing.
      fclose(e);
      *exported = std::string(exports, exportsSize);
      free(exports);
    }
    return text;
  }

  std::string dir_;
  long day_ = 0;
  TextListingSettings settings_;
};

// One entry and its listing. The first field is the language digit and the second the symptom
// path; what the later ones hold depends on the operation.
struct EntryCase {
  const char* what;
  int operation;
  std::vector<std::string> fields;
  std::string expected;  // without the trailer
};

// Runs the codes 1 to 18 and two unknown ones. In case 1 the sixth field, 3, is printed before the
// fifth, 2. In case 8 "evening" replaces the last level "night", and the number shown is that of
// the symptom so formed, 6. Case 7 leaves out the second pair when its texts are equal or the last
// one is absent, and case 15 shows empty quotes for two link fields that are not there.
TEST_F(TextListingTest, EveryOperationKind) {
  const std::string L = kLevels;
  const std::vector<EntryCase> cases = {
      {"1 degree", 1, {"0", kPath, "Acon", "Kent", "2", "3"},
       "Name1: Acon  3 [Kent] L3114 Acon  2 [Kent] (3/0) Lg. 0\n\n" + L + "\n"},
      {"2 delete remedy", 2, {"0", kPath, "Acon", "Kent", "2"}, "Name2: Acon  2 [Kent] (3/0)  Lg. 0\n\n" + L + "\n"},
      {"3 add remedy", 3, {"0", kPath, "Acon", "Kent", "4"}, "Name3: Acon  4 [Kent] (3/0)  Lg. 0\n\n" + L + "\n"},
      {"4 remedy note", 4, {"0", kPath, "1", "Acon", "Kent", "2", "0", "old", "new"},
       "Name4: Acon  2 [Kent] (3/0) - kind2613   Lg. 0\n" + L + "\n  L3116: 0\nold\n\n  L3118: 0\nnew\n\n"},
      {"4 symptom note, no previous text", 4, {"0", kPath, "2", "0", "0", "0", "1", "", "note"},
       "Name4 - kind2611   Lg. 0\n" + L + "\n  L3118: 1\nnote\n\n"},
      {"5 cross-reference A", 5, {"0", kPath, "0", "old ref", "new ref"},
       "Name5 (3/0)   Lg. 0\n\n" + L + "\n  L3116: 0\nold ref\n\n  L3118: 0\nnew ref\n\n"},
      {"6 plain text", 6, {"0", kPath, "1", "", "see fear"}, "Name6 (3/0)   Lg. 0\n\n" + L + "\n  L3118: 1\nsee fear\n\n"},
      {"6 level-digit list", 6, {"0", kPath, "0", "", "2 Mind - Anxiety"},
       "NameB-list (3/0)   Lg. 0\n\n" + L + "\n  L3118: 0\n2 Mind - Anxiety\n\n"},
      {"7 both pairs", 7, {"0", kPath, "0", "night", "evening", "1", "nachts", "abends"},
       "Name7 (3/0)  Lg. 0\n\n\n" + L + "\n  L3118:\nMind \nAnxiety \nevening\n\nL3119 : nachts\nL3120 : abends\n\n"},
      {"7 equal other pair", 7, {"0", kPath, "0", "night", "evening", "1", "nachts", "nachts"},
       "Name7 (3/0)  Lg. 0\n\n\n" + L + "\n  L3118:\nMind \nAnxiety \nevening\n\n"},
      {"7 no field 7", 7, {"0", kPath, "0", "night", "evening", "1", "nachts"},
       "Name7 (3/0)  Lg. 0\n\n\n" + L + "\n  L3118:\nMind \nAnxiety \nevening\n\n"},
      {"8 sibling: parent's levels, new symptom's number", 8, {"0", kPath, "0", "evening", "1", "abends"},
       "Name8 L3115 'night' (6/0)   Lg. 0\n\nMind \nAnxiety \n\nevening\nabends\n\n"},
      {"9 child without second text", 9, {"0", "Mind \x02 Anxiety", "0", "night", "1", ""},
       "Name9 (3/0)   Lg. 0\n\nMind \nAnxiety\n\nnight\n\n"},
      {"10 delete", 10, {"0", kPath}, "Name10 - L3253  Lg. 0\n\n" + L + "\n"},
      {"11 range", 11, {"0", kPath, "Mind \x02 Anxiety \x02 night", "Mind \x02 Anxiety \x02 evening", "2"},
       "Name11 (3/0) - L3225 - L3253  Lg. 0\n\nL3254\n" + L +
           "\nL3255\nMind - Anxiety - night\n...\nMind - Anxiety - evening\n\n"},
      {"12 split", 12, {"0", kPath, "night new", "child", "1"},
       "Name12 (3/0) - L3209 - L3253   Lg. 0\n\n" + L + "\nnight new\nchild\n\n"},
      {"13 merge", 13, {"0", kPath, "night merged", "2"}, "Name13 (3/0) - L3213 - L3253   Lg. 0\n\n" + L + "\nnight merged\n\n"},
      {"14 add link", 14, {"0", kPath, "Acon", "Kent", "2", "3", "photo", "a.jpg"},
       "Name14: Acon  2 [Kent] (3/0)  Lg. 0\n" + L + "\nLink: 3 'photo' 'a.jpg'\n\n"},
      {"15 delete link", 15, {"0", kPath, "0", "0", "0", "2"}, "Name15: 0  0 [0] (3/0)  Lg. 0\n" + L + "\nLink: 2 '' ''\n\n"},
      {"16 add relation", 16, {"0", kPath, "Head \x02 Pain"}, "Name16  Lg. 0\n\n" + L + "\nHead \nPain\n\n"},
      {"17 delete relation", 17, {"0", kPath, "Head"}, "Name17  Lg. 0\n\n" + L + "\nHead\n\n"},
      {"18 marks", 18, {"0", kPath, "00", "12"}, "Name18 (3/0)   Lg. 0\n\n" + L + "\nL5511: 00\nL5512: 12\n\n"},
      {"unknown code shows its number", 19, {"0", kPath, "x"}, "19 (3/0)  Lg. 0\n\n" + L + "\n"},
      {"code 0", 0, {"0", kPath}, "0 (3/0)  Lg. 0\n\n" + L + "\n"},
  };
  // EXPECT instead of ASSERT lets the remaining cases run after a mismatch, and c.what names the
  // one that failed.
  for (const EntryCase& c : cases) {
    RlogRecord r = Record(c.operation, Fields(c.fields));
    EXPECT_EQ(Print(r), Crlf(c.expected + Trailer())) << c.what;
  }
}

// Operation 10 prints no symptom number, so paths that are not in the table can be used and only
// the level lines vary. "1 - 2" stays one line because digits stand on both sides of the dash,
// while "a - 1" splits, having a digit on one side only.
TEST_F(TextListingTest, LevelsSplitAtSeparatorsButNotBetweenDigits) {
  struct Case {
    const char* path;
    const char* levels;
  } cases[] = {
      {"Mind - Anxiety", "Mind \nAnxiety\n"},
      {"Mind \x02 Anxiety \x02 hours 2 - 4", "Mind \nAnxiety \nhours 2 - 4\n"},
      {"1 - 2", "1 - 2\n"},
      {"a - 1", "a \n1\n"},
      {"Mind-Anxiety \x02-x", "Mind-Anxiety \x02-x\n"},
      {"x - ", "x \n\n"},
      {"a - - b", "a \n\nb\n"},  // a separator right at a level's start
      {"Mind \x02 - Anxiety", "Mind \n\nAnxiety\n"},
      {"- a - b", "- a \nb\n"},  // none at the text's start
      {"", ""},
  };
  for (const Case& c : cases) {
    RlogRecord r = Record(10, Fields({"0", c.path}));
    EXPECT_EQ(Print(r), Crlf(std::string("Name10 - L3253  Lg. 0\n\n") + c.levels + "\n" + Trailer())) << c.path;
  }
}

// Digits count only inside the current level. In "1 - 2 - 3" the dash at 6 has the digits 2 and 3
// around it: with the level starting at 0 it is no separator, but with the start at 5 the 2 lies
// before the level and the dash separates.
TEST(IsLevelSeparator, Positions) {
  struct Case {
    const char* text;
    int at;        // position in the text
    int levelAt;   // start of the current level
    int expected;
  } cases[] = {
      {"a - b", 2, 0, 1},        {"a \x02 b", 2, 0, 1},   {"a -b", 2, 0, 0},    {"a- b", 1, 0, 0},
      {"a + b", 2, 0, 0},        {"12 - 34", 3, 0, 0},    {"1x - 3", 3, 0, 1},  {"x2 - y", 3, 0, 1},
      {"2 \x02 4", 2, 0, 0},     {" - 4", 1, 0, 1},       {"1 - ", 2, 0, 1},    {"1 -", 2, 0, 0},
      {"-", 0, 0, 0},            {"1 - 2 - 3", 6, 5, 1},  {"1 - 2 - 3", 6, 0, 0},
      // At the very start of a level the blank before is the previous
      // separator's, and the digits around do not count there.
      {"a - - b", 4, 4, 1},      {"a \x02 \x02 b", 4, 4, 1}, {"1 - 2 - 3", 6, 6, 1}, {"a - -b", 4, 4, 0},
      {"a - + b", 4, 4, 0},      {"- b", 0, 0, 0},        {"a - -", 4, 4, 0},
      // A position before the level's start is none of its separators.
      {"a - b - c", 2, 4, 0},
  };
  for (const Case& c : cases) {
    const char* text = c.text;
    // The third pointer is the last character itself, not the end after it. In "1 -" the dash is
    // that character, so no blank can follow and the answer is 0.
    EXPECT_EQ(IsLevelSeparator(text + c.at, text + c.levelAt, text + std::strlen(text) - 1, text), c.expected)
        << c.text << " at " << c.at;
  }
}

// A CR LF inside a value must not gain a second CR, and a CR without LF stays as it is. A line
// break at the end of a note adds to the two that close it, so "second\r\n" is followed by three
// line breaks.
TEST_F(TextListingTest, LineBreaksInsideValuesEndInCrLf) {
  const std::string L = kLevels;
  // Written with "\n" alone, as every expectation here: each line break of
  // the entry, the values' own included, must come out as CR LF.
  const std::vector<EntryCase> cases = {
      {"note of two lines", 4, {"0", kPath, "2", "0", "0", "0", "1", "", "first\nsecond"},
       "Name4 - kind2611   Lg. 0\n" + L + "\n  L3118: 1\nfirst\nsecond\n\n"},
      {"a CR LF stays one", 4, {"0", kPath, "2", "0", "0", "0", "1", "", "first\r\nsecond\r\n"},
       "Name4 - kind2611   Lg. 0\n" + L + "\n  L3118: 1\nfirst\nsecond\n\n\n"},
      {"empty lines and a lone CR", 4, {"0", kPath, "2", "0", "0", "0", "1", "", "\n\na\rb\n"},
       "Name4 - kind2611   Lg. 0\n" + L + "\n  L3118: 1\n\n\na\rb\n\n\n"},
      {"previous and new note of a remedy", 4,
       {"0", kPath, "1", "Acon", "Kent", "2", "0", "old\nnote", "new\nnote"},
       "Name4: Acon  2 [Kent] (3/0) - kind2613   Lg. 0\n" + L + "\n  L3116: 0\nold\nnote\n\n  L3118: 0\nnew\nnote\n\n"},
      {"cross-references", 5, {"0", kPath, "0", "old\nref", "new\r\nref\nthree"},
       "Name5 (3/0)   Lg. 0\n\n" + L + "\n  L3116: 0\nold\nref\n\n  L3118: 0\nnew\nref\nthree\n\n"},
  };
  for (const EntryCase& c : cases) {
    RlogRecord r = Record(c.operation, Fields(c.fields));
    EXPECT_EQ(Print(r), Crlf(c.expected + Trailer())) << c.what;
  }
}

// A path that leads to no symptom shows 0 as its number, and so does a missing table. The language
// digit does not change the lookup: under digit 1 the first-language path still finds symptom 2,
// and the second-language path finds none.
TEST_F(TextListingTest, SymptomNotInTheTableShowsNoNumber) {
  struct Case {
    const char* what;
    std::string text;
    bool withTable;
    const char* firstLine;
  } cases[] = {
      {"missing level", Fields({"0", "Mind \x02 Nothing", "Acon", "Kent", "2"}), true,
       "Name2: Acon  2 [Kent] (0/0)  Lg. 0\n"},
      {"second-language path is looked up as first-language", Fields({"1", "Gemuet \x02 Angst", "Acon", "Kent", "2"}),
       true, "Name2: Acon  2 [Kent] (0/0)  Lg. 1\n"},
      {"first-language texts under digit 1 are found", Fields({"1", "Mind \x02 Anxiety", "Acon", "Kent", "2"}), true,
       "Name2: Acon  2 [Kent] (2/0)  Lg. 1\n"},
      {"no symptom table", Fields({"0", kPath, "Acon", "Kent", "2"}), false, "Name2: Acon  2 [Kent] (0/0)  Lg. 0\n"},
  };
  for (const Case& c : cases) {
    const ZulHandle table = SymptomTable;
    if (!c.withTable) SymptomTable = 0;
    RlogRecord r = Record(2, c.text);
    const std::string entry = Print(r);
    // Put back before the check and in each pass, so that the next case has its table and TearDown
    // closes the real handle.
    SymptomTable = table;
    // Should the entry hold no line break, find returns npos, adding 1 wraps to 0, and the
    // comparison fails on an empty text.
    EXPECT_EQ(entry.substr(0, entry.find('\n') + 1), Crlf(c.firstLine)) << c.what;
  }
}

TEST_F(TextListingTest, AbsentFieldsReadAsTheLanguageDigit) {
  // With only field 0 in the text, the remedy, author, degree and path all read as "1"; the path
  // then prints as the single level "1". An empty text gives blanks in the same places.
  RlogRecord digitOnly = Record(2, "1");
  EXPECT_EQ(Print(digitOnly), Crlf("Name2: 1  1 [1] (0/0)  Lg. 1\n\n1\n\n" + Trailer()));
  RlogRecord empty = Record(1, "");
  EXPECT_EQ(Print(empty), Crlf("Name1:    [] L3114    [] (0/0) Lg. \n\n\n" + Trailer()));
  // Present but empty fields stay empty.
  RlogRecord emptyFields = Record(12, Fields({"0", kPath, "", "", ""}));
  EXPECT_EQ(Print(emptyFields), Crlf("Name12 (3/0) -  - L3253   Lg. 0\n\n" + std::string(kLevels) + "\n\n\n\n" +
                                     Trailer()));
}

TEST_F(TextListingTest, TextAtFullLengthIsWrittenWhole) {
  // The last field is empty, so the note appended below becomes its content. The note's length
  // fills the text to exactly kMaxLength, and the ASSERT proves that Record has not cut it.
  const std::string head = Fields({"0", kPath, "2", "0", "0", "0", "0", "", ""});
  const std::string note(RlogText::kMaxLength - head.size(), 'n');
  RlogRecord r = Record(4, head + note);
  ASSERT_EQ(std::strlen(r.Text), RlogText::kMaxLength);
  EXPECT_EQ(Print(r), Crlf("Name4 - kind2611   Lg. 0\n" + std::string(kLevels) + "\n  L3118: 0\n") + note +
                          Crlf("\n\n" + Trailer()));
}

TEST_F(TextListingTest, TextStaysSplitAndGivenOffsetsAreUsed) {
  const std::string text = Fields({"0", kPath, "Acon", "Kent", "2"});
  RlogRecord r = Record(3, text);
  const std::string first = Print(r);
  // The text begins with "0" and a separator, so index 1 is where the first split shows.
  EXPECT_EQ(r.Text[1], '\0');  // the first separator
  RlogFieldOffsets offsets{};
  RlogRecord again = Record(3, text);
  // Offsets must be taken while the separators are still in the text. With them the same record
  // can be printed again after the split, as the last check does.
  GetRlogFieldOffsets(again.Text, offsets);
  EXPECT_EQ(Print(again, nullptr, &offsets), first);
  // Offsets beyond the text read as field 0.
  offsets[4] = 20000;
  // Field 4 is the degree. Its offset now lies beyond the text, so the language digit 0 is printed
  // where the 2 stood.
  EXPECT_NE(Print(again, nullptr, &offsets).find("Name3: Acon  0 [Kent]"), std::string::npos);
}

// Export lines begin with the record's unique id and the symptom number. Id 104 belongs to symptom
// 4 and overrides the path to symptom 3; id 999 is in no symptom, so it is written as given beside
// the number and path found by the path.
TEST_F(TextListingTest, RemedyAdditionsExport) {
  struct Case {
    const char* what;
    int operation;
    int32_t uid;
    std::string exported;
  } cases[] = {
      {"found by its path", 3, 0, "0|3|0|Mind - Anxiety - night|Acon|Kent|2\n"},
      {"the unique id wins", 3, 104, "104|4|0|Mind - Anxiety - hours 2 - 4|Acon|Kent|2\n"},
      {"an unknown id keeps the path's", 3, 999, "999|3|0|Mind - Anxiety - night|Acon|Kent|2\n"},
      {"only operation 3", 2, 0, ""},
  };
  for (const Case& c : cases) {
    RlogRecord r = Record(c.operation, Fields({"0", kPath, "Acon", "Kent", "2"}), c.uid);
    std::string exported;
    const std::string entry = Print(r, &exported);
    EXPECT_EQ(exported, Crlf(c.exported)) << c.what;
    // The export must not cut the entry short: its last 107 bytes are still the line of dashes
    // with CR LF.
    EXPECT_EQ(entry.substr(entry.size() - 107), Crlf(Dashes())) << c.what;
  }
  // When neither id nor path finds a symptom, the line is still written, with number 0 and an
  // empty path.
  RlogRecord missing = Record(3, Fields({"0", "Mind \x02 Nothing", "Acon", "Kent", "2"}));
  std::string exported;
  Print(missing, &exported);
  EXPECT_EQ(exported, Crlf("0|0|0||Acon|Kent|2\n"));
}

TEST_F(TextListingTest, LabelsWithoutMessageTable) {
  // A template that asks for more values than it gets prints blanks.
  const ZulHandle messages = settings_.messages;
  // Handle 0 leaves the labels empty, so the entry starts at the colon and the trailer shrinks to
  // its Id part.
  settings_.messages = 0;
  RlogRecord r = Record(2, Fields({"0", kPath, "Acon", "Kent", "2"}));
  const std::string entry = Print(r);
  EXPECT_EQ(entry.substr(0, entry.find('\n') + 1), Crlf(": Acon  2 [Kent] (3/0)  Lg. 0\n"));
  EXPECT_NE(entry.find(Crlf("\n   Id: 0\n")), std::string::npos);
  // TearDown closes this handle, so the real one has to be back by then; the checks above are
  // EXPECTs and cannot leave the test early.
  settings_.messages = messages;
}

}  // namespace
