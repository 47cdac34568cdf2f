// Stand-ins for the companion analysis library.
#include "companion.h"

int DllIsAnalysisVisible() { return 0; }

void DllShowAnalysis(int, int) {}

int DllGetUpperLeftPoint(int* y, int* x) {
  if (y != nullptr) *y = 0;
  if (x != nullptr) *x = 0;
  return 0;
}

void DllPwtReceiveLumoResult() {}
