// The frame's busy guard held for a whole scope: the repairs and the merge
// work in progress windows without a task, which hold no guard of their own.
#pragma once

#include "busy.h"

class OperationGuard {
 public:
  OperationGuard() { OperationBegin(); }
  ~OperationGuard() { OperationEnd(); }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
};
