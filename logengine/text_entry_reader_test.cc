/*
 * Tests the entry reader by turning records into a listing with PrintRlogRecord, reading the
 * listing back and comparing values, so writer and reader are checked against each other. The
 * fixture loads a message table with one added language into a temporary directory, and its
 * helpers build records, list them and read them with shared settings and output files. A table of
 * round trips runs in both languages and with both line ends, and a second table covers rejected
 * entries and limits. Two further tests pin the error entry's form and the copied bytes. The last
 * test needs no fixture: it checks the message source itself for the text shapes that parsing
 * depends on.
 */
#include "text_entry_reader.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine_state.h"
#include "repertory_fixture_test_util.h"
#include "text_listing.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// Found from the path of this source as compiled, two directories up, so the source tree must
// still be there when the test runs.
const fs::path kMessageSource = fs::path(__FILE__).parent_path().parent_path() / "common" / "messages.txt";

// The fields of a text, an absent field as an empty one.
std::vector<std::string> FieldsOf(const std::string& text) {
  // Starts with one field, so an empty text gives ten empty fields rather than none.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < text.size(); ++i) {
    // Once ten fields exist a further \x01 is kept as part of the tenth, so surplus separators
    // show up in a comparison instead of being dropped.
    if (text[i] == '\x01' && fields.size() < 10) {
      fields.emplace_back();
    } else {
      fields.back() += text[i];
    }
  }
  // Pads short texts: "0\x01Mind" becomes "0", "Mind" and eight empty fields. A text that ends
  // early therefore compares equal to one whose last fields are present but empty.
  fields.resize(10);
  return fields;
}

// Puts \x01 between fields and none after the last, the inverse of FieldsOf for up to ten fields.
std::string Joined(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += '\x01';
    text += fields[i];
  }
  return text;
}

// Drops a CR only where an LF follows, so a lone CR in a text survives.
std::string WithLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// Returns the whole file whatever was read before. The flush and rewind are needed because a
// stream may not go from writing to reading without them; afterwards the position is at the end,
// so later writes append.
std::string ReadAll(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// A file holding text, read from its start.
std::FILE* FileOf(const std::string& text) {
  // tmpfile opens for binary update, so the bytes and offsets are exactly those of text. The
  // caller closes the file, which also deletes it.
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  return file;
}

// The blank after \x02 matters to the compiler too: a hex escape takes in all hex digits that
// follow it, so "\x02evening" would swallow the first e.
const std::string kPath = fixture::Path("Mind", "Anxiety \x02 night");
// The longest path level and symptom text that are accepted; the failure cases use 101 characters
// and expect a rejection.
const std::string kLong100(100, 'x');

// The program's own message texts, loaded into a table, so the entries are
// listed and read with the words a user sees.
class TextEntryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/entry-reader-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A second language names the operations and the trailer in words of
    // its own and takes every other label from the first. Its names begin
    // one another, the shorter ones named last: the longest must win.
    std::ifstream in(kMessageSource);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The numbers run backwards: operation 1 is "Vorgang 18" and operation 18 is "Vorgang 1",
    // which begins the names of operations 1 to 9. A reader that took the first match would read
    // "Vorgang 10", operation 9, as operation 18. The source must end with a line break, or the
    // first added line would join its last one.
    for (int op = 1; op <= 18; ++op) source += std::to_string(2628 + op) + "\t2\tVorgang " + std::to_string(19 - op) + "\n";
    // Keeps the shape that the first language's trailer is tested for: at least 15 characters
    // without a conversion, then each value after a colon and a blank.
    source += "2729\t2\tProtokollsatz Nummer: %ld  Datum: %s  Zeit: %s  Benutzer: %d\n";
    const fs::path texts = dir_ / "messages.txt";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the command below reads it.
    std::ofstream(texts) << source;
    const std::string base = (dir_ / "message").string();
    const std::string command = std::string(ZULTOOL_PATH) + " load message " + base + " <" + texts.string();
    // system answers a wait status, not an exit code, so both a normal exit and a zero code are
    // checked.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    settings_.messages = MsgOpen(base.c_str(), 0, 1);
    ASSERT_NE(settings_.messages, 0u);
    settings_.language = 1;
    settings_.dateFormat = "dd.mm.yyyy";
    SymptomTable = 0;
    // The listed date of the records. FailuresAndEdgeCases replaces the same "18.12.2026" in the
    // listed text, so the two must change together.
    ASSERT_NE(DateCharToLong(1, &day_, "dd.mm.yyyy", "18.12.2026"), 0);
    errors_ = std::tmpfile();
    texts_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(errors_);
    std::fclose(texts_);
    // The message table is closed before its directory is removed. The error_code form of
    // remove_all reports a failure without throwing out of the teardown.
    DbCloseFile(settings_.messages);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Takes the text in language 1 whatever settings_.language says, so tests that compare error
  // entries leave the settings at language 1. The result is a string of its own and does not
  // depend on the local buffer.
  std::string Message(long id) {
    char buffer[106];
    return KovraMessage(settings_.messages, id, 1, buffer);
  }

  // Builds a record with the fixed date and time of these tests. The parameters stand in another
  // order than those of fixture::Record, which takes uid and user before id.
  RlogRecord Record(int operation, const std::vector<std::string>& fields, int32_t id = 7, uint8_t user = 5,
                    int32_t uid = 0) {
    RlogRecord r = fixture::Record(operation, fields, uid, user, id);
    r.Date = static_cast<uint32_t>(day_);
    // A fixed listed time, so that a reader which took over the time from the listing would fail
    // the comparison with the clock in ExpectRoundTrip.
    r.Time = 3723;
    return r;
  }
  // Lists one record into memory, in the language of settings_ at the time of the call. A test
  // that switches the language must do so before listing.
  std::string Listed(RlogRecord record) {
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* listing = open_memstream(&bytes, &size);
    PrintRlogRecord(listing, nullptr, record, nullptr, settings_);
    // open_memstream sets bytes and size reliably only after a flush or close, so the string is
    // built after this. The buffer then belongs to the caller and is freed below.
    std::fclose(listing);
    std::string text(bytes, size);
    free(bytes);
    return text;
  }
  std::string Listed(int operation, const std::vector<std::string>& fields) { return Listed(Record(operation, fields)); }

  // Defined after RoundTrips, whose table it walks. Two tests share it and differ only in
  // settings_.language.
  void ExpectRoundTrip();

  // Reads with the fixture's own output files, which collect over the whole test.
  // FailuresAndEdgeCases calls the reader directly instead, as each of its cases needs fresh
  // files.
  int Read(std::FILE* input, RlogRecord& record, TextEntryPlace* place = nullptr) {
    return ReadRlogEntryFromText(input, errors_, texts_, record, settings_, place);
  }

  fs::path dir_;
  TextListingSettings settings_;
  long day_ = 0;
  std::FILE* errors_ = nullptr;
  std::FILE* texts_ = nullptr;
};

