// The program's own layer, on top of every other: its entry, the task
// window's event handler, the dispatch of menu commands and the
// command-line jobs. It links the frame, the log engine and maintenance,
// and at start-up hands the services below the features above them that
// they reach (the automatic run of dialog 101, the transfer dialog's
// repertory fields, the pre-update backup).
#pragma once

#include <cstdint>

#include "kit.h"

// The program's entry: chooses the settings file, installs the hooks and
// runs the toolkit application until it ends. Answers 0.
int ProgramMain(int argc, char** argv);
long TaskEventHandler(WINDOW win, EVENT* ev);
// 1 when the program may end now: never while an operation runs.
int16_t AppCanQuit();

// Carries out the switch of a command line that names one.
void RunCommandLineSwitch();

// Starts the command of a menu item of the task window; every other tag
// (the titles, the toolkit's edit and help commands) does nothing. While a
// long operation runs, every command is refused with a note.
void TaskMenuCommand(WINDOW win, EVENT* ev);
