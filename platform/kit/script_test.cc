// The text script: its grammar, and a whole program run driven by a
// script file from the environment.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "test_util.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Line = kit::Script::Line;

namespace {

// One script with every kind of line, checked field by field. The odd blanks, the trailing
// semicolon and the "\r\n" are there on purpose, to show that they leave no trace in the result.
TEST(ScriptParse, LinesOfEveryKind) {
  std::string error;
  const auto script = kit::Script::Parse(
      "# a comment\n"
      "\n"
      "dialog 101: set 3 two words ; check 4 on; select 5 2; dblclick 5 1; press 1; close; unselect 5 1;\r\n"
      "  ask: 2\n"
      "system: 3\n"
      "prompt: 1999-12-31\n"
      "prompt:\n"
      "prompt: cancel\n"
      "file: ..\\logs\\x.dat\n"
      "file: cancel\n"
      "folder: /tmp\n"
      "menu 1017\n"
      "key ESC\n"
      "quit\n"
      "size 111 1024 738\n"
      "focus 0\n",
      &error);
  // An ASSERT rather than an EXPECT, because the next line dereferences the script.
  ASSERT_TRUE(script) << error;
  const auto& lines = script->lines();
  // Sixteen lines of text less the comment and the blank one.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0].kind, Line::Dialog);
  EXPECT_EQ(lines[0].id, 101);
  // The semicolon after the last action does not add an eighth.
  ASSERT_EQ(lines[0].actions.size(), 7u);
  EXPECT_EQ(lines[0].actions[0].kind, kit::DialogAction::Set);
  EXPECT_EQ(lines[0].actions[0].ctl, 3);
  // The blank before the semicolon is gone, while the one inside the text stays.
  EXPECT_EQ(lines[0].actions[0].text, "two words");
  EXPECT_EQ(lines[0].actions[1].value, 1);
  EXPECT_EQ(lines[0].actions[2].kind, kit::DialogAction::Select);
  EXPECT_EQ(lines[0].actions[2].value, 2);
  EXPECT_EQ(lines[0].actions[3].kind, kit::DialogAction::DblClick);
  EXPECT_EQ(lines[0].actions[4].kind, kit::DialogAction::Press);
  EXPECT_EQ(lines[0].actions[5].kind, kit::DialogAction::Close);
  EXPECT_EQ(lines[0].actions[6].kind, kit::DialogAction::Unselect);
  EXPECT_EQ(lines[0].actions[6].value, 1);
  EXPECT_EQ(lines[1].kind, Line::Ask);
  EXPECT_EQ(lines[1].id, 2);
  EXPECT_EQ(lines[2].kind, Line::System);
  EXPECT_EQ(lines[3].text, "1999-12-31");
  // "prompt:" answers with an empty text, which differs from "prompt: cancel" two lines further
  // on.
  EXPECT_FALSE(lines[4].cancel);
  EXPECT_EQ(lines[4].text, "");
  EXPECT_TRUE(lines[5].cancel);
  // The doubled backslashes are C++ escapes; the script holds single ones, and the parser keeps
  // them as they are.
  EXPECT_EQ(lines[6].text, "..\\logs\\x.dat");
  EXPECT_TRUE(lines[7].cancel);
  EXPECT_EQ(lines[8].kind, Line::Folder);
  EXPECT_EQ(lines[9].kind, Line::Menu);
  EXPECT_EQ(lines[9].id, 1017);
  EXPECT_EQ(lines[10].kind, Line::Key);
  EXPECT_EQ(lines[10].id, 27);
  EXPECT_EQ(lines[11].kind, Line::Quit);
  EXPECT_EQ(lines[12].kind, Line::Size);
  EXPECT_EQ(lines[12].id, 111);
  EXPECT_EQ(lines[12].width, 1024);
  EXPECT_EQ(lines[12].height, 738);
  EXPECT_EQ(lines[13].kind, Line::Focus);
  // Window id 0 is valid for focus, as only negative ids are refused.
  EXPECT_EQ(lines[13].id, 0);
}

// Each case is a script with one bad line. The first two expect the line number as well, the
// second with a blank line in front to show that it counts; the others check just the reason.
TEST(ScriptParse, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"ask: 4", "script line 1: a button 1 to 3 is wanted"},
      {"\nask: x", "script line 2: a button 1 to 3 is wanted"},
      {"dialog x: press 1", "dialog wants a resource id"},
      {"dialog 1: push 1", "unknown action 'push'"},
      {"dialog 1: check 4 maybe", "check wants on or off"},
      {"dialog 1: select 4", "a line index is missing"},
      {"dialog 1: unselect 4 x", "a line index is missing"},
      {"dialog 1: wait 2", "wait takes nothing"},
      {"menu", "menu wants a command id"},
      {"key F1", "key wants ESC or a character code"},
      {"quit now", "quit takes nothing"},
      {"size 111 1024", "size wants a window id, a width and a height"},
      {"size 111 1024 738 2", "size wants a window id, a width and a height"},
      {"focus", "focus wants a window id"},
      {"file:", "a path or cancel is wanted"},
      {"hello", "not a script line"},
      {"answer: 1", "unknown line 'answer'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(kit::Script::Parse(c.text, &error)) << c.text;
    // A substring match, since the full message also has the line number in front and the
    // offending line at the end.
    EXPECT_THAT(error, HasSubstr(c.says)) << c.text;
  }
}