// One record to list and the fields it should come back with. The two differ where a listing
// cannot tell values apart, such as an unknown mode that is printed like a known one.
struct RoundTrip {
  const char* what;
  int operation;
  std::vector<std::string> fields;
  std::vector<std::string> expected;  // empty: the fields themselves
};

// The cases in listing order. The position gives the record id, user and unique id, so inserting a
// case renumbers those after it without harm. Lengths sit exactly on the limits (remedy 15, author
// 20, description 255, file name 512), while values outside the known modes show the fallback:
// mode 0 or 9 of operation 11 comes back as 4, mode 0 of operations 12 and 13 as 3.
const std::vector<RoundTrip>& RoundTrips() {
  static const std::vector<RoundTrip> cases = {
      {"1 degree", 1, {"0", kPath, "Acon", "Kent", "2", "3"}, {}},
      {"2 delete remedy, second language", 2, {"1", kPath, "Acon", "Kent", "2"}, {}},
      {"3 remedy of 15 and author of 20", 3, {"0", kPath, "Abcdefghijklmno", "A234567890123456789B", "4"}, {}},
      {"3 level of 100", 3, {"0", fixture::Path("Mind", kLong100), "Acon", "Kent", "1"}, {}},
      {"3 hyphen between digits stays in its level", 3, {"0", fixture::Path("Mind", "hours 2 - 4"), "Acon", "Kent", "1"},
       {}},
      {"3 a listed separator comes back as the joiner", 3, {"0", fixture::Path("Mind", "fear - night"), "Acon", "K", "1"},
       {"0", fixture::Path("Mind", "fear \x02 night"), "Acon", "K", "1"}},
      {"4 remedy note", 4, {"0", kPath, "1", "Acon", "Kent", "2", "0", "old", "new"}, {}},
      {"4 remedy note of kind 2", 4, {"0", kPath, "2", "Acon", "Kent", "2", "1", "", "new"}, {}},
      {"4 symptom note of kind 4, no old text", 4, {"0", kPath, "4", "0", "0", "0", "1", "", "note"}, {}},
      {"4 symptom note of kind 5", 4, {"0", kPath, "5", "0", "0", "0", "0", "was", "is"}, {}},
      {"4 notes of several lines, merge separator", 4,
       {"0", kPath, "3", "0", "0", "0", "0", "first\nsecond", "merged\n-----------------\nother\n"}, {}},
      {"4 note holding ten dashes and an empty line", 4,
       {"0", kPath, "1", "0", "0", "0", "0", "", "a\n----------\n\nb"}, {}},
      {"4 empty new text", 4, {"0", kPath, "2", "0", "0", "0", "0", "gone", ""}, {}},
      {"4 type 0 reads as 1", 4, {"0", kPath, "0", "0", "0", "0", "0", "", "t"},
       {"0", kPath, "1", "0", "0", "0", "0", "", "t"}},
      {"4 type 7 with a remedy reads as 1", 4, {"0", kPath, "7", "Acon", "Kent", "3", "0", "", "t"},
       {"0", kPath, "1", "Acon", "Kent", "3", "0", "", "t"}},
      {"5 plain texts", 5, {"0", kPath, "0", "old ref", "new ref"}, {}},
      {"5 empty old text", 5, {"1", kPath, "1", "", "see fear"}, {}},
      {"5 digit-first references", 5, {"0", kPath, "0", "2 Mind - Anxiety", "3 Head\n4 Pain - left"}, {}},
      {"6 plain new text, empty old", 6, {"0", kPath, "0", "", "see fear\nand anger"}, {}},
      {"6 digit-first new text", 6, {"0", kPath, "0", "plain before", "2 Mind - Anxiety"}, {}},
      {"7 both pairs", 7, {"0", kPath, "0", "night", "evening", "1", "nachts", "abends"}, {}},
      {"7 empty pair-1 new text", 7, {"0", kPath, "0", "night", "", "1", "nachts", "abends"}, {}},
      {"7 no other pair", 7, {"1", kPath, "1", "night", "late night", "0"}, {}},
      {"8 sibling", 8, {"0", kPath, "0", "evening", "1", "abends"}, {}},
      {"8 apostrophes in the reference", 8, {"0", fixture::Path("Mind", "it's 'x' (left)"), "0", "new", "1", ""}, {}},
      {"8 on a chapter", 8, {"0", "Mind", "0", "Head", "1", "Kopf"}, {}},
      {"8 on a chapter, one text", 8, {"0", "Mind", "0", "Head", "1", ""}, {}},
      {"9 child", 9, {"0", kPath, "0", kLong100, "1", "Kind"}, {}},
      {"10 delete", 10, {"0", kPath}, {}},
      {"11 range", 11, {"0", kPath, kPath, fixture::Path("Mind", "Anxiety \x02 evening"), "2"}, {}},
      {"11 any other mode", 11, {"0", kPath, kPath, kPath, "0"}, {"0", kPath, kPath, kPath, "4"}},
      {"11 any other mode above", 11, {"0", kPath, kPath, kPath, "9"}, {"0", kPath, kPath, kPath, "4"}},
      {"12 split", 12, {"0", kPath, "night new", "child", "2"}, {}},
      {"12 any other mode", 12, {"0", kPath, "night new", "child", "0"}, {"0", kPath, "night new", "child", "3"}},
      {"13 merge", 13, {"0", kPath, "night merged", "1"}, {}},
      {"13 strict rule", 13, {"0", kPath, "night merged", "4"}, {}},
      {"13 any other rule", 13, {"0", kPath, "night merged", "0"}, {"0", kPath, "night merged", "3"}},
      {"14 link", 14, {"0", kPath, "Acon", "Kent", "2", "3", "photo", "a.jpg"}, {}},
      {"14 apostrophes", 14, {"0", kPath, "0", "0", "0", "1", "the patient's 'face'", "o'neil's.jpg"}, {}},
      {"14 description of 255, file name of 512", 14,
       {"0", kPath, "0", "0", "0", "2", std::string(255, 'd'), std::string(512, 'f')}, {}},
      {"15 delete link", 15, {"0", kPath, "0", "0", "0", "2"}, {}},
      {"16 add relation", 16, {"0", kPath, fixture::Path("Head", "Pain")}, {}},
      {"17 delete relation", 17, {"1", kPath, "Head"}, {}},
      {"18 marks", 18, {"0", kPath, "00", "12"}, {}},
  };
  return cases;
}

