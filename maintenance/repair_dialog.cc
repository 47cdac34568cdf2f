/*
 * Runs the dialog in which the user ticks tables for repair: events reach
 * RepairDatabasesDlgHandler, which fills and shows the window on creation and sends control
 * presses to OnControl. Ticks are kept only in the boxes themselves, while Browse changes the
 * shared settings PatientCatalogName and CasesCatalogName or lets dialog 101 change
 * CurrentCatalog, after which the label is rewritten. The Repair button hands the window to
 * RepairSelectedTables, and from then on RepairIsRunning shuts out further events.
 * RepairDatabasesRegisterResources has to run before the dialog is created by its number.
 */
#include "repair_dialog.h"

#include <array>
#include <cstdio>
#include <string>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "maintenance.h"
#include "window_helpers.h"

namespace {

constexpr long kMsgTitle = 6734;
constexpr long kMsgPatientLabel = 6750;
constexpr long kMsgCasesLabel = 6751;
constexpr long kMsgPatientBoxTitle = 6761;
constexpr long kMsgCasesBoxTitle = 6762;
constexpr long kMsgBaseTooLong = 9871;  // "%s": the chosen base path
constexpr long kMsgCannotOpenDialog = 23;

constexpr int kPatientKind = 1;
// The file box's answer: a full path of up to 256 characters.
constexpr size_t kAnswerRoom = 257;

// The repertory name, the patient box and the one-cases box are absent because OnCreate composes
// their texts from current values. The size counts the closing zero pair, 23 texts and 1, so a new
// text needs a larger size.
constexpr std::array<LocalizationEntry, 24> kEntries{{
    {kRepairRepertoryGroup, 6735},
    {kRepairSymptoms, 6736},
    {kRepairWord1, 6737},
    {kRepairWord2, 6738},
    {kRepairExtractions, 6739},
    {kRepairViews, 6740},
    {kRepairOwnLog, 6741},
    {kRepairNotes, 6742},
    {kRepairLinks, 6743},
    {kRepairRelations, 6744},
    {kRepairBrowseRepertoryButton, 6745},
    {kRepairSystemGroup, 6746},
    {kRepairRemedies, 6747},
    {kRepairAuthors, 6748},
    {kRepairPersonalGroup, 6749},
    {kRepairAllCases, 6753},
    {kRepairKeynotes, 6752},
    {kRepairBrowsePatient, 6754},
    {kRepairBrowseCases, 6756},
    {kRepairSelectAll, 6757},
    {kRepairDeselectAll, 6758},
    {kRepairDo, 6759},
    {kRepairCancel, 6760},
    {0, 0},
}};

// The boxes RepairSetAllChecks sets to its value, in its order.
constexpr std::array<int, 12> kTableBoxes{kRepairSymptoms,  kRepairWord1,    kRepairWord2,   kRepairExtractions,
                                          kRepairViews,     kRepairOwnLog,   kRepairNotes,   kRepairLinks,
                                          kRepairRelations, kRepairRemedies, kRepairAuthors, kRepairPatient};

WINDOW Control(WINDOW dialog, int id) { return xvt_win_get_ctl(dialog, id); }

// Flips a box by reading its present state, so two presses cancel out. The handler has to do this
// for each press, and a box it does not pass here stays as it was.
void Toggle(WINDOW dialog, int id) {
  const WINDOW box = Control(dialog, id);
  xvt_ctl_set_checked(box, xvt_ctl_is_checked(box) ? FALSE : TRUE);
}

// The repertory's name; empty while none is chosen.
const char* RepertoryName() { return CurrentCatalog.CatalogKind == 1 ? CurrentCatalog.Repertory.Name : ""; }

// Joins the message text and the path with one space, so the base ..\patient\patient appears after
// the patient label as it is stored, without an extension.
void SetFileLabel(WINDOW dialog, int control, long labelMessage, const char* base) {
  const std::string label = FillTemplate("%s %s", {Message(labelMessage), base});
  xvt_vobj_set_title(Control(dialog, control), label.c_str());
}

// The resource is registered invisible, so the texts are replaced and the window centred before it
// is shown. Showing it earlier would let the user see the registered placeholder texts.
void OnCreate(WINDOW dialog) {
  DlgLocalize(dialog, RepairDatabasesLocalization);
  xvt_vobj_set_title(Control(dialog, kRepairRepertoryName), RepertoryName());
  SetFileLabel(dialog, kRepairPatient, kMsgPatientLabel, PatientCatalogName);
  SetFileLabel(dialog, kRepairOneCases, kMsgCasesLabel, CasesCatalogName);
  WinCenterInRect(dialog, ScreenRefRect);
  xvt_vobj_set_visible(dialog, TRUE);
}

// Repair and Cancel can leave the dialog destroyed, so nothing after the switch may use the
// window.
void OnControl(WINDOW dialog, int id) {
  switch (id) {
    case kRepairDo:
      // No busy check is needed here, unlike for the Browse buttons: RepairSelectedTables refuses
      // by itself while another operation runs, and the dialog then stays open.
      RepairSelectedTables(dialog);
      break;
    case kRepairCancel:
      xvt_vobj_destroy(dialog);
      break;
    case kRepairBrowseRepertoryButton:
      if (!RefuseIfOperationRunning()) RepairBrowseRepertory(dialog, kRepairRepertoryName);
      break;
    case kRepairBrowsePatient:
      if (!RefuseIfOperationRunning()) RepairBrowseCasOrPatientFile(dialog, kRepairPatient, kPatientKind);
      break;
    case kRepairBrowseCases:
      // Any kind other than kPatientKind selects the cases file.
      if (!RefuseIfOperationRunning()) RepairBrowseCasOrPatientFile(dialog, kRepairOneCases, 2);
      break;
    case kRepairOneCases:
      Toggle(dialog, kRepairOneCases);
      // The other cases box is cleared even when this press unticked its own. At most one of the
      // two is ticked, and both may be empty.
      xvt_ctl_set_checked(Control(dialog, kRepairAllCases), FALSE);
      break;
    case kRepairAllCases:
      Toggle(dialog, kRepairAllCases);
      xvt_ctl_set_checked(Control(dialog, kRepairOneCases), FALSE);
      break;
    case kRepairSelectAll:
      RepairSetAllChecks(dialog, 1);
      break;
    case kRepairDeselectAll:
      RepairSetAllChecks(dialog, 0);
      break;
    default:
      // The range covers control numbers 5 to 13, the repertory boxes, so it depends on the order
      // of the enum: a control given a number in between would be toggled too. Group boxes and the
      // name label, such as 14 and 3, match nothing and are ignored.
      if ((id >= kRepairSymptoms && id <= kRepairOwnLog) || id == kRepairRemedies || id == kRepairAuthors ||
          id == kRepairPatient || id == kRepairKeynotes) {
        Toggle(dialog, id);
      }
      break;
  }
}

}  // namespace

