// Kept apart from the listing itself so that only the programs that list
// with the frame's settings need them linked.
#include "engine_state.h"
#include "text_listing.h"

TextListingSettings EngineListingSettings() { return {MessageTable, Language, DateFormat}; }