// Every kind listed one after the other reads back entry by entry, from the
// listing as written (CR LF) and from a copy with LF line ends.
void TextEntryReaderTest::ExpectRoundTrip() {
  std::string listing;
  std::set<int> kinds;
  for (size_t i = 0; i < RoundTrips().size(); ++i) {
    const RoundTrip& c = RoundTrips()[i];
    // Each entry gets its own numbers: the third case, i = 2, is listed with record id 102, user 2
    // and unique id 5002. A reader that skips an entry or stops inside one is then noticed at the
    // next comparison.
    listing += Listed(Record(c.operation, c.fields, static_cast<int32_t>(100 + i), static_cast<uint8_t>(i),
                             static_cast<int32_t>(5000 + i)));
    kinds.insert(c.operation);
  }
  // Fails when an operation has no case left in the table.
  EXPECT_EQ(kinds.size(), 18u);

  for (const bool lf : {false, true}) {
    SCOPED_TRACE(lf ? "LF" : "CR LF");
    // All entries lie in one input, so each read also depends on the previous one having stopped
    // exactly at its entry's end.
    std::FILE* input = FileOf(lf ? WithLf(listing) : listing);
    for (size_t i = 0; i < RoundTrips().size(); ++i) {
      const RoundTrip& c = RoundTrips()[i];
      SCOPED_TRACE(c.what);
      RlogRecord record{};
      long before = 0, after = 0;
      TimeNow(&before);
      // A failed read ends the whole check, as the entries after it would be compared with the
      // wrong cases.
      ASSERT_EQ(Read(input, record), 1);
      TimeNow(&after);
      EXPECT_EQ(KovraError, 0);
      EXPECT_EQ(record.Operation, c.operation);
      // Both sides are padded to ten fields, so "7 no other pair" with its six fields matches
      // whether or not the reader writes the empty ones.
      EXPECT_EQ(FieldsOf(record.Text), FieldsOf(Joined(c.expected.empty() ? c.fields : c.expected)));
      EXPECT_EQ(record.RlogId, static_cast<int32_t>(100 + i));
      EXPECT_EQ(record.Date, static_cast<uint32_t>(day_));
      EXPECT_EQ(record.User, static_cast<uint8_t>(i));
      EXPECT_EQ(record.SymptomId, static_cast<int32_t>(5000 + i));
      // The time of reading, not the listed one (unless midnight passed).
      if (before <= after) {
        // The clock is taken before and after the read, so the record's time must lie between the
        // two values, limits included.
        EXPECT_GE(static_cast<long>(record.Time), before);
        EXPECT_LE(static_cast<long>(record.Time), after);
      }
    }
    // After the last entry the answer is still 1, and only KovraError 101 and operation 0 tell the
    // end of the input from a parsed entry.
    RlogRecord record{};
    EXPECT_EQ(Read(input, record), 1);
    EXPECT_EQ(KovraError, 101);
    EXPECT_EQ(record.Operation, 0);
    std::fclose(input);
  }
  // Covers both passes, since the files are not emptied between them: no entry was rejected with
  // either line end.
  EXPECT_EQ(ReadAll(errors_), "");
  EXPECT_EQ(ReadAll(texts_), "");
}

