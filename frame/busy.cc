#include "busy.h"

#include "frame.h"

namespace {
int running = 0;
constexpr long kMsgOperationRunning = 9801;  // our own text, beside the family's ids
}  // namespace

void OperationBegin() { ++running; }
void OperationEnd() {
  if (running > 0) --running;
}
bool OperationIsRunning() { return running > 0; }

bool RefuseIfOperationRunning() {
  if (running == 0) return false;
  xvt_dm_post_note(Message(kMsgOperationRunning));
  return true;
}
