// Menu bar 1000 of the task window, as the toolkit gets it. Its commands
// are dispatched by the program's own layer.
#include "menu.h"

#include <vector>

namespace {

// Builds a constant tree of five menus, which MenuRegisterResources hands to the toolkit;
// MenuLocalize later replaces the texts in a window's menu tree by position, not by tag. The order
// here is therefore tied to MenuMsgIdTable: Exit, at position 5 of menu 0, takes id 3128 from
// index 0 * 20 + 5. An entry inserted, removed or moved, this separator included, shifts the texts
// after it unless the id row changes too. The Repair menu already fills its 20 positions, so one
// more entry there needs wider rows and a larger count per menu.
const KIT_MENU_RES kSeparator{0, nullptr, {}, true};

// The texts of language 1, with "&" before the mnemonic letter.
const std::vector<KIT_MENU_RES> kMenuBar{
    {kMenuFile,
     "&File",
     {
         {kItemOpenRepertory, "Open &repertory..."},
         kSeparator,
         {kItemAutoLocalization, "Automatic network localization..."},
         {kItemManualLocalization, "Manua&l network localization..."},
         kSeparator,
         {kItemExit, "E&xit"},
     }},
    {kMenuUpdate,
     "&Update",
     {
         {kItemUpdateOwnLog, "Update repertor&y from your log file"},
         {kItemUpdateOtherLog, "Update &repertory from another log file"},
         {kItemUpdateTextFile, "Upda&te from a text file..."},
         kSeparator,
         {kItemTransferAdditions, "Transfer your additions to the new repertory"},
         kSeparator,
         {kItemUserRemedies, "Up&date user defined remedies"},
         {kItemUserAuthors, "Upd&ate user defined authors"},
         kSeparator,
         {kItemMergeCases, "Merge a catalogue of cases"},
     }},
    {kMenuRepair,
     "&Repair",
     {
         {kItemRepairSelection, "Advanced repair selection..."},
         kSeparator,
         {kItemRebuildSymptoms, "Symptom&s"},
         {kItemRebuildWord1, "Word in language &1"},
         {kItemRebuildWord2, "Word in language &2"},
         {kItemRebuildExtractions, "E&xtractions"},
         {kItemRebuildViews, "&Views"},
         {kItemRebuildLog, "Log Fi&le"},
         {kItemRebuildNotes, "&Notes"},
         {kItemRebuildMedia, "Multi &media links"},
         {kItemRebuildConcepts, "C&oncepts-symptoms"},
         kSeparator,
         {kItemRebuildPatients, "&Patient File"},
         kSeparator,
         {kItemRebuildCases, "&Cases"},
         kSeparator,
         {kItemRebuildAuthors, "Aut&hors"},
         {kItemRebuildRemedies, "&Remedies"},
         kSeparator,
         {kItemRebuildAll, "All t&ables"},
     }},
    {kMenuList,
     "&List",
     {
         {kItemListComplete, "&Complete list of the log file"},
         {kItemListForDate, "List of the log file for a specific &date"},
         {kItemListCustom, "Custom &list of the log file"},
         {kItemLogStatistics, "Stati&stics on the log file"},
     }},
    {kMenuBackup,
     "&Backup",
     {
         {kItemBackup, "Backup files ..."},
         {kItemRestore, "Restore files ..."},
     }},
};

}  // namespace

// Call it before xvt_app_create, so that the bar is known when the task window's creation event
// localizes it. kMenuBar is a vector built during static initialization, so a call from another
// file's static initializer could find it not yet constructed.
void MenuRegisterResources() { xvt_res_register_menubar(KIT_TASK_MENUBAR, kMenuBar); }
