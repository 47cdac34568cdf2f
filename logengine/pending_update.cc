// Shared run state and stand-ins for the features the starters call that
// are not built yet, under their final names; the feature that owns one
// moves it out of here when it lands.
#include <cstdint>

#include "update_commands.h"

char UserRemediesLog[260] = "";
char UserAuthorsLog[260] = "";

