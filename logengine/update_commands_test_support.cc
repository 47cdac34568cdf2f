// Stand-ins for the frame's services that the starters and dialog 110 use,
// for test programs that do not link the frame. Weak, so that another
// test-support file or the frame itself wins. The progress window and
// ExitApplication come from the run's stand-ins (run_test_support.cc),
// which record what they were asked.
#include <cstdio>
#include <string>

#include "engine_state.h"
#include "frame_links.h"

// CurrentLogFile, CurrentCatalog and CatalogCatalogName: run_test_support.cc.
__attribute__((weak)) ZulHandle CatalogHandle = 0;
__attribute__((weak)) char LogFileDir[60] = "";
__attribute__((weak)) RCT ScreenRefRect{0, 0, 600, 800};


// Titles and control texts from the message table; an empty text keeps
// the resource's.
__attribute__((weak)) void DlgLocalize(WINDOW win, const LocalizationTable& table) {
  char buffer[106];
  auto set = [&](WINDOW target, long id) {
    const char* text = KovraMessage(MessageTable, id, Language, buffer);
    if (*text != '\0') xvt_vobj_set_title(target, text);
  };
  set(win, table.titleMessage);
  for (const LocalizationEntry& entry : table.entries) {
    if (entry.control == 0) break;
    set(xvt_win_get_ctl(win, entry.control), entry.message);
  }
}

__attribute__((weak)) void WinCenterInRect(WINDOW /*win*/, const RCT& /*rect*/) {}
__attribute__((weak)) long SelectRepertoryDlgHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CLOSE) xvt_vobj_destroy(win);
  return 0;
}
__attribute__((weak)) int FileOpenDialogKit(const char* type, FILE_SPEC* spec, long /*promptId*/,
                                            const char* initialFolder) {
  std::snprintf(spec->type, sizeof spec->type, "%s", type);
  std::snprintf(spec->dir.path, sizeof spec->dir.path, "%s", initialFolder);
  return xvt_dm_post_file_open(spec, "") == FL_OK ? 1 : 0;
}
__attribute__((weak)) void FileSpecToPath(const FILE_SPEC* spec, char* out, size_t outSize) {
  std::snprintf(out, outSize, "%s", kit_file_spec_path(*spec).c_str());
}
