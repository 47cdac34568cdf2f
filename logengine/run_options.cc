#include "rlog.h"

// The run options come with the log runs; until then every mode is set.
int InitRunOptions(int /*mode*/) { return 1; }
