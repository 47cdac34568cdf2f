// The end of an unattended run: the log it ran goes out of the log folder
// so that the next job does not run it again.
#include <string>

#include "batch_jobs.h"
#include "error_report.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "kit.h"
#include "win.h"

namespace {

constexpr long kMsgLogNotMoved = 9923;  // log, folder

// Both files or neither: a log whose index stayed behind would be run
// again without its data, or the other way round.
bool MoveBoth(const std::string& from, const std::string& to) {
  const std::string dat = ".dat";
  const std::string idx = ".idx";
  const int data = FileMoveByCopy((from + dat).c_str(), (to + dat).c_str());
  if (data != 0) {
    // The copy made before the source refused to go is no move.
    if (data == kMoveDeleteFailed) DeleteFileA((to + dat).c_str());
    return false;
  }
  const int index = FileMoveByCopy((from + idx).c_str(), (to + idx).c_str());
  if (index == 0) return true;
  if (index == kMoveDeleteFailed) DeleteFileA((to + idx).c_str());
  FileMoveByCopy((to + dat).c_str(), (from + dat).c_str());
  return false;
}

}  // namespace

void MoveLogToDone() {
  const std::string log = CurrentLogFile;
  const size_t cut = log.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? "done" : log.substr(0, cut) + "\\done";
  const std::string name = cut == std::string::npos ? log : log.substr(cut + 1);
  // The first run of a log folder finds no "done" in it.
  if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(folder.c_str(), nullptr);
  if (!MoveBoth(log, folder + "\\" + name)) {
    xvt_dm_post_note(FillTemplate(RlogMessageText(kMsgLogNotMoved), {log, folder}).c_str());
  }
}
