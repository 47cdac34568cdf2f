// The choice of the current repertory: the catalogue order lists, dialog
// 101 "Select a repertory" in its normal and automatic ("/RUN") modes, the
// opening of the chosen repertory, and dialog 114 that tells the user an
// upgrade is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit.h"
#include "zul.h"

constexpr int kSelectRepertoryDlg = 101;
constexpr int kUpgradeNeededDlg = 114;

// The repertory the commands work on; no entry (kind 0) before the first
// choice.
extern CatalogRecord CurrentCatalog;
// The catalogue while a scan, window 109 or a starter has it open, else 0.
// Each dialog 101 keeps a handle of its own (RepertoryChoice).
extern ZulHandle CatalogHandle;
// 1 while dialog 101 was last created in its automatic mode, else 0. Kept
// for readers of the last mode only: each dialog acts on its own mode.
extern int RunChoiceMode;

// The catalogue numbers of one kind in the order the settings give.
struct CatalogOrderList {
  std::vector<uint16_t> numbers;
  size_t count() const { return numbers.size(); }
};
extern CatalogOrderList RepertoryOrderList;  // kind 1
extern CatalogOrderList KeynoteOrderList;    // every other kind

// Builds the order list of a kind (1 repertories, any other the keynote
// databases): first the numbers of the setting (Repertories or Keynotes)
// that name an entry of the kind, once each, then the kind's other entries
// in number order. A catalogue that cannot be opened leaves the list as it
// was.
void CatalogOrderBuild(int kind);
// The index-th number of the kind's order list; 0 past its end.
uint16_t CatalogOrderGet(int kind, size_t index);

// What one dialog 101 holds in its window data: its mode and kind, its own
// catalogue handle, and the catalogue number of each listed line.
struct RepertoryChoice {
  bool automatic = false;
  int kind = 1;
  ZulHandle catalog = 0;  // closed when the dialog ends, unless taken over
  std::vector<uint16_t> lineNumbers;
  bool oldEdition = false;  // automatic mode: an old edition was seen
};
// The state of a dialog 101, nullptr for any other window.
RepertoryChoice* RepertoryChoiceOf(WINDOW dialog);
// The catalogue number of the selected line, 0 when none is selected.
uint16_t RepertoryChoiceSelected(WINDOW dialog);
// Hands the dialog's catalogue to the caller (the automatic run), which
// closes it; the dialog then no longer closes it.
ZulHandle RepertoryChoiceTakeCatalog(WINDOW dialog);

// Whether an entry qualifies for the automatic run, and whether it is the
// old edition that needs an upgrade first.
bool QualifiesForAutomaticRun(const char* name, const char* abbrev);
bool IsOldEdition(const char* name, const char* abbrev);

// Dialog 101. Application data: the kind (1), or for "/RUN" the negative
// -(language * 100 + kind), which lists only the entries that qualify.
long SelectRepertoryDlgHandler(WINDOW win, EVENT* ev);
// Makes the selected line of dialog 101 the current repertory, closes the
// dialog and its catalogue, and names the repertory in the task window's
// title. Nothing changes when no line is selected.
void OpenSelectedRepertory(WINDOW dialog);
// Dialog 114. Application data 1: an old edition was found (both document
// buttons); any other: none (only the second).
long UpgradeNeededDlgHandler(WINDOW win, EVENT* ev);
// Registers dialogs 101 and 114.
void CatalogChoiceRegisterResources();

// What the choice reaches above the frame, handed over at start-up. The
// automatic OK of dialog 101 starts the run of "/RUN" on the dialog (which
// the run takes over); unset, the OK does nothing. The listener hears every
// repertory that OpenSelectedRepertory makes current (the transfer dialog
// fills its field with it); unset, nobody hears.
using AutomaticRunStarter = void (*)(WINDOW dialog);
using RepertoryChosenListener = void (*)(const CatalogRecord& chosen);
void CatalogChoiceSetAutomaticRun(AutomaticRunStarter start);
void CatalogChoiceSetChosenListener(RepertoryChosenListener listener);
