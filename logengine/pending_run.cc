// Calls of the log run into features that are not built yet, under their
// final names. Plain definitions: the feature that lands removes its
// stand-in here (a second definition fails the link rather than letting a
// stand-in win silently).
#include "run_engine.h"

// Until the pre-check stands every record may go on.
int CheckRlogSymptom(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle, ZulHandle,
                                           ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                                           int /*checkMode*/, int /*addNotFound*/, int /*atMode*/,
                                           long* /*nextFreeId*/, ZulHandle, ZulHandle) {
  return 1;
}
void RebuildExtractTable() {}
// Set by the "/RUN" job once it stands.
int DoExtract = 0;
