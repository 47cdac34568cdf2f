// The work area: the screen less the task bar, as the toolkit reports it.
#include <mutex>

#include "win.h"

namespace {
std::mutex areaLock;
RECT workArea{0, 0, 1024, 738};
}  // namespace

int SystemParametersInfoA(unsigned action, unsigned /*param*/, void* data, unsigned /*flags*/) {
  if (action != SPI_GETWORKAREA || data == nullptr) return 0;
  std::lock_guard lock(areaLock);
  *static_cast<RECT*>(data) = workArea;
  return 1;
}

void WinSetWorkArea(const RECT& area) {
  std::lock_guard lock(areaLock);
  workArea = area;
}
