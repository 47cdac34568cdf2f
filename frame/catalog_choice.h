// The choice of the current repertory from the catalogue (dialog 101) and
// the catalogue order lists.
#pragma once

#include "kit.h"
#include "zul.h"

constexpr int kSelectRepertoryDlg = 101;

// The repertory the commands work on; no entry before the first choice.
extern CatalogRecord CurrentCatalog;

// Builds the order list of a kind: 1 repertories, any other the keynote
// databases.
void CatalogOrderBuild(int kind);
long SelectRepertoryDlgHandler(WINDOW win, EVENT* ev);
void CatalogChoiceRegisterResources();
