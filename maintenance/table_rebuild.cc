// The Repair menu's table items: one table, the cases file, the patient
// file, or every table but the patient file, each in its own "Working ..."
// dialog.
#include <optional>
#include <string>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "kit.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "rebuild_step.h"
#include "working_dialog.h"
#include "zul.h"

namespace {

constexpr long kMsgNoRepertory = 9870;

// The step of a code that rebuilds one table of the repertory or a
// catalogue (1 to 7 and 10 to 13); none while no repertory is chosen for
// the codes that need its paths.
std::optional<TableRebuildStep> TableStep(int code) {
  // Codes 1 to 5: the descriptor's paths, their indexes deleted first, a
  // missing table reported.
  auto described = [](const char* path, ZulRebuildCall rebuild) {
    return TableRebuildStep{RebuildingLine(path), path, rebuild, {std::string(path) + ".idx"}, false};
  };
  // The others delete nothing and pass a missing table over.
  auto plain = [](std::string line, std::string path, ZulRebuildCall rebuild) {
    return TableRebuildStep{std::move(line), std::move(path), rebuild, {}, true};
  };
  if (code == 12) return plain(RebuildingLine(AuthorCatalogName), AuthorCatalogName, ZulRebuildAuthor);
  if (code == 13) return plain(RebuildingLine(RemedyCatalogName), RemedyCatalogName, ZulRebuildRemed);
  if (CurrentCatalog.CatalogKind != 1) return std::nullopt;
  const RepertoryDescriptor& rep = CurrentCatalog.Repertory;
  const std::string folder = rep.Folder;
  const std::string abbrev = CurrentCatalog.CatalogAbbrev;
  switch (code) {
    case 1:
      return described(rep.SymptomPath, ZulRebuildSymptom);
    case 2:
      return described(rep.Word1Path, ZulRebuildWord);
    case 3:
      return described(rep.Word2Path, ZulRebuildWord);
    case 4:
      return described(rep.ExtractPath, ZulRebuildExtract);
    case 5:
      return described(rep.ViewPath, ZulRebuildView);
    case 6:
      // The line names LogFileDir, the log rebuilt lies in NetLogFileDir.
      return plain(RebuildingLine(LogFileDir) + "\\" + abbrev, std::string(NetLogFileDir) + "\\" + abbrev,
                   ZulRebuildRlog);
    case 7:
      return plain(RebuildingLine(folder) + "note", folder + "Note", ZulRebuildNote);
    case 10:
      return plain(RebuildingLine(folder) + "link", folder + "Link", ZulRebuildLink);
    case 11:
      return plain(RebuildingLine(folder) + "extrspt", folder + "ExtrSpt", ZulRebuildExSp);
    default:
      return std::nullopt;
  }
}

// One command's note that the repertory's tables were passed over, once.
class NoRepertoryNote {
 public:
  void Tell() {
    if (told_) return;
    told_ = true;
    xvt_dm_post_note(Message(kMsgNoRepertory));
  }

 private:
  bool told_ = false;
};

void RebuildTable(int code, bool single, NoRepertoryNote& noRepertory) {
  const std::optional<TableRebuildStep> step = TableStep(code);
  if (!step) {
    noRepertory.Tell();
    return;
  }
  RunTableRebuildStep(*step, single);
}

// Both cases tables in one dialog; the second is rebuilt whatever the
// first did.
void RebuildCases(bool single) {
  const std::string base = CasesCatalogName;
  const std::string line = RebuildingLine(base);
  OpenWorkingDlg((line + " 1").c_str());
  RebuildDeleteFile(base + ".id1");
  RebuildDeleteFile(base + ".id2");
  if (ZulRebuildCas1(base.c_str(), 0, 1) != 0) {
    const int code = KovraError;
    RebuildArrowCursor();
    RebuildFailureNote(base, code);
  }
  WorkingDlgSetText((line + " 2").c_str());
  if (ZulRebuildCas2(base.c_str(), 0, 1) == 0) {
    RebuildArrowCursor();
    if (single) RebuildSuccessNote(base);
  } else {
    const int code = KovraError;
    RebuildArrowCursor();
    RebuildFailureNote(base, code);
  }
  CloseWorkingDlg();
}

// The patient file's four tables form a chain: the first failure ends it.
// The seven diagnosis definitions follow, each failure noted, then the
// success note.
void RebuildPatientFile() {
  const std::string base = PatientCatalogName;
  const std::string line = RebuildingLine(base);
  constexpr ZulRebuildCall kChain[] = {ZulRebuildPatient, ZulRebuildConsultation, ZulRebuildDiag, ZulRebuildPrem};
  OpenWorkingDlg((line + " 1").c_str());
  for (size_t i = 0; i < std::size(kChain); ++i) {
    if (kChain[i](base.c_str(), 0, 1) != 0) {
      const int code = KovraError;
      RebuildArrowCursor();
      RebuildFailureNote(base, code);
      CloseWorkingDlg();
      return;
    }
    WorkingDlgSetText((line + " " + std::to_string(i + 2)).c_str());
  }
  const std::string diagnoses = DiagnoseCatalogName;
  for (int n = 1; n <= 7; ++n) {
    if (ZulRebuildDefDiag((diagnoses + std::to_string(n)).c_str(), 0, 1) != 0) {
      const int code = KovraError;
      RebuildArrowCursor();
      RebuildFailureNote(diagnoses, code);
    }
  }
  RebuildArrowCursor();
  RebuildSuccessNote(base);
  CloseWorkingDlg();
}

}  // namespace

void RebuildTablesByCode(int code) {
  if (RefuseIfOperationRunning()) return;
  const OperationGuard guard;
  NoRepertoryNote noRepertory;
  switch (code) {
    case 0:
      RebuildCases(false);
      for (int table : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13}) RebuildTable(table, false, noRepertory);
      break;
    case 8:
      RebuildCases(true);
      break;
    case 9:
      RebuildPatientFile();
      break;
    default:
      if ((code >= 1 && code <= 7) || (code >= 10 && code <= 13)) RebuildTable(code, true, noRepertory);
      break;
  }
  RebuildArrowCursor();
}
