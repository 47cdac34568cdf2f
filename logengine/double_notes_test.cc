/*
 * Tests the removal of repeated sections at two levels: RemoveRepeatedSections on plain strings,
 * then whole runs of RemoveDoubleNotes over a note table in a temporary folder. Each fixture note
 * carries the first text it should end up with, so the expected table can be built for a run that
 * reached all, some or none of the notes. Stored and expected notes are compared as text lines in
 * key-1 order. The runs use the headless toolkit, whose reported lines are recorded and also give
 * a test the moment to act as the user.
 */
#include "double_notes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "busy.h"
#include "catalog_choice.h"
#include "fault_hook.h"
#include "kit.h"
#include "progress.h"
#include "repertory_fixture_test_util.h"
#include "repertory_records.h"
#include "run_engine.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// Longer than the ten dashes the search looks for, so the rest of the run must be skipped to reach
// the next section.
const std::string kSep = "\n-----------------\n";
const std::string kSepCrLf = "\r\n-----------------\r\n";

TEST(RemoveRepeatedSections, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
    bool changed;
  };
  // A removal erases the earlier copy and the separator but keeps the line end before the later
  // copy, so "word", separator, "word" becomes "\nword". The closing cleanup drops line ends and
  // dashes, not blanks, which is why one expected text still ends in a blank.
  const std::vector<Case> cases = {
      {"a word, the separator, the same word", "word" + kSep + "word", "\nword", true},
      {"two different words", "word" + kSep + "other", "word" + kSep + "other", false},
      {"begins with seven dashes", "-------\nword" + kSep + "word", "-------\nword" + kSep + "word", false},
      // The line feed kept by the first removal does not hide the next repeat.
      {"three repeats", "w" + kSep + "w" + kSep + "w", "\nw", true},
      {"the repeat further on", "a" + kSep + "b" + kSep + "b", "a" + kSep + "\nb", true},
      {"four repeats", "w" + kSep + "w" + kSep + "w" + kSep + "w", "\nw", true},
      {"a repeat after a removal, then another section", "w" + kSep + "w" + kSep + "x", "\nw" + kSep + "x", true},
      {"trailing blanks and line feeds do not count", "word  \n" + kSep + "word\n \n", "\nword\n ", true},
      {"a separator left at the end goes", "a" + kSep + "a" + kSep, "\na", true},
      {"no separator", "word\nword", "word\nword", false},
      {"a shorter run of dashes is no separator", "word\n---------\nword", "word\n---------\nword", false},
      {"empty", "", "", false},
      // Blanks and dashes only before a run of ten dashes: no section, and
      // the scan goes on after that run, where the repeat is still found.
      {"negative-length place", "a\n----------\n  ----------b\n----------\nb",
       "a\n----------\n  ----------\nb", true},
      {"blanks before the first run", "  ----------x", "  ----------x", false},
      {"CR LF line ends", "word" + kSepCrLf + "word", "\r\nword", true},
      {"CR LF at the end", "word" + kSepCrLf + "word\r\n", "\r\nword", true},
      {"CR LF, different words", "word" + kSepCrLf + "other\r\n", "word" + kSepCrLf + "other\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    // The answer counts as much as the text: RemoveDoubleNotes rewrites a note only when it is
    // true.
    EXPECT_EQ(RemoveRepeatedSections(text), c.changed);
    EXPECT_EQ(text, c.expected);
  }
}

// A note of the fixture table and its first text after the check.
struct FixtureNote {
  uint32_t number;
  uint16_t remedy;
  uint16_t author;
  std::string text1, text2;
  std::string checked;  // text1 after the check
};

