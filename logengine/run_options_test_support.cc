// Stand-ins for the frame's save box and folder browser that dialog 111
// uses, for test programs that do not link the frame (the other frame
// services come from run_test_support.cc and
// update_commands_test_support.cc). Weak, so the frame's own or a test's
// definitions win. The boxes go to the toolkit, so a headless script
// answers them.
#include <cstdio>
#include <string>

#include "kit.h"

__attribute__((weak)) int FileSaveDialog(WINDOW /*owner*/, const char* title, const char* /*initialFolder*/,
                                         const char* /*filter*/, char* out, size_t outSize,
                                         const char* /*defaultExtension*/) {
  FILE_SPEC spec{};
  const std::string chosen = xvt_dm_post_file_save(&spec, title) == FL_OK ? kit_file_spec_path(spec) : "";
  std::snprintf(out, outSize, "%s", chosen.c_str());
  return 1;
}
__attribute__((weak)) const char* FolderBrowse(void* /*unused*/, const char* title) {
  static char chosen[1024];
  if (xvt_dm_post_folder_browse(title, chosen, sizeof chosen) != FL_OK) chosen[0] = '\0';
  return chosen;
}
