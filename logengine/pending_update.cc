// Shared run state and stand-ins for the features the starters call that
// are not built yet, under their final names. The state is weak so that
// the feature that owns it, once built, defines it.
#include <cstdint>

#include "update_commands.h"

__attribute__((weak)) char OldRepAbbrev[11] = "";
__attribute__((weak)) char UserRemediesLog[260] = "";
__attribute__((weak)) char UserAuthorsLog[260] = "";

// The text run: until it is built a text listing runs nothing.
void ApplyTextLogFile() {}

// As if both backup options were off.
void BackupBeforeUpdate(const char* /*folder*/, const char* /*abbrev*/) {}

void ImportUserRemedies() {}
void ImportUserAuthors() {}