// In key-1 order (remedy, then symptom, author), so that a walk meets them
// in this order.
const std::vector<FixtureNote>& Fixture() {
  // The first, fourth, sixth and eighth notes change and the other four must not; the tests that
  // stop or fail part way rely on these positions.
  static const std::vector<FixtureNote> notes = {
      {1, 0, 1, "kent" + kSep + "kent", "", "\nkent"},
      {2, 0, 1, "plain note", "", "plain note"},
      {3, 0, 1, "a" + kSep + "b", "x" + kSep + "x", "a" + kSep + "b"},  // the second text is not examined
      {3, 0, 2, "same" + kSepCrLf + "same\r\n", "other", "\r\nsame"},
      {4, 0, 1, "-------" + kSep + "x" + kSep + "x", "", "-------" + kSep + "x" + kSep + "x"},
      {1, 5, 1, "bell" + kSep + "bell", "zweite", "\nbell"},
      {2, 5, 1, "", "", ""},
      {2, 7, 3, "one" + kSep + "two" + kSep + "two", "", "one" + kSep + "\ntwo"},
  };
  return notes;
}

// The first text is passed separately from f, so the same code builds the note as stored and the
// note as expected. Clearing the record first makes the fields not set here agree in both.
NoteRecord Make(const FixtureNote& f, const std::string& text1) {
  NoteRecord n;
  ZulClearNote(&n);
  n.Number = f.number;
  n.Remedy = f.remedy;
  n.Degree = 2;
  n.Author = f.author;
  n.Type = 1;
  std::snprintf(n.Text1, sizeof n.Text1, "%s", text1.c_str());
  std::snprintf(n.Text2, sizeof n.Text2, "%s", f.text2.c_str());
  return n;
}

// Hands the key straight to the window's handler, so it takes effect while the check is still
// running.
void SendChar(WINDOW win, int ch) {
  EVENT ev{};
  ev.type = E_CHAR;
  ev.v.chr.ch = ch;
  xvt_win_dispatch_event(win, &ev);
}
void PressCancel(WINDOW win) {
  EVENT ev{};
  ev.type = E_CONTROL;
  ev.v.ctl.id = kProgressCancelCtl;
  xvt_win_dispatch_event(win, &ev);
}

// Gives each test its own folder, a current catalogue that points to it and an open message table.
// The note table is left to the tests, since one of them needs it to be absent.
class DoubleNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/double-notes-XXXXXX";
    dir_ = mkdtemp(pattern);
    CurrentCatalog = CatalogRecord{};
    CurrentCatalog.CatalogNumber = 1;
    CurrentCatalog.CatalogKind = 1;
    // The slash is needed: RemoveDoubleNotes appends "Note" directly to the folder.
    std::snprintf(CurrentCatalog.Repertory.Folder, sizeof CurrentCatalog.Repertory.Folder, "%s/",
                  dir_.string().c_str());
    MessageTable = MsgOpen(fixture::Load(dir_, "message", "messages.txt").c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    ProgressRegisterResources();
    onProgress_ = {};
  }
  void TearDown() override {
    DbCloseFile(MessageTable);
    MessageTable = 0;
    // The tables are closed before their folder is deleted, and the error code keeps a failed
    // deletion from throwing.
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Base() const { return (dir_ / "Note").string(); }

  // The fixture notes, those from first to before last (in walk order) in
  // their checked form.
  std::vector<std::string> Lines(size_t first, size_t last) const {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < Fixture().size(); ++i) {
      const FixtureNote& f = Fixture()[i];
      // An empty range gives the table as it was written, as in Lines(0, 0); Lines(1, 8) leaves
      // just the first note unchecked.
      const NoteRecord n = Make(f, i >= first && i < last ? f.checked : f.text1);
      ZulNoteKind().toLine(&n, line);
      lines.push_back(line);
    }
    return lines;
  }
  void WriteFixture() {
    const ZulHandle table = ZulCreateNote(Base().c_str(), 0, 1);
    ASSERT_NE(table, 0u);
    for (const FixtureNote& f : Fixture()) {
      const NoteRecord n = Make(f, f.text1);
      ASSERT_EQ(ZulSaveNote(table, &n, kZulAdd), 0);
    }
    DbCloseFile(table);
  }
  // Every note of the table in its text form, in the order of key 1.
  std::vector<std::string> TableLines() const {
    std::vector<std::string> lines;
    const ZulHandle table = ZulOpenNote(Base().c_str(), 0, 1);
    // A fatal assertion needs a function that returns void, so this one can only record the
    // failure.
    EXPECT_NE(table, 0u);
    auto n = std::make_unique<NoteRecord>();
    std::string line;
    for (int rc = ZulFindFullNote(table, n.get(), 1, kZulFirst); rc == 0;
         rc = ZulFindFullNote(table, n.get(), 1, kZulNext)) {
      ZulNoteKind().toLine(n.get(), line);
      lines.push_back(line);
    }
    DbCloseFile(table);
    return lines;
  }

  // Runs the check and records what the toolkit reports. It also tests what must hold however the
  // run ended: the script is used up, no progress window remains and the busy guard is released.
  void Check(kit::Script script = {}) {
    lines_.clear();
    busyWhileShown_ = true;
    kit::UseHeadless(std::move(script), [this](const std::string& line) {
      lines_.push_back(line);
      if (line.starts_with("progress:")) {
        // One progress line outside a running operation turns this false for the rest of the run.
        busyWhileShown_ = busyWhileShown_ && OperationIsRunning();
        // This runs from inside the check, so a Cancel sent here arrives before the loop next
        // looks at ProgressContinue.
        if (onProgress_) onProgress_(line);
      }
    });
    RemoveDoubleNotes();
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
    EXPECT_EQ(ProgressWindow, NULL_WIN);
    EXPECT_FALSE(OperationIsRunning());
  }
  std::vector<std::string> ProgressLines() const {
    std::vector<std::string> progress;
    for (const std::string& line : lines_) {
      if (line.starts_with("progress:")) progress.push_back(line);
    }
    return progress;
  }

  fs::path dir_;
  std::vector<std::string> lines_;
  bool busyWhileShown_ = true;
  std::function<void(const std::string&)> onProgress_;
};

