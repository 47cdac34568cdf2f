// The Repair command of dialog 113: the ticked rows in their fixed order,
// each table through the "Working ..." dialog, the cases repair for the
// cases rows, and the summary note.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "rebuild_step.h"
#include "repair_dialog.h"
#include "win.h"
#include "working_dialog.h"
#include "zul.h"

namespace {

constexpr long kMsgAllRepaired = 6763;
constexpr long kMsgSomeFailed = 6764;
constexpr long kMsgNoRepertory = 9870;

// PatientFile appends 1 to this number to DiagnoseCatalogName, one diagnosis table for each.
constexpr int kDiagnosisTables = 7;
constexpr char kKeynotesBase[] = "..\\data\\keynotes\\personal";

// The dialogs whose Repair runs now.
std::set<WINDOW> Running;

bool Ticked(WINDOW dialog, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dialog, id)) != FALSE; }

// One table row of the map: its box, whether it needs the repertory's
// paths, and its step (the index is the base + ".idx").
struct TableRow {
  int control;
  bool needsRepertory;
  TableRebuildStep step;
};

// A base of ..\data\vel92\symptom gives a step that lists ..\data\vel92\symptom.idx as its index.
// With passMissing false a missing table is reported as a failure; with true it is passed over.
TableRow Row(int control, bool needsRepertory, std::string line, const std::string& base, ZulRebuildCall rebuild,
             bool passMissing) {
  return {control, needsRepertory, {std::move(line), base, rebuild, {base + ".idx"}, passMissing}};
}

// Before the patient file: the map's rows 1 to 11.
std::vector<TableRow> TableRows() {
  const RepertoryDescriptor& rep = CurrentCatalog.Repertory;
  const std::string folder = rep.Folder;
  const std::string log = std::string(LogFileDir) + "\\" + CurrentCatalog.CatalogAbbrev;
  // Run goes through the rows in this order, so moving one changes the order of the rebuilds.
  return {
      Row(kRepairSymptoms, true, RebuildingLine(rep.SymptomPath), rep.SymptomPath, ZulRebuildSymptom, false),
      Row(kRepairWord1, true, RebuildingLine(rep.Word1Path), rep.Word1Path, ZulRebuildWord, false),
      Row(kRepairWord2, true, RebuildingLine(rep.Word2Path), rep.Word2Path, ZulRebuildWord, false),
      Row(kRepairExtractions, true, RebuildingLine(rep.ExtractPath), rep.ExtractPath, ZulRebuildExtract, false),
      Row(kRepairViews, true, RebuildingLine(rep.ViewPath), rep.ViewPath, ZulRebuildView, true),
      Row(kRepairOwnLog, true, RebuildingLine(log), log, ZulRebuildRlog, true),
      Row(kRepairNotes, true, RebuildingLine(folder) + "note", folder + "Note", ZulRebuildNote, true),
      Row(kRepairLinks, true, RebuildingLine(folder) + "link", folder + "Link", ZulRebuildLink, true),
      Row(kRepairRelations, true, RebuildingLine(folder) + "extrspt", folder + "ExtrSpt", ZulRebuildExSp, true),
      Row(kRepairRemedies, false, RebuildingLine(RemedyCatalogName), RemedyCatalogName, ZulRebuildRemed, true),
      Row(kRepairAuthors, false, RebuildingLine(AuthorCatalogName), AuthorCatalogName, ZulRebuildAuthor, true),
  };
}

// Carries out one Repair command for one dialog. Run reads the ticks and works through the table
// rows, the patient file, the keynotes and the cases files in turn. Failures of the table rebuilds
// add up in errors_ and stop nothing; RepairSelectedTables reads the total afterwards to pick the
// summary note.
class Repair {
 public:
  explicit Repair(WINDOW dialog) : dialog_(dialog) {}

  void Run() {
    const bool haveRepertory = CurrentCatalog.CatalogKind == 1;
    bool toldNoRepertory = false;
    for (const TableRow& row : TableRows()) {
      if (!Ticked(dialog_, row.control)) continue;
      // Rows that need no repertory, remedies and authors, still run when none is chosen. Five
      // ticked repertory rows then give one note and add 1 to errors_.
      if (row.needsRepertory && !haveRepertory) {
        // Said once for all the repertory's rows, and counted once.
        if (!toldNoRepertory) {
          RebuildArrowCursor();
          xvt_dm_post_note(Message(kMsgNoRepertory));
          ++errors_;
        }
        toldNoRepertory = true;
        continue;
      }
      // The false leaves out the success note that a single menu command shows, as the summary
      // note follows at the end.
      Count(RunTableRebuildStep(row.step, false));
    }
    if (Ticked(dialog_, kRepairPatient)) PatientFile();
    if (Ticked(dialog_, kRepairKeynotes)) {
      Count(RunTableRebuildStep({RebuildingLine(kKeynotesBase),
                                 kKeynotesBase,
                                 ZulRebuildKeynote,
                                 {std::string(kKeynotesBase) + ".idx"},
                                 true},
                                false));
    }
    if (Ticked(dialog_, kRepairOneCases)) OneCasesFile();
    if (Ticked(dialog_, kRepairAllCases)) AllCasesFiles();
  }