TEST_F(TextEntryReaderTest, ListedRecordsReadBack) { ExpectRoundTrip(); }

// An entry is read in the language that names its operation, its labels
// where that language lacks them in the first language's words, as listed.
TEST_F(TextEntryReaderTest, ListedInASecondLanguage) {
  // Must come before any listing, because Listed takes the language from settings_.
  settings_.language = 2;
  const std::string listed = Listed(3, {"0", kPath, "Acon", "Kent", "2"});
  // Proves that the listing really uses the second language, without which the round trip would
  // pass and test nothing new. Operation 3 is named 19 - 3 = 16.
  ASSERT_EQ(listed.rfind("Vorgang 16:", 0), 0u) << listed;
  ASSERT_NE(listed.find("Protokollsatz"), std::string::npos) << listed;
  ExpectRoundTrip();
}

// One call of the reader in a case: its answer, the operation read (0 for
// none), the reason written to the error file (0 for none) and, when given,
// the path and whether the date is today's.
struct Call {
  int answer;
  int operation;
  // The id of a message, not its text; the test looks the text up with Message.
  long reason = 0;
  // An empty optional leaves the path unchecked, which differs from expecting an empty path.
  std::optional<std::string> path = std::nullopt;
  // When false and an operation is expected, the test requires the listed date, day_.
  bool today = false;
};

// One input and the calls made on it in order. The calls may stop before the input's end, but what
// the rejected entries leave in the error and text files is compared as a whole after the last
// call.
struct FailureCase {
  const char* what;
  std::string input;
  std::vector<Call> calls;
  std::string copied;  // what the text file receives
};