const LocalizationTable RepairDatabasesLocalization{kRepairDlgRes, kMsgTitle, kEntries};

RepairCasesCalls RepairCasesRunner{RepairCasesDownload, RepairCasesUpload};

// Keeps no state of its own between events; everything is looked up by window, so several of these
// dialogs can be open side by side.
long RepairDatabasesDlgHandler(WINDOW win, EVENT* ev) {
  // While its Repair runs, the dialog takes nothing: the run destroys it
  // when it ends.
  if (RepairIsRunning(win)) return 0;
  switch (ev->type) {
    case E_CREATE:
      OnCreate(win);
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    case E_CONTROL:
      OnControl(win, ev->v.ctl.id);
      break;
    default:
      break;
  }
  return 0;
}

void RepairBrowseRepertory(WINDOW dialog, int control) {
  if (xvt_dlg_create_res(WD_MODAL, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler, 1) == NULL_WIN) {
    xvt_dm_post_error(Message(kMsgCannotOpenDialog));
  }
  // The modal call returns only after dialog 101 has closed, so CurrentCatalog already holds the
  // outcome here, whether chosen or cancelled.
  xvt_vobj_set_title(Control(dialog, control), RepertoryName());
}

// The backslash itself is dropped: ..\patient\patient gives ..\patient. With \top the backslash is
// at position 0, so the result is empty, as it is for a value without one.
std::string RepairBrowseStartFolder(std::string_view value) {
  const size_t slash = value.rfind('\\');
  return slash == std::string_view::npos ? std::string() : std::string(value.substr(0, slash));
}

void RepairBrowseCasOrPatientFile(WINDOW dialog, int control, int kind) {
  const bool patient = kind == kPatientKind;
  // Points at the global array itself, so the write below changes the setting for the whole
  // program. Both arrays need room for kRepairBaseRoom characters and the terminator.
  char* setting = patient ? PatientCatalogName : CasesCatalogName;
  const long labelMessage = patient ? kMsgPatientLabel : kMsgCasesLabel;

  const std::string folder = RepairBrowseStartFolder(setting);
  // Message() shares one buffer: the title is copied before the label is fetched.
  const std::string title = Message(patient ? kMsgPatientBoxTitle : kMsgCasesBoxTitle);
  // Pairs of shown text and pattern, each ended by a zero. The literal's own terminator adds the
  // second zero that closes the list.
  static constexpr char kFilter[] = "(*.da1)\0*.da1\0";
  char answer[kAnswerRoom] = "";
  FileOpenDialog(dialog, title.c_str(), folder.c_str(), kFilter, answer, sizeof answer);
  std::string base = answer;
  // The answer starts empty and stays so on Cancel, which leaves setting and label alone.
  if (base.empty()) return;
  if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
  // The settings hold 59 characters: a longer base would be cut to
  // another file.
  if (base.size() > kRepairBaseRoom) {
    xvt_dm_post_note(FillTemplate(Message(kMsgBaseTooLong), {base}).c_str());
    return;
  }
  // The bound is 60 bytes, 59 characters and the terminator, so after the check above nothing is
  // cut.
  std::snprintf(setting, kRepairBaseRoom + 1, "%s", base.c_str());
  SetFileLabel(dialog, control, labelMessage, setting);
}

