// The application frame: start-up and shutdown, the task window and the
// services the frame offers the rest of the program.
#pragma once

#include <cstdint>

#include "kit.h"
#include "zul.h"

// ---- start and end ---------------------------------------------------------

// The command line as the toolkit hands it over (entry 0 is the program).
extern int ArgCount;
extern char** ArgList;
// 1 when the only argument named another settings file ("/I" form).
extern int16_t AltIniGiven;
// The name this program gives the data library.
extern const char ApplicationId[];
// The message table, open from InitApplication to ExitApplication, and the
// one buffer every message fetch uses: a text must be used or copied before
// the next fetch.
extern ZulHandle MessageTable;
extern char MessageBuffer[106];
// The task window's client rectangle taken at start-up; dialogs centre in it.
extern RCT ScreenRefRect;

// The program's entry: chooses the settings file, installs the hooks and
// runs the toolkit application until it ends. Answers 0.
int ProgramMain(int argc, char** argv);
long TaskEventHandler(WINDOW win, EVENT* ev);
int16_t AppCanQuit();
void InitApplication();
// The one orderly end of the program.
void ExitApplication();
// Exported for the family's other programs; takes nothing, does nothing.
extern "C" void DllGetInfoFromPwt();

// The message text of id in the configured language (in MessageBuffer).
const char* Message(long id);

// ---- called from start-up, built with their own features ------------------

// Carries out the switch of a command line that names one (menus and jobs).
void RunCommandLineSwitch();
// Menu commands of the task window.
void TaskMenuCommand(WINDOW win, EVENT* ev);

// ---- shared state and commands of features still to come -------------------
// Declared with their final names; frame/placeholders.cc holds them until
// their features are built.

// The log that a command lists, runs or rebuilds, as a path without its
// extension (for "/BUILD" the list file).
extern char CurrentLogFile[260];
// Asks for the new base folder of a moved installation and moves the
// catalogue's data paths under it.
void AskLocalizationFolder();
// Window 109 "File localisation".
long FileLocalizationWinHandler(WINDOW win, EVENT* ev);