// status is the exit code of the demo, or -1 if it could not be started or did not exit normally.
// lines holds its standard output without the newlines.
struct DemoRun {
  int status;
  std::vector<std::string> lines;
};

// Runs the demo program headless with the script text.
DemoRun RunDemo(const std::string& script, const std::string& args = "") {
  // ctest runs the cases side by side: each process has its own script file.
  const std::string file =
      ::testing::TempDir() + "kit_demo_script_" + std::to_string(getpid()) + ".txt";
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before the demo opens it.
  std::ofstream(file) << script;
  // The settings stand in front of the command, so they reach the demo alone and not the test's
  // own environment. Standard error is dropped, so lines holds standard output only.
  const std::string command = "KALVANE_KIT=headless KALVANE_KIT_SCRIPT='" + file + "' '" +
                              KIT_SCRIPT_DEMO + "' " + args + " 2>/dev/null";
  DemoRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[512];
  // fgets takes at most 511 characters at a time, so a longer output line would arrive as several
  // entries.
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    run.lines.push_back(line);
  }
  // pclose waits for the command to end and gives a wait status, from which the exit code must be
  // extracted: exit code 2 is read as 2 only through WEXITSTATUS.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Follows the demo from start to end: the modal dialog, the question, the progress, the prompt and
// the program start, then the modeless dialog from the menu. The last note ends in "as " because
// the second dialog is a new one with an empty edit field. Once the script is used up the task
// window is closed, hence "bye" and status 0.
TEST(ScriptRun, DrivesAWholeProgram) {
  const DemoRun run = RunDemo(
      "dialog 101: set 3 Ann; check 4 on; select 5 2; press 1\n"
      "ask: 1\n"
      "prompt: notes.txt\n"
      "menu 1009\n"
      "dialog 101: dblclick 5 1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.lines,
              ElementsAre("title: Demo 1.0", "dialog 101: Choose", "note: chose gamma as Ann, verbose",
                          "ask: Count? -> 1", "progress: Counting |  | 0 %",
                          "progress: Counting |  | 50 %", "progress: Counting |  | 100 %",
                          "prompt: Name -> notes.txt", "start: WRITE.EXE notes.txt",
                          "dialog 101: Choose", "note: chose beta as ", "note: bye"));
}

// Cancel closes the dialog without a note, then the question finds no line left. The run ends
// there with status 2, so neither the prompt nor "bye" appears.
TEST(ScriptRun, UnansweredBoxEndsTheRunAtOnce) {
  const DemoRun run = RunDemo("dialog 101: press 2\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.lines, ElementsAre("title: Demo 1.0", "dialog 101: Choose", "unanswered: ask: Count?"));
}

TEST(ScriptRun, UnansweredModalDialogAndBadScripts) {
  // With an empty script the first modal dialog is already unanswered; it is announced before the
  // run ends.
  DemoRun run = RunDemo("");
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.lines, ElementsAre("title: Demo 1.0", "dialog 101: Choose", "unanswered: dialog 101: Choose"));
  // A script that does not parse ends the run before the task window exists, so no title is
  // printed.
  run = RunDemo("ask: 9\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.lines, ElementsAre("script line 1: a button 1 to 3 is wanted: ask: 9"));
}

// The script can be empty because the fatal message needs no answer. Status 1 tells this end from
// the 2 of an unanswered box or a bad script.
TEST(ScriptRun, FatalExitEndsWithAStatus) {
  const DemoRun run = RunDemo("", "--fatal");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.lines, ElementsAre("fatal: Can't initialize Databases manager ( H-3 ) "));
}

}  // namespace