  int errors() const { return errors_; }

 private:
  void Count(StepResult result) {
    if (result == StepResult::kFailed) ++errors_;
  }
  // A rebuild returns 0 on success. The note names reported, not base: for ..\system\diag3 it says
  // ..\system\diag.
  void Call(ZulRebuildCall rebuild, const std::string& base, const std::string& reported) {
    if (rebuild(base.c_str(), 0, 1) == 0) return;
    // Read before the cursor and note calls, so nothing they do can change the code that is
    // reported.
    const int code = KovraError;
    RebuildArrowCursor();
    RebuildFailureNote(reported, code);
    ++errors_;
  }

  // In one dialog; every call runs, whatever the one before it did.
  void PatientFile() {
    const std::string base = PatientCatalogName;
    const std::string line = RebuildingLine(base);
    struct Part {
      const char* index;
      ZulRebuildCall rebuild;
    };
    // Each part's index is deleted just before its own rebuild, so an earlier failure leaves the
    // later indexes in place until their turn. The position gives the dialog's number, 1 to 4; the
    // diagnosis tables share 5.
    static constexpr Part kParts[] = {{".id3", ZulRebuildPatient},
                                      {".id4", ZulRebuildConsultation},
                                      {".id5", ZulRebuildDiag},
                                      {".id6", ZulRebuildPrem}};
    OpenWorkingDlg((line + " 1").c_str());
    int step = 1;
    for (const Part& part : kParts) {
      if (step > 1) WorkingDlgSetText((line + " " + std::to_string(step)).c_str());
      RebuildDeleteFile(base + part.index);
      Call(part.rebuild, base, base);
      ++step;
    }
    WorkingDlgSetText((line + " 5").c_str());
    const std::string diagnoses = DiagnoseCatalogName;
    for (int n = 1; n <= kDiagnosisTables; ++n) Call(ZulRebuildDefDiag, diagnoses + std::to_string(n), diagnoses);
    RebuildArrowCursor();
    CloseWorkingDlg();
  }

  // The value download returns goes straight into upload, so the two calls must stay in this
  // order. Nothing here adds to errors_.
  static void RepairCases(const std::string& base) {
    const int32_t read = RepairCasesRunner.download(base.c_str(), kRepairCasesDump);
    RepairCasesRunner.upload(base.c_str(), kRepairCasesDump, read);
  }

  void OneCasesFile() {
    xvt_vobj_set_visible(dialog_, FALSE);
    RepairCases(CasesCatalogName);
    xvt_vobj_set_visible(dialog_, TRUE);
  }

  // The repairs make and delete files in the folder: every name is found
  // before the first one runs.
  static void AllCasesFiles() {
    const std::string value = CasesCatalogName;
    const size_t slash = value.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
    // The folder may be relative, so the startup directory is set again before the search, each
    // repair and the final deletes.
    xvt_fsys_set_dir_startup();
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const WinFindHandle search = FindFirstFileA((folder + "*.da1").c_str(), &found);
    // With no match there is no handle to close and names stays empty.
    if (search != INVALID_HANDLE_VALUE) {
      // FindFirstFileA has already filled found with the first match, so it is stored before the
      // next is asked for.
      do {
        names.emplace_back(found.cFileName);
      } while (FindNextFileA(search, &found) != 0);
      FindClose(search);
    }
    for (const std::string& name : names) {
      // The length test keeps size() - 4 below from wrapping round. Names containing the dump's
      // own name are left out, since that file is the repairs' working copy.
      if (name.size() < 4 || name.back() == '_' || name.find(kRepairCasesDump) != std::string::npos) continue;
      xvt_fsys_set_dir_startup();
      // Cuts off the four characters of the extension: repert.da1 becomes repert, the base both
      // runner calls expect.
      RepairCases(folder + name.substr(0, name.size() - 4));
    }
    xvt_fsys_set_dir_startup();
    for (const char* ext : {".da1", ".da2", ".id1", ".id2"}) RebuildDeleteFile(folder + kRepairCasesDump + ext);
  }

  WINDOW dialog_;
  int errors_ = 0;
};

}  // namespace

bool RepairIsRunning(WINDOW dialog) { return Running.contains(dialog); }

void RepairSelectedTables(WINDOW dialog) {
  if (RefuseIfOperationRunning()) return;
  // Held until the function returns, so the summary note and the dialog's destruction are still
  // covered.
  OperationGuard guard;
  // Entered before the dialog is disabled and erased before it is destroyed, so RepairIsRunning
  // answers true throughout the repairs and the summary note, and false once destruction begins.
  Running.insert(dialog);
  xvt_vobj_set_enabled(dialog, FALSE);
  Repair repair(dialog);
  repair.Run();
  RebuildArrowCursor();
  xvt_dm_post_note(Message(repair.errors() == 0 ? kMsgAllRepaired : kMsgSomeFailed));
  Running.erase(dialog);
  xvt_vobj_destroy(dialog);
}
