// Where the library tells its caller what it did on its own (an index
// rebuilt at open): the frame or the tool sets the hook.
#include "table.h"

namespace {
ZulReportHook g_hook = nullptr;
}  // namespace

void ZulSetReportHook(ZulReportHook hook) { g_hook = hook; }

void ZulReport(std::string_view line) {
  if (g_hook) g_hook(line);
}
