// The saves of one log record as one unit of change, shared by the
// appliers.
#pragma once

#include "zul.h"

// Opens a unit (ZulUnitBegin), kept when the applier ends unless it was
// undone. A unit begun inside another joins it, so a caller may hold the
// record's unit itself.
class RecordUnit {
 public:
  RecordUnit() : open_(ZulUnitBegin() == kZulOk) {}
  ~RecordUnit() {
    if (open_) ZulUnitEnd(1);
  }
  RecordUnit(const RecordUnit&) = delete;
  RecordUnit& operator=(const RecordUnit&) = delete;
  // 0 kept, else the code of the commit that failed (nothing was kept).
  int Keep() {
    if (!open_) return kZulOk;
    open_ = false;
    return ZulUnitEnd(1);
  }
  // Undoes every save of the record; KovraError stays the failure's code.
  void Undo() {
    if (!open_) return;
    open_ = false;
    const int code = KovraError;
    ZulUnitEnd(0);
    KovraError = code;
  }

 private:
  bool open_;
};
