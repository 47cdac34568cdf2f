// Dialog 101 "Select a repertory". For now the dialog only opens and
// closes: the listing of the catalogue and the choice come with the
// repertory choice itself.
#include "catalog_choice.h"

CatalogRecord CurrentCatalog{};

void CatalogOrderBuild(int /*kind*/) {}

long SelectRepertoryDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CONTROL:
      if (ev->v.ctl.id == 1 || ev->v.ctl.id == 2) xvt_vobj_destroy(win);
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    default:
      break;
  }
  return 0;
}

void CatalogChoiceRegisterResources() {
  xvt_res_register_dialog({kSelectRepertoryDlg, W_DIALOG, "Select a repertory", 28, 50, 300, 170, 0,
                           {
                               {1, WC_BUTTON, "OK", 253, 17, 40, 12, CTL_FLAG_DEFAULT},
                               {2, WC_BUTTON, "Cancel", 253, 33, 40, 12, CTL_FLAG_CANCEL},
                               {3, WC_BUTTON, "&Help", 253, 49, 40, 12, 0},
                               {4, WC_TEXT, "", 8, 4, 136, 12, 0},
                               {5, WC_LISTBOX, "", 8, 16, 240, 144, 0},
                           }});
}
