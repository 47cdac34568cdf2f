// The companion analysis library the frame talks to. Its analysis window
// is not part of this system: these stand in for it and keep the frame
// working (nothing is ever visible, the upper-left point is the origin,
// no results arrive).
#pragma once

// Not 0 while the analysis window is visible: always 0 here.
int DllIsAnalysisVisible();
// Shows (non-zero) or hides the analysis window; there is none to show.
void DllShowAnalysis(int show, int mode);
// The upper-left point that maximized windows keep clear: 0, 0.
int DllGetUpperLeftPoint(int* y, int* x);
// Takes a result the analysis window sent; none is ever sent.
void DllPwtReceiveLumoResult();
