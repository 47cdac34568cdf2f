// The pipe files of user-defined remedies and authors that a run imports
// ("/RUN" fills them, the starters read them).
#include <cstdint>

#include "update_commands.h"

char UserRemediesLog[260] = "";
char UserAuthorsLog[260] = "";

