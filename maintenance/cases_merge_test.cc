// The merge of another cases file into the configured one, from the
// Update menu's file box to the closing note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "busy.h"
#include "cases_test_util.h"
#include "maintenance.h"
#include "win.h"

namespace {

namespace fs = std::filesystem;

// Base names without an extension, as the tables' open functions take them. The merge finds its
// destination by CasesCatalogName, not by an argument.
constexpr char kDest[] = "..\\cases\\repert";
constexpr char kSecond[] = "..\\cases\\second";

// A header is merged only with state 0 and a name that is not empty; the defaults leave a case in
// use.
struct Header {
  uint16_t number;
  std::string name;
  uint16_t state = 0;
};
// Clipboards count from 0 here, so 0 and 2 are the first and the third.
struct Entry {
  uint16_t number;
  uint8_t clipboard;
  uint16_t position;
};

// The fixture makes cases files, runs the merge against a scripted file box and reads the tables
// back. Expected records are taken from the source and renumbered, so a comparison with the
// destination also covers the fields a test does not name.
class CasesMergeTest : public CasesInstallation {
 public:
  // A cases file made afresh with these records.
  void MakeCases(const std::string& base, const std::vector<Header>& headers, const std::vector<Entry>& entries) {
    // Data and index files go together, so no record of an earlier case is left over. A file that
    // is not there is no error for fs::remove.
    for (const char* ext : {".da1", ".id1", ".da2", ".id2"}) fs::remove(WinNativePath(base + ext));
    const ZulHandle cases = ZulCreateCas1(base.c_str(), 1, 1);
    const ZulHandle symptoms = ZulCreateCas2(base.c_str(), 1, 1);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(cases, 0u);
    ASSERT_NE(symptoms, 0u);
    for (const Header& h : headers) {
      Cas1Record r;
      ZulClearCas1(&r);
      r.CaseNumber = h.number;
      r.State = h.state;
      // snprintf cuts to the field and ends it with a NUL; the 30 characters of the longest test
      // name still fit.
      std::snprintf(r.Name, sizeof r.Name, "%s", h.name.c_str());
      std::snprintf(r.Text, sizeof r.Text, "case %u", h.number);
      EXPECT_EQ(ZulSaveCas1(cases, &r, kZulAdd), 0) << h.name;
    }
    for (const Entry& e : entries) {
      Cas2Record r;
      ZulClearCas2(&r);
      r.CaseNumber = e.number;
      r.Clipboard = e.clipboard;
      r.Position = e.position;
      // The text keeps the number the entry was made under; a merge changes CaseNumber alone.
      std::snprintf(r.Text1, sizeof r.Text1, "entry %u/%u/%u", e.number, e.clipboard, e.position);
      // Two elements for one remedy: the second stays as allocated and ends the list.
      r.RemedyList = ZulAllocCas2SymptomRemed(2);
      r.RemedyList[0] = {e.number, 1, 2};
      EXPECT_EQ(ZulSaveCas2(symptoms, &r, kZulAdd), 0);
    }
    // Both tables are closed before the merge opens the same files.
    DbCloseFile(symptoms);
    DbCloseFile(cases);
  }

  // The merge with the file box answered by the source's data file.
  void Merge(const std::string& source, std::vector<kit::DialogAction> progress = {}) {
    kit::Script script;
    std::string answer = source + ".da1";  // as the user typed it
    // The file box gets forward slashes. The merge cuts the last four characters, ".da1", off the
    // path it receives to get the base name.
    std::replace(answer.begin(), answer.end(), '\\', '/');
    script.File(answer);
    // This action comes after the caller's own and notes whether the operation guard is held while
    // the progress window is up. After the merge a look at the guard would be too late.
    progress.push_back({kit::DialogAction::Call, 0, "", 0, [this](WINDOW) { guarded_ = OperationIsRunning(); }});
    script.Dialog(kProgressWindowRes, progress);
    Play(std::move(script));
    MergeCaseCatalog();
    // The guard lives as long as MergeCaseCatalog runs, so it must be gone on each way out, early
    // returns included.
    EXPECT_FALSE(OperationIsRunning());
  }

