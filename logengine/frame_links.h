// What the log engine uses of the frame: the frame's own headers, read for
// their declarations only. The engine library does not link the frame (the
// frame links the engine); the program links both, and the engine's tests
// give stand-ins of their own.
#pragma once

#include "../frame/catalog_choice.h"
#include "../frame/config.h"
#include "../frame/file_services.h"
#include "../frame/frame.h"
#include "../frame/localize.h"
#include "../frame/progress.h"
#include "../frame/window_helpers.h"

// Filled from the command line ("/RUN"); a stand-in in pending_run.cc until
// the command-line jobs define it.
extern int DoExtract;
