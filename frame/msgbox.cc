// The system information box.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "window_helpers.h"

// Text is formatted into a 1024-byte buffer, so anything past 1023 characters is cut, and a null
// format shows an empty box owned by the task window.
int MsgBoxInfo(const char* format, ...) {
  char text[1024] = "";
  va_list values;
  va_start(values, format);
  if (format != nullptr) std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  const WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  void* owner = reinterpret_cast<void*>(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW));
  return MessageBoxA(owner, text, "Kovra", MB_OK | MB_ICONINFORMATION);
}
