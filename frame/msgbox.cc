// The system information box and the catalogue abbreviations.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "window_helpers.h"

int MsgBoxInfo(const char* format, ...) {
  char text[1024];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format != nullptr ? format : "", values);
  va_end(values);
  const WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  void* owner = reinterpret_cast<void*>(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW));
  return MessageBoxA(owner, text, "Kovra", MB_OK | MB_ICONINFORMATION);
}

// The remedy and author catalogues arrive with their records; until then
// no number is found and out stays as it was.
int GetRmdAbbrevFromNum(ZulHandle /*table*/, uint16_t /*number*/, char* /*out*/,
                        size_t /*outSize*/) {
  return 1;
}

int GetAutAbbrevFromNum(ZulHandle /*table*/, uint16_t number, char* out, size_t outSize) {
  number &= 0x7FFF;
  if (number == kLumoAuthor) {
    if (out != nullptr && outSize > 0) std::snprintf(out, outSize, "%s", "*lumo");
    return 0;
  }
  return 1;
}
