// Help: the topics of the family's help file "KOVRA.HLP", shown by a help
// viewer in the program folder when there is one, and the toolkit's own
// help file, opened at the first help event or help command.
#pragma once

#include "kit.h"

// The toolkit help file while it is open, else nullptr.
extern XVT_HELP_INFO HelpFile;

// Shows the topic of context in "KOVRA.HLP" (the repertory choice's Help
// gives 49).
void HelpShow(WINDOW win, int context);
// Installs HelpHook as the application's help hook; first thing in the task
// window's creation.
void HelpInstallHook();
// FALSE when the help system took the event, TRUE when the toolkit should
// go on as usual.
BOOLEAN HelpHook(XVT_HELP_INFO file, WINDOW win, EVENT* ev);
// Opens the toolkit help file "x_kalvan" of the start-up folder, asking the
// user for it while it cannot be opened; a Cancel or a failed file box
// leaves it unopened.
void HelpOpenFile();
// Closes the toolkit help file (the task window's end).
void HelpClose();
