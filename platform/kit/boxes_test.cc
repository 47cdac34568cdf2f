// Every box and its answers on the headless back-end.
#include <gmock/gmock.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "test_util.h"

using ::testing::ElementsAre;
using kit_test::Headless;

namespace {

using Boxes = Headless;

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf);
}

TEST_F(Boxes, NotesErrorsAndOkSystemBoxesNeedNoAnswer) {
  // With an empty script a box that needed an answer would end the run, so getting through shows
  // that these need none. Their lines also lack the "-> n" of answered boxes.
  Use(kit::Script());
  xvt_dm_post_note("Done.");
  xvt_dm_post_error("Can't open dialog");
  EXPECT_EQ(MessageBoxA(nullptr, "Not enough memory", "Kovra", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_THAT(lines_, ElementsAre("note: Done.", "error: Can't open dialog", "system: Not enough memory"));
}

TEST_F(Boxes, AskAnswersTheScriptedButton) {
  for (int button = 1; button <= 3; ++button) {
    Use(kit::Script().Ask(button));
    // The cast relies on the response values being 1, 2 and 3 in button order.
    EXPECT_EQ(xvt_dm_post_ask("Yes", "No", "Cancel", "Go on?"), static_cast<ASK_RESPONSE>(button));
    EXPECT_THAT(lines_, ElementsAre("ask: Go on? -> " + std::to_string(button)));
  }
  Use(kit::Script().Ask(3));
  // A null third text leaves two buttons, so a scripted answer of 3 is an error in the script and
  // ends the process with code 2.
  EXPECT_EXIT(xvt_dm_post_ask("Yes", "No", nullptr, "Two only?"), ::testing::ExitedWithCode(2),
              "ask: Two only\\?: no button 3");
}

TEST_F(Boxes, SystemBoxesWithAChoice) {
  struct Case {
    unsigned type;
    int button;
    int answer;
  };
  const Case cases[] = {{MB_OKCANCEL, 1, IDOK},   {MB_OKCANCEL, 2, IDCANCEL},
                        {MB_YESNO, 1, IDYES},     {MB_YESNO, 2, IDNO},
                        {MB_YESNOCANCEL, 3, IDCANCEL}};
  for (const Case& c : cases) {
    Use(kit::Script().System(c.button));
    // An icon flag is added to each type to show that it does not disturb the choice of buttons.
    EXPECT_EQ(MessageBoxA(nullptr, "Sure?", "Kovra", c.type | MB_ICONQUESTION), c.answer);
    EXPECT_THAT(lines_, ElementsAre("system: Sure? -> " + std::to_string(c.button)));
  }
}

TEST_F(Boxes, PromptTellsCancelFromAnEmptyOk) {
  char response[6];
  // The answers are used up in this order, one for each prompt below.
  Use(kit::Script().PromptCancel().Prompt("").Prompt("1999-12-31"));
  std::strcpy(response, "x");
  EXPECT_EQ(xvt_dm_post_string_prompt("Date", response, sizeof response), nullptr);
  // The "x" survived the cancelled prompt above; this empty answer replaces it with an empty
  // string.
  EXPECT_EQ(xvt_dm_post_string_prompt("Date", response, sizeof response), response);
  EXPECT_STREQ(response, "");
  EXPECT_EQ(xvt_dm_post_string_prompt("Date", response, sizeof response), response);
  EXPECT_STREQ(response, "1999-");  // cut to the length limit
  EXPECT_THAT(lines_, ElementsAre("prompt: Date -> cancel", "prompt: Date -> ", "prompt: Date -> 1999-"));
}

TEST_F(Boxes, FileBoxesChosenCancelledFailedAndTheFolderKept) {
  const std::string before = Cwd();
  // Open and save boxes draw on the same queue of file answers, so their order here must match the
  // calls below.
  Use(kit::Script().File("/tmp/some folder/log.dat").FileCancel().FileFail().File("rel.da1"));
  FILE_SPEC fs{};
  std::strcpy(fs.type, "dat");
  EXPECT_EQ(xvt_dm_post_file_open(&fs, "Choose a log"), FL_OK);
  EXPECT_STREQ(fs.dir.path, "/tmp/some folder");
  EXPECT_STREQ(fs.name, "log.dat");
  EXPECT_EQ(kit_file_spec_path(fs), "/tmp/some folder/log.dat");
  EXPECT_EQ(xvt_dm_post_file_open(&fs, "Choose a log"), FL_CANCEL);
  EXPECT_EQ(xvt_dm_post_file_save(&fs, "Save as"), FL_BAD);
  // A name without a slash takes the current folder, replacing the "/tmp/some folder" that the
  // cancelled and the failed box had left in fs.
  EXPECT_EQ(xvt_dm_post_file_save(&fs, "Save as"), FL_OK);
  EXPECT_EQ(std::string(fs.dir.path), before);
  EXPECT_STREQ(fs.name, "rel.da1");
  // The process folder is unchanged even though a file in another folder was chosen.
  EXPECT_EQ(Cwd(), before);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(Boxes, FolderBrowse) {
  Use(kit::Script().Folder("/data/backup").FolderCancel());
  char path[64] = "earlier";
  EXPECT_EQ(xvt_dm_post_folder_browse("Where?", path, sizeof path), FL_OK);
  EXPECT_STREQ(path, "/data/backup");
  // Cancelling keeps the path chosen before, which was also handed in as the starting folder.
  EXPECT_EQ(xvt_dm_post_folder_browse("Where?", path, sizeof path), FL_CANCEL);
  EXPECT_STREQ(path, "/data/backup");
}

TEST_F(Boxes, UnansweredBoxesFailTheRunNamingThem) {
  struct Case {
    const char* name;
    std::function<void()> show;
    // A regular expression searched for in the error output, so the question marks, brackets,
    // stars and dots of the box texts are escaped.
    const char* says;
  };
  char buf[8] = "";
  FILE_SPEC fs{};
  FILE_SPEC typed{};
  // A spec with a type makes the plain open box offer two filters, visible as "[*.dat; *]" in the
  // message; the untyped fs offers none.
  std::strcpy(typed.type, "dat");
  const Case cases[] = {
      {"ask", [] { xvt_dm_post_ask("A", "B", nullptr, "Which?"); }, "unanswered: ask: Which\\?"},
      {"prompt", [&] { xvt_dm_post_string_prompt("Name", buf, sizeof buf); }, "unanswered: prompt: Name"},
      {"file", [&] { xvt_dm_post_file_open(&fs, "Log"); }, "unanswered: file: Log"},
      {"typed", [&] { xvt_dm_post_file_open(&typed, "Log"); }, "unanswered: file: Log \\[\\*\\.dat; \\*\\]"},
      {"filtered",
       [&] {
         kit_dm_post_file_save_filtered(&fs, "Out", {{"Log files", {"*.dat", "*.da1"}}, {"All", {"*.*"}}});
       },
       "unanswered: file save: Out \\[Log files \\(\\*\\.dat \\*\\.da1\\); All \\(\\*\\.\\*\\)\\]"},
      {"save", [&] { xvt_dm_post_file_save(&fs, "Out"); }, "unanswered: file save: Out"},
      {"folder", [&] { xvt_dm_post_folder_browse("Dir", buf, sizeof buf); }, "unanswered: folder: Dir"},
      {"system", [] { MessageBoxA(nullptr, "Sure?", "T", MB_YESNO); }, "unanswered: system: Sure\\?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A line of another kind is no answer either.
    Use(kit::Script().Menu(1009));
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 2 ends that child
    // and the loop goes on to the next kind of box.
    EXPECT_EXIT(c.show(), ::testing::ExitedWithCode(2), c.says);
  }
}

// Covers labels that already list their patterns, surrounding blanks, a text made of nothing but
// its pattern list, an empty pattern among others, and a filter without patterns.
TEST(FileFilters, ShowEveryPatternOnce) {
  struct Case {
    KIT_FILE_FILTER filter;
    const char* label;
  };
  const Case cases[] = {
      {{"Log files", {"*.dat", "*.da1"}}, "Log files (*.dat *.da1)"},
      {{"Log files (*.dat;*.da1)", {"*.dat", "*.da1"}}, "Log files (*.dat *.da1)"},
      {{"  Reports  ", {"*.rpt"}}, "Reports (*.rpt)"},
      {{"(*.*)", {"*.*"}}, "*.*"},
      {{"", {"*.dat", "", "*.da1"}}, "*.dat *.da1"},
      {{"All", {}}, "All"},
  };
  for (const Case& c : cases) EXPECT_EQ(kit_file_filter_label(c.filter), c.label) << c.filter.text;
}

TEST_F(Boxes, FatalExitUnwindsAndEnds) {
  // The empty expression matches whatever is written to the error output; the exit code 1 is what
  // counts.
  Use(kit::Script());
  EXPECT_EXIT(xvt_dm_post_fatal_exit("Can't initialize"), ::testing::ExitedWithCode(1), "");
}

TEST_F(Boxes, FoldersAndTheirTexts) {
  Use(kit::Script());
  const std::string start = Cwd();
  DIRECTORY def{}, dir{};
  xvt_fsys_get_default_dir(&def);
  // Converting to text and back must give the same path, although the text form holds no forward
  // slash.
  char text[1100];
  ASSERT_TRUE(xvt_fsys_convert_dir_to_str(&def, text, sizeof text));
  EXPECT_EQ(std::string(text).find('/'), std::string::npos);
  ASSERT_TRUE(xvt_fsys_convert_str_to_dir(text, &dir));
  EXPECT_STREQ(dir.path, def.path);
  // The syntax is acceptable, but a folder that does not exist is refused.
  EXPECT_FALSE(xvt_fsys_convert_str_to_dir("\\no\\such\\folder\\here", &dir));

  xvt_fsys_save_dir();
  ASSERT_TRUE(xvt_fsys_convert_str_to_dir("/tmp", &dir));
  ASSERT_TRUE(xvt_fsys_set_dir(&dir));
  // getcwd gives the path with links resolved, and /tmp is itself a link on some systems, so the
  // expected path is resolved too.
  EXPECT_EQ(Cwd(), std::filesystem::canonical("/tmp").string());
  xvt_fsys_restore_dir();
  EXPECT_EQ(Cwd(), start);

  FILE_SPEC fs{};
  std::strcpy(fs.dir.path, "/tmp");
  // With the name still empty the query is about the folder itself; once a name is set it is about
  // that file.
  EXPECT_TRUE(xvt_fsys_get_file_attr(&fs, XVT_FILE_ATTR_DIRECTORY));
  std::strcpy(fs.name, "no-such-file-here");
  EXPECT_FALSE(xvt_fsys_get_file_attr(&fs, XVT_FILE_ATTR_READ));
  EXPECT_EQ(xvt_help_open_helpfile(&fs, 0), nullptr);
}

}  // namespace