TEST_F(TextEntryReaderTest, FailuresAndEdgeCases) {
  // The constant text in front of the trailer's first value, used to find the trailer line in a
  // listing. MessageShapes checks that these 15 characters hold no conversion.
  const std::string trailer = Message(2729).substr(0, 15);
  const std::string good = Listed(3, {"0", kPath, "Acon", "Kent", "2"});
  const std::string note = Listed(4, {"0", kPath, "1", "0", "0", "0", "0", "old\n----------\ntext", "new\n----------"});
  const std::string marks = Listed(18, {"0", kPath, "00", "12"});
  // An entry without its trailer line (the line before the separator).
  auto withoutTrailer = [](const std::string& entry) {
    // The entry ends with CR LF at size - 2, so searching back from size - 3 passes over it and
    // finds the break before the separator. The next line does the same for the trailer. In
    // "A\r\nT\r\n--\r\n", 10 bytes long, separator is 6 and trailerStart is 3, which leaves
    // "A\r\n--\r\n".
    const size_t separator = entry.rfind("\r\n", entry.size() - 3) + 2;
    const size_t trailerStart = entry.rfind("\r\n", separator - 3) + 2;
    return entry.substr(0, trailerStart) + entry.substr(separator);
  };
  // Changes the first occurrence only. A missing text is reported and the input returned
  // unchanged, so a changed listing format shows up here and not just as a puzzling result of the
  // case.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  auto dated = [&](const std::string& date) { return replaced(good, "18.12.2026", date); };
  // Keeps the first line, one empty line and everything from the trailer on, so the path and all
  // other values are gone.
  std::string noPath = good.substr(0, good.find("\r\n") + 2) + "\r\n" + good.substr(good.find(trailer));
  // Spoils the first letter of the operation's name and leaves the rest of the entry as listed.
  std::string damaged = "X" + marks.substr(1);
  std::string longNote = Listed(4, {"0", kPath, "1", "0", "0", "0", "0", "", std::string(9900, 'n')});
  // The extra line goes into the listing, not into the record. The note alone then has 9900 + 1 +
  // 100 = 10001 characters, and the path and other fields come on top.
  longNote = replaced(longNote, "nnnn\r\n", "nnnn\r\n" + std::string(100, 'm') + "\r\n");
  // This and the following long values are one character over a limit, except level100, which sits
  // on it. RoundTrips holds the other values at exactly the limit, so the two tables together fix
  // where each one lies.
  const std::string longRemedy = Listed(3, {"0", kPath, "Abcdefghijklmnop", "Kent", "2"});
  const std::string longAuthor = Listed(3, {"0", kPath, "Acon", "A234567890123456789BC", "2"});
  const std::string longLevel = Listed(10, {"0", fixture::Path("Mind", std::string(101, 'x'))});
  const std::string level100 = Listed(10, {"0", fixture::Path("Mind", kLong100)});
  const std::string longLink = Listed(14, {"0", kPath, "0", "0", "0", "1", std::string(256, 'd'), "f"});
  const std::string longFile = Listed(14, {"0", kPath, "0", "0", "0", "1", "d", std::string(513, 'f')});
  const std::string longText = Listed(9, {"0", kPath, "0", std::string(101, 't'), "1", ""});

  // Most rejected entries are followed by a good one, whose successful read shows that the reader
  // left the input at the next entry. In the first case, call one gives reason 5347 and call two
  // reads operation 3. The input without a last trailer takes three calls: a good entry, reason
  // 9865, then the end. Asking twice at the end must give the same answer twice.
  const std::vector<FailureCase> cases = {
      {"no operation", "Nothing known\r\n\r\nMind\r\n\r\n" + good.substr(good.find(trailer)) + good,
       {{0, 0, 5347}, {1, 3}},
       "Nothing known\r\n\r\nMind\r\n\r\n" + good.substr(good.find(trailer))},
      {"a damaged name is not taken for set marks", damaged + good, {{0, 0, 5347}, {1, 3}}, damaged},
      {"no path", noPath + good, {{0, 0, 5355}, {1, 3}}, noPath},
      {"missing trailer, operation 3", withoutTrailer(good) + good, {{0, 0, 9865}, {1, 3}}, withoutTrailer(good)},
      {"missing trailer, operation 4", withoutTrailer(note) + good, {{0, 0, 9865}, {1, 3}}, withoutTrailer(note)},
      {"missing trailer at the end of the input", good + withoutTrailer(good).substr(0, good.find(trailer)),
       {{1, 3}, {0, 0, 9865}, {1, 0}},
       withoutTrailer(good).substr(0, good.find(trailer))},
      {"dashed lines inside a note", note + good, {{1, 4}, {1, 3}}, ""},
      {"remedy of 16", longRemedy + good, {{0, 0, 9866}, {1, 3}}, longRemedy},
      {"author of 21", longAuthor + good, {{0, 0, 9866}, {1, 3}}, longAuthor},
      {"level of 101", longLevel + good, {{0, 0, 9866}, {1, 3}}, longLevel},
      {"level of 100 is read whole", level100, {{1, 10, 0, fixture::Path("Mind", kLong100)}}, ""},
      {"description of 256", longLink, {{0, 0, 9866}}, longLink},
      {"file name of 513", longFile, {{0, 0, 9866}}, longFile},
      {"symptom text of 101", longText, {{0, 0, 9866}}, longText},
      {"text beyond 10000", longNote + good, {{0, 0, 9866}, {1, 3}}, longNote},
      {"blank lines before an entry", "\r\n\n\r\n" + good, {{1, 3, 0, kPath}}, ""},
      {"a bad date is today", dated("31.02.2026"), {{1, 3, 0, std::nullopt, true}}, ""},
      {"an early date is today", dated("01.01.0050"), {{1, 3, 0, std::nullopt, true}}, ""},
      {"end of the input", "", {{1, 0}, {1, 0}}, ""},
      {"blank lines only", "\r\n\r\n", {{1, 0}}, ""},
  };
  long today = 0;
  DateToday(&today);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* errors = std::tmpfile();
    std::FILE* texts = std::tmpfile();
    std::FILE* input = FileOf(c.input);
    std::string reasons;
    for (const Call& call : c.calls) {
      RlogRecord record{};
      // A value no operation has, so a reader that left the record untouched on a rejection would
      // be noticed.
      record.Operation = 99;
      ASSERT_EQ(ReadRlogEntryFromText(input, errors, texts, record, settings_), call.answer);
      EXPECT_EQ(record.Operation, call.operation);
      // 101 is expected only for answer 1 without an operation. A rejection, answer 0, leaves
      // KovraError at 0 and is told by the answer alone.
      EXPECT_EQ(KovraError, call.answer == 1 && call.operation == 0 ? 101 : 0);
      // Collected over the calls, because the error file is read only once, after the last of
      // them.
      if (call.reason != 0) reasons += Message(2732) + Message(call.reason) + "\n";
      if (call.path) {
        EXPECT_EQ(FieldsOf(record.Text)[1], *call.path);
      }
      if (call.today) {
        EXPECT_EQ(static_cast<long>(record.Date), today);
      }
      if (call.operation != 0 && !call.today) {
        EXPECT_EQ(record.Date, static_cast<uint32_t>(day_));
      }
    }
    std::string written;
    const std::string errorText = ReadAll(errors);
    // Picks just the reason lines out of the error file, from each occurrence of message 2732 to
    // its line end. The other lines of an error entry are compared in ErrorEntryOfARejectedEntry.
    // The step by one in the loop keeps find from returning the same place again.
    for (size_t at = 0; (at = errorText.find(Message(2732), at)) != std::string::npos; ++at) {
      written += errorText.substr(at, errorText.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(written, reasons);
    // Compares bytes, so a rejected entry must arrive with its CR LF, blank lines and separator,
    // and a parsed one must add nothing.
    EXPECT_EQ(ReadAll(texts), c.copied);
    std::fclose(input);
    std::fclose(errors);
    std::fclose(texts);
  }
}

// The error entry names the reason and the line in hand, which keeps its
// own line end.
TEST_F(TextEntryReaderTest, ErrorEntryOfARejectedEntry) {
  const std::string good = Listed(3, {"0", kPath, "Acon", "Kent", "2"});
  const std::string noPath = good.substr(0, good.find("\r\n") + 2) + "\r\n" + good.substr(good.find(Message(2729).substr(0, 15)));
  // Two entries that fail for different reasons: an unknown operation closed by a separator of 105
  // dashes, then an entry without a path.
  std::FILE* input = FileOf("Unknown\r\n" + std::string(105, '-') + "\r\n" + noPath);
  RlogRecord record{};
  EXPECT_EQ(Read(input, record), 0);
  EXPECT_EQ(Read(input, record), 0);
  const std::string trailerLine = noPath.substr(noPath.find(Message(2729).substr(0, 15)));
  const std::string dashes = std::string(76, '-') + "\n";
  // The line in hand keeps its CR LF and the error entry adds an LF of its own, which gives the
  // empty line before the 76 dashes. For the entry without a path, the line in hand is its
  // trailer, where the search for the path ended.
  EXPECT_EQ(ReadAll(errors_), Message(2732) + Message(5347) + "\n" + Message(2730) + "Unknown\r\n\n" + dashes +
                                  Message(2732) + Message(5355) + "\n" + Message(2730) +
                                  trailerLine.substr(0, trailerLine.find('\n') + 1) + "\n" + dashes);
  std::fclose(input);
}

// The copier takes the entry's bytes as the reader found them, a dashed line
// inside a note included, and leaves the input after the entry.
TEST_F(TextEntryReaderTest, CopyTakesTheWholeEntry) {
  // Both texts hold dashed lines, so a copier that looked for the first line of dashes would stop
  // too early.
  const std::string note = Listed(4, {"0", kPath, "1", "0", "0", "0", "0", "old\n----------", "new\n------------"});
  const std::string next = Listed(10, {"0", kPath});
  std::FILE* input = FileOf("\r\n" + note + next);
  RlogRecord record{};
  TextEntryPlace place;
  ASSERT_EQ(Read(input, record, &place), 1);
  // The blank line before the entry counts as part of it, so start is 0 and not 2.
  EXPECT_EQ(place.start, 0);
  EXPECT_EQ(place.end, static_cast<long>(2 + note.size()));
  std::FILE* copy = std::tmpfile();
  // The read above left the input after the entry, so the copier has to go back to place.start. It
  // must end at place.end again, or the next read would not find operation 10.
  ASSERT_EQ(CopyTextEntryToFile(input, copy, place), 0);
  EXPECT_EQ(ReadAll(copy), "\r\n" + note);
  ASSERT_EQ(Read(input, record, &place), 1);
  EXPECT_EQ(record.Operation, 10);
  // Offsets count from the start of the input and not from the entry, so the second end includes
  // the first entry and the two bytes before it.
  EXPECT_EQ(place.end, static_cast<long>(2 + note.size() + next.size()));
  std::fclose(copy);
  std::fclose(input);
}

// ---- the shapes of the message texts the reader relies on ------------------

using Texts = std::map<long, std::string>;

// The message source by language: id TAB language TAB text.
std::map<int, Texts> MessageSource() {
  std::map<int, Texts> languages;
  std::ifstream in(kMessageSource);
  // A source that cannot be opened is reported here with its path; the caller then stops on the
  // empty map.
  EXPECT_TRUE(in.good()) << kMessageSource;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    // The line "2729 TAB 2 TAB text" is stored as languages[2][2729]. Only the first two tabs
    // divide, so further ones stay in the text, and a repeated id and language replaces the
    // earlier text.
    languages[std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1))][std::stol(line.substr(0, tab1))] =
        line.substr(tab2 + 1);
  }
  return languages;
}

