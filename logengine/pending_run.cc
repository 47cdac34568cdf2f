// Calls of the log run into features that are not built yet, under their
// final names. Weak, so the feature's own definition replaces each one
// when it lands.
#include "frame_links.h"
#include "run_engine.h"
#include "run_report.h"

// Until the pre-check stands every record may go on.
__attribute__((weak)) int CheckRlogSymptom(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle, ZulHandle,
                                           ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle, ZulHandle,
                                           int /*checkMode*/, int /*addNotFound*/, int /*atMode*/,
                                           long* /*nextFreeId*/, ZulHandle, ZulHandle) {
  return 1;
}
__attribute__((weak)) void RemoveDoubleNotes() {}
__attribute__((weak)) void RebuildExtractTable() {}
__attribute__((weak)) void WriteRlogReport(const char* /*path*/, int /*mode*/) {}
// Set by the "/RUN" job once it stands.
__attribute__((weak)) int DoExtract = 0;
