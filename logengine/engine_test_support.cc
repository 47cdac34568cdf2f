// The frame's settings the engine reads, for test programs that do not
// link the frame. Weak, so a test file that defines them itself wins.
#include <cstdint>

#include "zul.h"

__attribute__((weak)) ZulHandle MessageTable = 0;
__attribute__((weak)) uint8_t Language = 1;
__attribute__((weak)) char DateFormat[25] = "dd.mm.yyyy";