TEST_F(DoubleNotes, RewritesExactlyTheNotesThatChanged) {
  WriteFixture();
  // Proves the starting point, so that a later difference comes from the check.
  ASSERT_EQ(TableLines(), Lines(0, 0));
  Check();
  EXPECT_EQ(TableLines(), Lines(0, Fixture().size()));
  EXPECT_TRUE(busyWhileShown_);
  const std::vector<std::string> progress = ProgressLines();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "progress: Removing double notes |  | 0 %");
  EXPECT_EQ(progress.back(), "progress: Removing double notes |  | 100 %");
  EXPECT_EQ(lines_.front(), "dialog 213: Progress");
}

TEST_F(DoubleNotes, CancelOrEscapePartWayLeavesTheRestAsItWas) {
  struct Case {
    const char* name;
    std::function<void(WINDOW)> user;
  };
  const std::vector<Case> cases = {
      {"cancel", PressCancel},
      {"escape", [](WINDOW w) { SendChar(w, 27); }},
  };
  // The fourth of eight notes shows as 50 %: the user stops the check there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Base() + ".dat");
    fs::remove(Base() + ".idx");
    WriteFixture();
    onProgress_ = [&c](const std::string& line) {
      // Note 4 of 8 gives 50 %. The loop breaks before examining that note, which would have
      // changed, so just the first three count as checked.
      if (line.ends_with("| 50 %")) c.user(ProgressWindow);
    };
    Check();
    EXPECT_EQ(TableLines(), Lines(0, 3));
    // The closing update to 100 % follows the loop however it ended, so a cancelled run shows it
    // too.
    EXPECT_EQ(ProgressLines().back(), "progress: Removing double notes |  | 100 %");
  }
}