  // A record of the source as the merge adds it: its new number, its name.
  static std::string HeaderAs(const std::string& base, uint16_t old, uint16_t number, const std::string& name) {
    const ZulHandle t = ZulOpenCas1(base.c_str(), 0, 1);
    Cas1Record r;
    ZulClearCas1(&r);
    r.CaseNumber = old;
    EXPECT_EQ(ZulFindFullCas1(t, &r, 0, kZulEqual), 0) << old;
    DbCloseFile(t);
    // Number and name are replaced only after the record was read, so the text, the counts and the
    // rest are still the source's.
    r.CaseNumber = number;
    std::snprintf(r.Name, sizeof r.Name, "%s", name.c_str());
    std::string line;
    ZulCas1ToLine(r, line);
    return line;
  }
  static std::vector<std::string> EntriesAs(const std::string& base, uint16_t old, uint16_t number) {
    const ZulHandle t = ZulOpenCas2(base.c_str(), 0, 1);
    std::vector<std::string> lines;
    Cas2Record r;
    ZulClearCas2(&r);
    r.CaseNumber = old;
    // The search starts at the case's first entry, or at the next higher one if it has none;
    // comparing the number then ends the loop at once.
    for (int mode = kZulAtOrAfter; ZulFindFullCas2(t, &r, 0, mode) == 0 && r.CaseNumber == old; mode = kZulNext) {
      r.CaseNumber = number;
      lines.emplace_back();
      ZulCas2ToLine(r, lines.back());
      // The record goes into the next search under the number it was found with.
      r.CaseNumber = old;
    }
    DbCloseFile(t);
    return lines;
  }
  static std::vector<std::string> Names(const std::string& base) {
    std::vector<std::string> names;
    const ZulHandle t = ZulOpenCas1(base.c_str(), 0, 1);
    Cas1Record r;
    ZulClearCas1(&r);
    for (int mode = kZulFirst; ZulFindFullCas1(t, &r, 0, mode) == 0; mode = kZulNext) {
      // Number and name in one string, so a wrong number, a wrong name and a wrong order all show
      // in one comparison.
      names.push_back(std::to_string(r.CaseNumber) + " " + r.Name);
    }
    DbCloseFile(t);
    return names;
  }
  static std::vector<uint16_t> EntryNumbers(const std::string& base) {
    std::vector<uint16_t> numbers;
    const ZulHandle t = ZulOpenCas2(base.c_str(), 0, 1);
    Cas2Record r;
    ZulClearCas2(&r);
    // One number per entry, repeats included, which shows both how many entries a case has and
    // where they went.
    for (int mode = kZulFirst; ZulFindFullCas2(t, &r, 0, mode) == 0; mode = kZulNext) numbers.push_back(r.CaseNumber);
    DbCloseFile(t);
    return numbers;
  }

  // Set by the action that Merge adds to the progress window's script.
  bool guarded_ = false;
};

// The sample's second file: cases 3, 7 ("Anna Berg", a name the first file
// holds), 8 (not in use), 9 (no name) and 12, after the first file's last
// case 6. The merge's Cancel changes nothing.
TEST_F(CasesMergeTest, TheSamplesSecondFileIntoTheFirst) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Cancel pressed" : "no Cancel");
    // The sample is laid out afresh for each round; otherwise the second would merge into a
    // destination that already holds the first round's cases.
    fs::remove_all(Cases());
    fs::copy(fs::path(KALVANE_SAMPLE) / "cases", Cases(), fs::copy_options::recursive);
    // Taken before the merge, these become the expected destination once the new records are
    // appended to them.
    std::vector<std::string> headers = DumpCas1(kDest), entries = DumpCas2(kDest);
    const std::vector<std::string> sourceHeaders = DumpCas1(kSecond), sourceEntries = DumpCas2(kSecond);
    std::vector<kit::DialogAction> press;
    if (cancel) press.push_back({kit::DialogAction::Press, kProgressCancelCtl});
    // Without the reset the first round's true would pass for the second.
    guarded_ = false;

