// The notes upload on a small repertory of testdata/: a notes file of
// lines of every kind, compared with both reports line by line and with
// the note table after; a failed add and a failed rewrite through the data
// library's fault hook; and each start failure with its box.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"
#include "fault_hook.h"
#include "kit.h"
#include "notes_upload.h"
#include "progress.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

const std::string kAngst = "Gemuet \x02 Angst";
const std::string kSided = "Gemuet \x02 ein-seitig";
const std::string kNothing = "Gemuet \x02 Nothing";

std::vector<std::string> LinesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A note as "number:remedy:degree:author:type:text1|text2", line breaks
// shown as "/".
std::string Shown(const NoteRecord& n) {
  std::string text = std::to_string(n.Number) + ':' + std::to_string(n.Remedy) + ':' + std::to_string(n.Degree) +
                     ':' + std::to_string(n.Author) + ':' + std::to_string(n.Type) + ':' + n.Text1 + '|' + n.Text2;
  for (char& c : text) c = c == '\n' ? '/' : c;
  return text;
}

class NotesUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "notes_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "rep");
    saved_ = fs::current_path();
    fs::current_path(root_);
    Load("symptom", "notes_symptom.txt");
    Load("note", "notes_note.txt");
    std::snprintf(NotesRepFolder, sizeof NotesRepFolder, "rep");
    std::snprintf(NotesTextFile, sizeof NotesTextFile, "notes.txt");
    ProgressRegisterResources();
    kit::UseHeadless(kit::Script{}, [this](const std::string& line) { shown_.push_back(line); });
  }
  void TearDown() override {
    ZulFaultDisarm();
    ProgressClose();
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void Load(const char* kind, const char* file) const {
    const fs::path source = fs::path(__FILE__).parent_path() / "testdata" / file;
    const std::string command =
        std::string(ZULTOOL_PATH) + " load " + kind + " '" + (root_ / "rep" / kind).string() + "' <'" +
        source.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  }
  void WriteNotes(const std::vector<std::string>& lines, bool lastLineFeed = true) const {
    std::ofstream out(root_ / "notes.txt", std::ios::binary);
    for (size_t i = 0; i < lines.size(); ++i) out << lines[i] << (i + 1 < lines.size() || lastLineFeed ? "\n" : "");
  }
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    const ZulHandle t = ZulOpenNote("rep\\note", 0, 1);
    if (t == 0) return {"cannot open"};
    static NoteRecord n;
    ZulClearNote(&n);
    for (int mode = kZulFirst; ZulFindFullNote(t, &n, 0, mode) == 0; mode = kZulNext) notes.push_back(Shown(n));
    DbCloseFile(t);
    return notes;
  }
  bool Shows(const std::string& line) const {
    for (const std::string& s : shown_) {
      if (s == line) return true;
    }
    return false;
  }

  fs::path root_, saved_;
  std::vector<std::string> shown_;
};

TEST_F(NotesUpload, EachLineIsSavedOrReported) {
  const std::string longText(5000, 'x');
  const std::string overNumber(20, '1');
  const std::string overPath(1024, 'p');
  // Each line, and what it leaves in "noteerr.txt" (empty: nothing).
  struct Case {
    std::string line;
    std::string error;
  } const cases[] = {
      // A new note of the symptom, its inner backslash a line break.
      {"2|" + kAngst + "|0|0|0|New note\\second line\\|Neue Notiz", ""},
      // The key exists: both texts replaced, not merged.
      {"1|" + kAngst + "|0|0|0|Replaced|Ersetzt", ""},
      // The list says degree 3: the note of degree 3 is replaced.
      {"1|" + kAngst + "|2|2|7|Bell note|Bell Notiz", ""},
      // The previous line's symptom must not decide for a missing one.
      {"1|" + kNothing + "|2|3|7|Lost bell|", "Symptom not found for author note" + kNothing + " | Lost bell"},
      {"1|" + kNothing + "|0|0|0|Lost note\\|", "Symptom not found: " + kNothing + " | Lost note"},
      // Bit 15 on the list's entry and on the line's author.
      {"1|" + kAngst + "|3|1|32780|Calc note|", ""},
      // Bit 15 on a note of the symptom itself.
      {"4|" + kAngst + "|0|0|32775|Own note|", ""},
      // 0x96 for the repertory's '-'.
      {"1|Gemuet \x02 ein\x96seitig|1|2|12|a\\b\\|", ""},
      {"1|" + kAngst + "|4|2|7|No such remedy|", "Remedy not found 4 Degree 2 Author Id 7 for symptom " + kAngst},
      {"1|" + kAngst + "|2|3|9|No such author|", "Remedy not found 2 Degree 3 Author Id 9 for symptom " + kAngst},
      // Empty after the trailing backslashes and line ends go.
      {"1|" + kAngst + "|0|0|0|\\\\\r|\\\r", ""},
      // 9 characters and the line feed: skipped; 10 and the line feed: read.
      {"1|Nope|0|", ""},
      {"1|Nope|0|x", "Symptom not found: Nope | "},
      // Six fields: the second text is empty.
      {"7|" + kAngst + "|0|0|0|Only the first", ""},
      {"1|" + kAngst + "|" + overNumber + "|0|0|Too long|", "Line 15 not read: a field is longer than its limit"},
      {"1|" + overPath + "|0|0|0|Too long|", "Line 16 not read: a field is longer than its limit"},
      {"5|" + kAngst + "|0|0|0|" + longText + "|", "Note text cut to 4095 characters in " + kAngst + " 5|0|0|0"},
      // The last line, without its line feed, of 11 characters.
      {"1|Nope|0|xy", "Symptom not found: Nope | "},
  };
  std::vector<std::string> lines, errors;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    if (!c.error.empty()) errors.push_back(c.error);
  }
  WriteNotes(lines, false);
  RunNotesUpload();

  EXPECT_EQ(LinesOf(root_ / "noteerr.txt"), errors);
  EXPECT_EQ(LinesOf(root_ / "noteerr2.txt"),
            std::vector<std::string>{kAngst + "|2|7|Different degree in note (2), replaced by (3)"});
  const std::vector<std::string> expected = {
      "2:0:0:0:1:Replaced|Ersetzt",
      "2:0:0:0:2:New note/second line|Neue Notiz",
      "2:0:0:0:5:" + std::string(4095, 'x') + "|",
      "2:0:0:0:7:Only the first|",
      "2:0:0:7:4:Own note|",
      "2:2:3:7:1:Bell note|Bell Notiz",
      "2:3:1:12:1:Calc note|",
      "3:1:2:12:1:a/b|",
  };
  EXPECT_EQ(Notes(), expected);
  EXPECT_FALSE(Shows("note: Cannot open file 'noteerr.txt'"));
}

