// Stand-ins for features of the frame that are not built yet: the menus
// reach them under their final names, and each says it was reached.
#include <string>

#include "catalog_choice.h"
#include "frame.h"

char CurrentLogFile[260] = "";

void AskLocalizationFolder() { kit_trace("placeholder: AskLocalizationFolder"); }

void LocalizeCatalogPaths(const char* folder) { kit_trace(std::string("placeholder: LocalizeCatalogPaths ") + folder); }

long FileLocalizationWinHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    kit_trace("placeholder: FileLocalizationWinHandler " + std::to_string(xvt_vobj_get_data(win)));
  } else if (ev->type == E_CLOSE) {
    xvt_vobj_destroy(win);
  } else if (ev->type == E_DESTROY) {
    // The window's end closes the catalogue the menu opened for it.
    DbCloseFile(CatalogHandle);
    CatalogHandle = 0;
  }
  return 0;
}