// A language's text as the listing takes it: its own, else the first
// language's.
std::string TextOf(const std::map<int, Texts>& source, int language, long id) {
  // An empty text counts as missing, as an absent id does. Language 1 is simply looked up twice,
  // and when neither has a text the result is empty.
  for (int l : {language, 1}) {
    const auto texts = source.find(l);
    if (texts == source.end()) continue;
    const auto text = texts->second.find(id);
    if (text != texts->second.end() && !text->second.empty()) return text->second;
  }
  return {};
}

struct Conversion {
  size_t at;   // of its '%'
  size_t end;  // one past its letter
};
// Finds printf conversions in order. In "50%% Id: %-5ld" the doubled sign is skipped and the
// result is one conversion with at = 9 and end = 14.
std::vector<Conversion> ConversionsOf(const std::string& tmpl) {
  std::vector<Conversion> found;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') continue;
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
      ++i;
      continue;
    }
    // Walks over flags, width, precision and length letters to the conversion letter. A '%' with
    // nothing after these is not recorded.
    size_t j = i + 1;
    while (j < tmpl.size() && std::strchr("-0+ #.0123456789hljzt", tmpl[j]) != nullptr) ++j;
    if (j < tmpl.size()) found.push_back({i, j + 1});
    i = j;
  }
  return found;
}