TEST_F(DoubleNotes, FailedWritesLoseOnlyTheirOwnChanges) {
  struct Case {
    const char* name;
    std::function<void()> arm;
    size_t first, last;  // the notes found checked
  };
  // A failed save is passed over and the walk goes on, so just the first note keeps its repeat. In
  // the second case the four rewrites stay below the 1000 that trigger a commit, so the single
  // commit is the one at the end.
  const std::vector<Case> cases = {
      // The rest of the walk goes on.
      {"the first rewrite fails", [this] { ZulFaultFailSave(ZulNoteKind(), Base().c_str(), 1); }, 1,
       Fixture().size()},
      // The rewrites were in one commit, which is lost whole.
      {"the commit fails", [] { ZulFaultFailFileCommit(1); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Base() + ".dat");
    fs::remove(Base() + ".idx");
    WriteFixture();
    // Armed after the fixture is written, so that the fault hits the check and not the setup.
    c.arm();
    Check();
    ZulFaultDisarm();
    // A group left open after the failed commit would take in later saves.
    EXPECT_FALSE(ZulGroupOpen());
    EXPECT_EQ(TableLines(), Lines(c.first, c.last));
  }
}

// More rewrites than one commit takes: the walk goes on across commits.
TEST_F(DoubleNotes, ManyRewritesSpanSeveralCommits) {
  // Every second note repeats its section, which makes 1300 rewrites: one commit at 1000 and
  // another at the end for the remaining 300.
  constexpr uint32_t kNotes = 2600;
  // The pair holds the text to store and the text expected after the check.
  auto expected = [](uint32_t i) {
    const std::string word = "note " + std::to_string(i);
    return i % 2 == 0 ? std::make_pair(word + kSep + word, "\n" + word) : std::make_pair(word, word);
  };
  {
    const ZulHandle table = ZulCreateNote(Base().c_str(), 0, 1);
    ASSERT_NE(table, 0u);
    ASSERT_EQ(ZulGroupBegin(), 0);
    auto n = std::make_unique<NoteRecord>();
    for (uint32_t i = 1; i <= kNotes; ++i) {
      ZulClearNote(n.get());
      n->Number = i;
      std::snprintf(n->Text1, sizeof n->Text1, "%s", expected(i).first.c_str());
      ASSERT_EQ(ZulSaveNote(table, n.get(), kZulAdd), 0);
    }
    // Committed before the check starts, so that the check can open a write group of its own.
    ASSERT_EQ(ZulGroupCommit(0, 1), 0);
    DbCloseFile(table);
  }
  Check();
  const ZulHandle table = ZulOpenNote(Base().c_str(), 0, 1);
  ASSERT_NE(table, 0u);
  auto n = std::make_unique<NoteRecord>();
  uint32_t seen = 0;
  for (int rc = ZulFindFullNote(table, n.get(), 1, kZulFirst); rc == 0;
       rc = ZulFindFullNote(table, n.get(), 1, kZulNext)) {
    // The notes differ only in number within the key, so the walk must meet 1, 2, 3 and so on; a
    // note skipped or met twice fails here.
    ASSERT_EQ(n->Number, ++seen);
    ASSERT_EQ(std::string(n->Text1), expected(seen).second);
  }
  EXPECT_EQ(seen, kNotes);
  DbCloseFile(table);
}

TEST_F(DoubleNotes, ATableOfNoNotes) {
  DbCloseFile(ZulCreateNote(Base().c_str(), 0, 1));
  Check();
  EXPECT_TRUE(TableLines().empty());
  // With no first note the loop body does not run, which leaves only the opening and closing
  // updates.
  EXPECT_EQ(lines_, (std::vector<std::string>{"dialog 213: Progress", "progress: Removing double notes |  | 0 %",
                                               "progress: Removing double notes |  | 100 %"}));
}

TEST_F(DoubleNotes, AMissingTableIsNotedAndNothingElseHappens) {
  Check();
  // The check returns before it creates the progress window, so this note is the only line.
  EXPECT_EQ(lines_, std::vector<std::string>{"note: The table " + Base() + " cannot be opened (H-" +
                                             std::to_string(kZulFileMissing) + ")."});
  // The failed open must not leave a new, empty table behind.
  EXPECT_FALSE(fs::exists(Base() + ".dat"));
}

}  // namespace
