#include "rebuild_step.h"

#include "fill.h"
#include "frame.h"
#include "kit.h"
#include "win.h"
#include "working_dialog.h"
#include "zul.h"

namespace {

constexpr long kMsgRebuildFailed = 3001;  // the table's path, the library's code
constexpr long kMsgRebuilt = 3002;        // the table's path
constexpr long kMsgRebuilding = 3003;     // what is rebuilt

}  // namespace

void RebuildArrowCursor() {
  xvt_win_set_cursor(reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)), CURSOR_ARROW);
}

void RebuildFailureNote(const std::string& path, int code) {
  xvt_dm_post_note(FillTemplate(Message(kMsgRebuildFailed), {path, code}).c_str());
}

void RebuildSuccessNote(const std::string& path) {
  xvt_dm_post_note(FillTemplate(Message(kMsgRebuilt), {path}).c_str());
}

void RebuildDeleteFile(const std::string& path) { DeleteFileA(path.c_str()); }

std::string RebuildingLine(const std::string& what) { return FillTemplate(Message(kMsgRebuilding), {what}); }

StepResult RunTableRebuildStep(const TableRebuildStep& step, bool successNote) {
  OpenWorkingDlg(step.line.c_str());
  for (const std::string& file : step.deleteFirst) RebuildDeleteFile(file);
  StepResult result = StepResult::kRebuilt;
  if (step.rebuild(step.path.c_str(), 0, 1) == 0) {
    RebuildArrowCursor();
    if (successNote) RebuildSuccessNote(step.path);
  } else {
    const int code = KovraError;
    if (step.missingPassedOver && code == kZulFileMissing) {
      // The table is not there: nothing to say, and the wait cursor stays
      // until the next step or the end of the command.
      result = StepResult::kPassedOver;
    } else {
      RebuildArrowCursor();
      RebuildFailureNote(step.path, code);
      result = StepResult::kFailed;
    }
  }
  CloseWorkingDlg();
  return result;
}