// No text of the group occurs in another one of it.
void ExpectApart(const std::vector<std::pair<long, std::string>>& group) {
  // Entries are told apart by id and not by text, so two ids with the same text fail as well. An
  // empty text is reported once and then left out, since it would be found inside all others.
  for (const auto& [id, text] : group) {
    EXPECT_FALSE(text.empty()) << id;
    for (const auto& [other, otherText] : group) {
      if (other != id && !text.empty()) {
        EXPECT_EQ(otherText.find(text), std::string::npos) << id << " in " << other;
      }
    }
  }
}

TEST(MessageShapes, TextsTheReaderReliesOn) {
  const std::map<int, Texts> source = MessageSource();
  ASSERT_FALSE(source.empty());
  std::vector<std::pair<int, std::string>> allNames;  // (operation, name) of every language
  for (const auto& entry : source) {
    // Plain variables and not structured bindings, because the lambda below captures language,
    // which C++17 does not allow for a binding.
    const int language = entry.first;
    const Texts& texts = entry.second;
    SCOPED_TRACE("language " + std::to_string(language));
    auto text = [&](long id) { return TextOf(source, language, id); };

    // The trailer: plain text first, then id, date, time and user, each
    // after ": " and followed by a blank or the end; no other colon.
    const std::string trailer = text(2729);
    ASSERT_GE(trailer.size(), 15u);
    EXPECT_EQ(trailer.substr(0, 15).find('%'), std::string::npos) << trailer;
    const std::vector<Conversion> values = ConversionsOf(trailer);
    ASSERT_EQ(values.size(), 4u) << trailer;
    // For "Protokollsatz Nummer: %ld  Datum: ..." the first conversion has at = 22 and end = 25.
    // The colon at 20 is then allowed and position 25 must be a blank.
    std::set<size_t> allowedColons;
    for (const Conversion& c : values) {
      // Stops before the subtraction below, which would wrap round for a conversion at position 0
      // or 1.
      ASSERT_GE(c.at, 2u);
      EXPECT_EQ(trailer.substr(c.at - 2, 2), ": ") << trailer;
      allowedColons.insert(c.at - 2);
      EXPECT_TRUE(c.end == trailer.size() || trailer[c.end] == ' ') << trailer;
    }
    // The unique id's own colon follows the user, so none may stand there either.
    for (size_t at = trailer.find(':'); at != std::string::npos; at = trailer.find(':', at + 1)) {
      EXPECT_TRUE(allowedColons.count(at)) << "colon at " << at << " of " << trailer;
    }

    // The link line: ": " before the type, the two texts in single quotes.
    const std::string link = text(3423);
    const std::vector<Conversion> parts = ConversionsOf(link);
    ASSERT_EQ(parts.size(), 3u) << link;
    ASSERT_GE(parts[0].at, 2u) << link;
    // The first colon of the line must be the one before the type, so the type can be found by
    // searching for a colon from the left.
    EXPECT_EQ(link.substr(0, parts[0].at).find(':'), parts[0].at - 2) << link;
    EXPECT_EQ(link.substr(parts[0].at - 2, 2), ": ") << link;
    for (size_t i : {1u, 2u}) {
      EXPECT_TRUE(parts[i].at > 0 && link[parts[i].at - 1] == '\'' && parts[i].end < link.size() &&
                  link[parts[i].end] == '\'')
          << link;
    }

    // Operation names: no colon; those a language holds of its own.
    for (int op = 1; op <= 18; ++op) {
      const auto own = texts.find(2628 + op);
      // Only names of the language's own are checked; a borrowed one is already covered under
      // language 1.
      if (own == texts.end() || own->second.empty()) continue;
      EXPECT_EQ(own->second.find(':'), std::string::npos) << own->second;
      allNames.emplace_back(op, own->second);
    }

    // Note kinds: no colon, none inside another.
    std::vector<std::pair<long, std::string>> kinds;
    for (long id = 2610; id <= 2617; ++id) {
      kinds.emplace_back(id, text(id));
      EXPECT_EQ(text(id).find(':'), std::string::npos) << id;
    }
    ExpectApart(kinds);

    // Modes, within each operation.
    std::vector<std::pair<long, std::string>> move, split, merge;
    for (long id = 3224; id <= 3227; ++id) move.emplace_back(id, text(id));
    for (long id = 3209; id <= 3211; ++id) {
      const std::string mode = text(id);
      // The last five characters are left out of the comparison, so a text of 12 is compared by
      // its first 7. A text of five or fewer fails here and again as an empty one in ExpectApart.
      EXPECT_GT(mode.size(), 5u) << id;
      split.emplace_back(id, mode.size() > 5 ? mode.substr(0, mode.size() - 5) : "");
    }
    for (long id = 3212; id <= 3215; ++id) merge.emplace_back(id, text(id));
    // Each operation's modes form a group of their own, so the same words may appear in the modes
    // of another operation.
    ExpectApart(move);
    ExpectApart(split);
    ExpectApart(merge);
  }
  // No name begins the name of another operation, in any language: the
  // reader tries the languages in turn and takes the first that matches.
  for (const auto& [op, name] : allNames) {
    for (const auto& [otherOp, otherName] : allNames) {
      if (op != otherOp) {
        // rfind with position 0 looks only at the start, so this fails when one name begins the
        // other or both are equal. The names added in SetUp would fail it, but they are written to
        // a temporary copy and not to the source read here.
        EXPECT_NE(otherName.rfind(name, 0), 0u) << name << " begins " << otherName;
      }
    }
  }
  // Guards the loops above, which would pass without a single comparison if no names had been
  // found.
  EXPECT_GE(allNames.size(), 18u);
}

}  // namespace
