// Menu bar 1000 of the task window: its tags, the resources its commands
// open, and its registration. The dispatch is the program's (app/).
#pragma once

#include "kit.h"

// Menu tags of the titles and items of menu bar 1000.
enum MenuTag : MENU_TAG {
  kMenuFile = 1001,
  kMenuRepair = 1002,
  kMenuList = 1003,
  kMenuUpdate = 1004,
  kMenuBackup = 1041,

  kItemOpenRepertory = 1009,
  kItemAutoLocalization = 1038,
  kItemManualLocalization = 1024,
  kItemExit = 1012,

  kItemUpdateOwnLog = 1031,
  kItemUpdateOtherLog = 1033,
  kItemUpdateTextFile = 1037,
  kItemTransferAdditions = 1040,
  kItemUserRemedies = 1030,
  kItemUserAuthors = 1032,
  kItemMergeCases = 1045,

  kItemRepairSelection = 1046,
  kItemRebuildSymptoms = 1006,
  kItemRebuildWord1 = 1005,
  kItemRebuildWord2 = 1007,
  kItemRebuildExtractions = 1008,
  kItemRebuildViews = 1010,
  kItemRebuildLog = 1013,
  kItemRebuildNotes = 1014,
  kItemRebuildMedia = 1027,
  kItemRebuildConcepts = 1028,
  kItemRebuildPatients = 1019,
  kItemRebuildCases = 1021,
  kItemRebuildAuthors = 1034,
  kItemRebuildRemedies = 1035,
  kItemRebuildAll = 1016,

  kItemListComplete = 1017,
  kItemListForDate = 1025,
  kItemListCustom = 1018,
  kItemLogStatistics = 1023,

  kItemBackup = 1042,
  kItemRestore = 1043,
};

// Resources the menus open.
inline constexpr int kCustomLogDlg = 106;
inline constexpr int kFileLocalizationWin = 109;
inline constexpr int kTransferDlg = 110;
inline constexpr int kLogPrefsDlg = 111;
inline constexpr int kBackupRestoreDlg = 112;
inline constexpr int kRepairDatabasesDlg = 113;

// Registers menu bar 1000 with the toolkit (before the task window exists).
void MenuRegisterResources();
