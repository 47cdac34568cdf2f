// The rebuild step that the Repair menu's table items and the list-file
// rebuild share: the "Working ..." dialog around one rebuild call, the index
// files deleted before it, and the notes after it.
#pragma once

#include <string>
#include <vector>

// A rebuild call of the data library: (base, 0, 1), 0 on success, else
// the code is in KovraError.
using ZulRebuildCall = int (*)(const char* base, int access, int indexed);

struct TableRebuildStep {
  std::string line;                      // the dialog's second line
  std::string path;                      // given to the call; fills the notes
  ZulRebuildCall rebuild = nullptr;
  std::vector<std::string> deleteFirst;  // stored paths; missing ones are no error
  bool missingPassedOver = false;        // KovraError 12 shows no note
};

// What a step reported.
enum class StepResult { kRebuilt, kFailed, kPassedOver };

// Opens the dialog, deletes, rebuilds and closes the dialog. A failure shows
// note 3001 (path, KovraError) unless passed over; a success shows note
// 3002 (path) when successNote is set.
StepResult RunTableRebuildStep(const TableRebuildStep& step, bool successNote);

// The pieces of a step, for the steps of several calls in one dialog.
void RebuildArrowCursor();
void RebuildFailureNote(const std::string& path, int code);
void RebuildSuccessNote(const std::string& path);
// Through the file layer (its case rules); a missing file is no error.
void RebuildDeleteFile(const std::string& path);
// Message 3003 filled with what.
std::string RebuildingLine(const std::string& what);
