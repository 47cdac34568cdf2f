// The application frame: its start-up steps and shutdown, and the state it
// owns for the rest of the program. The frame's services have headers of
// their own (settings, files and folders, progress window, localization,
// help, boxes and window helpers, hooks, splash, the repertory choice). The
// frame links only the platform layers: what it must reach above it is
// handed to it at start-up through its setters.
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

// The frame's start-up steps, from the task window's creation: fonts,
// settings, data library, message table, splash, menus, catalogue order
// lists and the window title. A failed data library or message table ends
// the program with a fatal box.
void InitApplication();
// The one orderly end of the program.
void ExitApplication();
// Exported for the family's other programs; takes nothing, does nothing.
extern "C" void DllGetInfoFromPwt();

// The message text of id in the configured language, or in language 1
// when the table has none in that language; empty for a missing id. Into
// the caller's buffer (the text at offset 5), or into MessageBuffer.
const char* MessageInto(long id, char (&buffer)[106]);
const char* Message(long id);

// ---- the current log and the relocation commands ----------------------------
// The current log lives in frame/current_log.cc, the relocation commands
// in frame/localization.cc (localization.h has the rest of them).

// The log that a command lists, runs or rebuilds, as a path without its
// extension (for "/BUILD" the list file).
extern char CurrentLogFile[260];
// Asks for the new base folder of a moved installation and moves the
// catalogue's data paths under it.
void AskLocalizationFolder();
// Moves the catalogue's data paths under the new base folder of a moved
// installation (the single argument of the command line).
void LocalizeCatalogPaths(const char* folder);
// Window 109 "File localisation".
long FileLocalizationWinHandler(WINDOW win, EVENT* ev);
