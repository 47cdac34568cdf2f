#include "app.h"

// The command-line jobs come with the switches; until then a command line
// that names a switch leaves the task window open, as one that names none.
void RunCommandLineSwitch() {}
