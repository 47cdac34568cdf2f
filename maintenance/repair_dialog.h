// Dialog 113 "Repair databases": the tables to repair ticked by the user,
// then rebuilt one after the other in a fixed order, with the cases repair
// for one cases file or for every cases file of the cases folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit.h"
#include "localize.h"

inline constexpr int kRepairDlgRes = 113;

// Controls of dialog 113.
enum RepairDlgControl : int {
  kRepairDo = 1,
  kRepairRepertoryGroup = 2,
  kRepairRepertoryName = 3,
  kRepairBrowseRepertoryButton = 4,
  kRepairSymptoms = 5,
  kRepairWord1 = 6,
  kRepairWord2 = 7,
  kRepairExtractions = 8,
  kRepairViews = 9,
  kRepairNotes = 10,
  kRepairLinks = 11,
  kRepairRelations = 12,
  kRepairOwnLog = 13,
  kRepairSystemGroup = 14,
  kRepairRemedies = 15,
  kRepairAuthors = 16,
  kRepairPersonalGroup = 17,
  kRepairPatient = 18,
  kRepairBrowsePatient = 19,
  kRepairOneCases = 20,
  kRepairAllCases = 21,
  kRepairKeynotes = 22,
  kRepairBrowseCases = 23,
  kRepairSelectAll = 24,
  kRepairDeselectAll = 25,
  kRepairCancel = 26,
};

extern const LocalizationTable RepairDatabasesLocalization;

// The cases repair that rows 14 and 15 run: RepairCasesDownload and
// RepairCasesUpload unless a test puts its own pair here.
struct RepairCasesCalls {
  std::function<int32_t(const char* base, const char* dump)> download;
  std::function<void(const char* base, const char* dump, int32_t total)> upload;
};
extern RepairCasesCalls RepairCasesRunner;
// The dump base both cases rows pass: bare, so that the temporary tables
// lie beside the cases file whatever its folder is called.
inline constexpr char kRepairCasesDump[] = "casetmp";
// The longest base path the patient and cases settings hold.
inline constexpr size_t kRepairBaseRoom = 59;

// Opens dialog 101 modally and then names the current repertory in the
// control, whatever the choice did.
void RepairBrowseRepertory(WINDOW dialog, int control);
// The file box for the patient file (kind 1) or the cases file (any other
// kind); the chosen file's base path becomes the setting's value in memory
// and the control's label.
void RepairBrowseCasOrPatientFile(WINDOW dialog, int control, int kind);
// The folder the file box of a Browse opens in: the setting's value up to
// its last backslash, empty without one.
std::string RepairBrowseStartFolder(std::string_view value);
// Ticks (on 1) or unticks (0) every box; on ticks "All cases files" and
// unticks "One cases file".
void RepairSetAllChecks(WINDOW dialog, int on);

// The Repair command: rebuilds the ticked rows, shows the summary note and
// destroys the dialog. Meanwhile the dialog is disabled and its events are
// ignored.
void RepairSelectedTables(WINDOW dialog);
// Whether the dialog's Repair is running.
bool RepairIsRunning(WINDOW dialog);