    Merge(kSecond, press);

    EXPECT_TRUE(Has("note: 3 cases and 5 symptoms were added.")) << Lines();
    EXPECT_TRUE(guarded_);
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
    // One update comes before the first record and one after each, records passed over included,
    // so the display still ends at 100 %.
    EXPECT_EQ(LinesStarting("progress: ").front(), "progress: Merging the cases ... |  | 0 %");
    EXPECT_EQ(LinesStarting("progress: ").back(), "progress: Merging the cases ... |  | 100 %");
    // Old 3, 7 and 12 become 7, 8 and 9: cases 8 and 9 of the source are passed over and use up no
    // number.
    headers.push_back(HeaderAs(kSecond, 3, 7, "Pieter Claes"));
    headers.push_back(HeaderAs(kSecond, 7, 8, "Anna Berg+"));
    headers.push_back(HeaderAs(kSecond, 12, 9, "Inge Holm"));
    for (auto [old, number] : {std::pair<uint16_t, uint16_t>{3, 7}, {7, 8}, {12, 9}}) {
      // Appending is enough, because the new numbers lie above the destination's last case and so
      // come last in its order.
      for (const std::string& line : EntriesAs(kSecond, old, number)) entries.push_back(line);
    }
    EXPECT_EQ(DumpCas1(kDest), headers);
    EXPECT_EQ(DumpCas2(kDest), entries);
    EXPECT_EQ(entries.size(), 9u + 5u);
    // The source is only read.
    EXPECT_EQ(DumpCas1(kSecond), sourceHeaders);
    EXPECT_EQ(DumpCas2(kSecond), sourceEntries);
  }
}

