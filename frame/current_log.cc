// The log that the List and Repair commands and "/BUILD" act on; it has no
// feature of its own to live in.
#include "frame.h"

char CurrentLogFile[260] = "";