TEST_F(NotesUpload, AFailedAddOrRewriteIsReported) {
  struct Case {
    std::string line;
    std::string error;
  } const cases[] = {
      {"6|" + kAngst + "|0|0|0|Fresh|", "Error 24 while ADDING note in " + kAngst + " 6|0|0|0"},
      {"1|" + kAngst + "|0|0|0|Again|", "Error 24 while REPLACING note in " + kAngst + " 1|0|0|0"},
  };
  const std::vector<std::string> before = Notes();
  for (const Case& c : cases) {
    WriteNotes({c.line});
    ZulFaultFailSave(ZulNoteKind(), "rep\\note", 1);
    RunNotesUpload();
    EXPECT_EQ(LinesOf(root_ / "noteerr.txt"), std::vector<std::string>{c.error}) << c.line;
    EXPECT_TRUE(LinesOf(root_ / "noteerr2.txt").empty());
    EXPECT_EQ(Notes(), before) << c.line;
  }
}

// Cancel in the progress window, pressed while the first line is read,
// stops the upload before the next one; the first note stays saved.
TEST_F(NotesUpload, CancelStopsBeforeTheNextLine) {
  WriteNotes({"2|" + kAngst + "|0|0|0|First|", "3|" + kAngst + "|0|0|0|Second|", "4|" + kAngst + "|0|0|0|Third|"});
  kit::Script script;
  script.Dialog(kProgressWindowRes, {{kit::DialogAction::Wait}, {kit::DialogAction::Press, kProgressCancelCtl}});
  kit::UseHeadless(std::move(script), [this](const std::string& line) { shown_.push_back(line); });
  RunNotesUpload();
  const std::vector<std::string> notes = Notes();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[1], "2:0:0:0:2:First|");
  EXPECT_EQ(ProgressWindow, NULL_WIN);
}

// Each start failure shows its box and saves nothing; the progress window
// is gone whichever step failed.
TEST_F(NotesUpload, AStartFailureShowsItsBoxAndClosesWhatItOpened) {
  struct Case {
    const char* setUp;
    std::string box;
  } const cases[] = {
      {"symptom", "note: Symptom file is not opened..."},
      {"note", "note: Note file is not opened..."},
      {"input", "note: Input (text)  file is not opened..."},
      {"report", "note: Cannot open file 'noteerr.txt'"},
      {"report2", "note: Cannot open file 'noteerr2.txt'"},
  };
  for (const Case& c : cases) {
    const std::string what = c.setUp;
    WriteNotes({"1|" + kAngst + "|0|0|0|Not saved|"});
    std::snprintf(NotesRepFolder, sizeof NotesRepFolder, "%s", what == "symptom" ? "none" : "rep");
    std::snprintf(NotesTextFile, sizeof NotesTextFile, "%s", what == "input" ? "missing.txt" : "notes.txt");
    if (what == "note") fs::rename(root_ / "rep" / "note.dat", root_ / "rep" / "note.sav");
    // A report that would take the place of the notes file is refused.
    if (what == "report") std::snprintf(NotesTextFile, sizeof NotesTextFile, "noteerr.txt");
    if (what == "report2") std::snprintf(NotesTextFile, sizeof NotesTextFile, "noteerr2.txt");
    if (what.starts_with("report")) fs::copy_file(root_ / "notes.txt", root_ / NotesTextFile);
    shown_.clear();
    RunNotesUpload();
    EXPECT_EQ(shown_.size() > 0 ? shown_.back() : "", c.box) << what;
    if (what == "note") fs::rename(root_ / "rep" / "note.sav", root_ / "rep" / "note.dat");
    EXPECT_EQ(ProgressWindow, NULL_WIN) << what;
    EXPECT_EQ(Notes().size(), 2u) << what;
    fs::remove(root_ / "noteerr.txt");
    fs::remove(root_ / "noteerr2.txt");
  }
}

}  // namespace
