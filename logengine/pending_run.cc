// Calls of the log run into features that are not built yet, under their
// final names. Plain definitions: the feature that lands removes its
// stand-in here (a second definition fails the link rather than letting a
// stand-in win silently).
#include "run_engine.h"

// Set by the "/RUN" job once it stands.
int DoExtract = 0;