// Table boxes, all-cases and keynotes take the same state, but the one-cases box is cleared either
// way, since ticking both cases boxes would break their exclusion.
void RepairSetAllChecks(WINDOW dialog, int on) {
  const BOOLEAN state = on != 0 ? TRUE : FALSE;
  for (int id : kTableBoxes) xvt_ctl_set_checked(Control(dialog, id), state);
  xvt_ctl_set_checked(Control(dialog, kRepairOneCases), FALSE);
  xvt_ctl_set_checked(Control(dialog, kRepairAllCases), state);
  xvt_ctl_set_checked(Control(dialog, kRepairKeynotes), state);
}

// The texts given here are defaults that OnCreate replaces by messages or current values. Control
// numbers must match the enum, because OnControl and the localization pairs find controls by them.
void RepairDatabasesRegisterResources() {
  xvt_res_register_dialog({kRepairDlgRes,
                           W_DIALOG,
                           "Repair databases",
                           0,
                           0,
                           365,
                           244,
                           WIN_FLAG_INVISIBLE,
                           {
                               {kRepairDo, WC_BUTTON, "Repair", 186, 228, 70, 12, CTL_FLAG_DEFAULT},
                               {kRepairRepertoryGroup, WC_GROUPBOX, "Repertory files", 6, 6, 353, 95},
                               {kRepairRepertoryName, WC_TEXT, "Repertory to repair: ", 16, 18, 254, 9},
                               {kRepairBrowseRepertoryButton, WC_BUTTON, "Browse", 300, 18, 54, 12},
                               {kRepairSymptoms, WC_CHECKBOX, "Symptoms", 20, 34, 130, 9},
                               {kRepairWord1, WC_CHECKBOX, "Words in first language", 20, 46, 130, 9},
                               {kRepairWord2, WC_CHECKBOX, "Words in second language", 20, 58, 130, 9},
                               {kRepairExtractions, WC_CHECKBOX, "Extractions", 20, 70, 130, 9},
                               {kRepairViews, WC_CHECKBOX, "Views", 192, 34, 130, 9},
                               {kRepairNotes, WC_CHECKBOX, "Notes", 192, 46, 130, 9},
                               {kRepairLinks, WC_CHECKBOX, "Multimedia links", 192, 58, 130, 9},
                               {kRepairRelations, WC_CHECKBOX, "Concepts links", 192, 70, 130, 9},
                               {kRepairOwnLog, WC_CHECKBOX, "Log file", 20, 82, 130, 9},
                               {kRepairSystemGroup, WC_GROUPBOX, "System files", 6, 104, 352, 45},
                               {kRepairRemedies, WC_CHECKBOX, "Remedies", 20, 118, 130, 9},
                               {kRepairAuthors, WC_CHECKBOX, "Authors", 20, 130, 130, 9},
                               {kRepairPersonalGroup, WC_GROUPBOX, "Personal files", 6, 152, 352, 70},
                               {kRepairPatient, WC_CHECKBOX, "Patient file:", 20, 166, 250, 9},
                               {kRepairBrowsePatient, WC_BUTTON, "Browse", 298, 162, 54, 12},
                               {kRepairOneCases, WC_CHECKBOX, "One cases file:", 20, 178, 250, 9},
                               {kRepairAllCases, WC_CHECKBOX, "All cases files", 20, 190, 250, 9},
                               {kRepairKeynotes, WC_CHECKBOX, "Personal keynotes", 20, 202, 250, 9},
                               {kRepairBrowseCases, WC_BUTTON, "Browse", 298, 178, 54, 12},
                               {kRepairSelectAll, WC_BUTTON, "Select all", 32, 228, 70, 12},
                               {kRepairDeselectAll, WC_BUTTON, "Deselect all", 109, 228, 70, 12},
                               {kRepairCancel, WC_BUTTON, "Cancel", 263, 228, 70, 12},
                           }});
}