TEST_F(CasesMergeTest, NumberingNamesAndLimits) {
  // The longest name a header can hold; a "+" fits only in place of its last character.
  const std::string name30(30, 'z');
  // Each row gives both files, then what the destination must hold and which notes must appear, in
  // their order.
  struct Case {
    const char* what;
    std::vector<Header> dest, source;
    std::vector<std::string> names;    // of the destination after
    std::vector<uint16_t> entries;     // the entries' case numbers after
    std::vector<std::string> notes;
  };
  // Two rows traced: with "a" and "a+" both taken, the source's "a" is refused but uses up 3, so
  // "b" becomes 4. After 65533, "a" and "b" take 65534 and 65535; "c" is not in use and is not
  // counted, which leaves "e" as the one case not merged.
  const std::vector<Case> cases = {
      {"numbers from the last + 1 in the order of the old numbers, whatever the gaps",
       {{4, "d"}},
       {{30, "c"}, {10, "a"}, {20, "b"}},
       {"4 d", "5 a", "6 b", "7 c"},
       {4, 4, 5, 5, 6, 6, 7, 7},
       {"note: 3 cases and 6 symptoms were added."}},
      {"a destination without cases starts at 1",
       {},
       {{8, "a"}, {9, "b"}},
       {"1 a", "2 b"},
       {1, 1, 2, 2},
       {"note: 2 cases and 4 symptoms were added."}},
      {"not in use, without a name: passed over with their entries",
       {{1, "d"}},
       {{2, "a", 1}, {3, ""}, {4, "b"}},
       {"1 d", "2 b"},
       {1, 1, 2, 2},
       {"note: 1 cases and 2 symptoms were added."}},
      {"an empty source", {{1, "d"}}, {}, {"1 d"}, {1, 1}, {"note: 0 cases and 0 symptoms were added."}},
      {"a name the destination holds gets a +; one of 30 characters loses its last",
       {{1, "a"}, {2, name30}},
       {{5, "a"}, {6, name30}},
       {"1 a", "2 " + name30, "3 a+", "4 " + name30.substr(0, 29) + "+"},
       {1, 1, 2, 2, 3, 3, 4, 4},
       {"note: 2 cases and 4 symptoms were added."}},
      {"a header that cannot be added even with +: its entries stay out, its number is used",
       {{1, "a"}, {2, "a+"}},
       {{5, "a"}, {6, "b"}},
       {"1 a", "2 a+", "4 b"},
       {1, 1, 2, 2, 4, 4},
       {"note: 1 cases and 2 symptoms were added.",
        "note: 1 cases could not be added, even with \"+\" behind the name; their symptoms were left out."}},
      {"stop before the numbers pass 65535",
       {{65533, "d"}},
       {{1, "a"}, {2, "b"}, {3, "c", 1}, {4, "e"}},
       {"65533 d", "65534 a", "65535 b"},
       {65533, 65533, 65534, 65534, 65535, 65535},
       {"note: 2 cases and 4 symptoms were added.", "note: Case numbers cannot pass 65535: 1 cases were not merged."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two entries a case, in clipboards 1 and 3.
    auto withEntries = [](const std::vector<Header>& headers) {
      std::vector<Entry> entries;
      for (const Header& h : headers) {
        // Cases that the merge passes over get entries too, so the rows also show that these stay
        // behind.
        entries.push_back({h.number, 0, 0});
        entries.push_back({h.number, 2, 0});
      }
      return entries;
    };
    // Both files are made anew for each row, so the rows do not depend on each other.
    MakeCases(kDest, c.dest, withEntries(c.dest));
    MakeCases("..\\cases\\other", c.source, withEntries(c.source));
    Merge("..\\cases\\other");
    EXPECT_EQ(Names(kDest), c.names);
    // With two entries a case, every number that was merged has to appear twice.
    EXPECT_EQ(EntryNumbers(kDest), c.entries);
    EXPECT_EQ(LinesStarting("note: "), c.notes) << Lines();
  }
}

TEST_F(CasesMergeTest, TheDestinationItselfIsRefusedBeforeAnyTableOpens) {
  // Dumped before the merge, since the point is that a refusal leaves the destination as it was.
  const std::vector<std::string> headers = DumpCas1(kDest), entries = DumpCas2(kDest);
  // Another spelling of the same file, as the file box hands it over.
  Merge("..\\CASES\\Repert");
  const std::vector<std::string> notes = LinesStarting("note: ");
  ASSERT_EQ(notes.size(), 1u) << Lines();
  // Only the end is compared, which leaves the directories in front open. The note has "repert" in
  // lower case although the answer was spelled "Repert".
  EXPECT_TRUE(notes[0].ends_with("\\cases\\repert.da1 is the configured cases file: choose another catalogue of "
                                 "cases to merge."))
      << notes[0];
  EXPECT_TRUE(LinesStarting("dialog 213").empty());
  EXPECT_EQ(DumpCas1(kDest), headers);
  EXPECT_EQ(DumpCas2(kDest), entries);
}

TEST_F(CasesMergeTest, CancelOrATableThatDoesNotOpenAddsNothing) {
  const std::vector<std::string> headers = DumpCas1(kDest), entries = DumpCas2(kDest);
  Play(kit::Script().FileCancel());
  MergeCaseCatalog();
  // A cancelled file box ends the merge before a table or the progress window is opened, so
  // nothing at all is shown.
  EXPECT_TRUE(lines_.empty()) << Lines();

  // With the entries' data and index gone, the last of the four tables fails to open. The three
  // opened before it are closed by the destructor of MergeTables.
  fs::remove(Cases() / "second.da2");
  fs::remove(Cases() / "second.id2");
  Merge(kSecond);
  EXPECT_EQ(LinesStarting("error: "), std::vector<std::string>{"error: Cannot open the table of case symptoms"});
  // The merge returns before its closing note, so the error is not followed by a count of added
  // cases.
  EXPECT_TRUE(LinesStarting("note: ").empty());
  EXPECT_EQ(DumpCas1(kDest), headers);
  EXPECT_EQ(DumpCas2(kDest), entries);
  // The guard is released on this early return as well, so a later operation is not locked out.
  EXPECT_FALSE(OperationIsRunning());
}

}  // namespace
