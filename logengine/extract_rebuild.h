// The rebuild of the current repertory's extraction table from the remedy
// lists of its symptoms, at the end of a "/RUN" that asks for it
// (RebuildExtractTable, run_engine.h).
#pragma once

#include <string>

// The table the rebuild fills beside the extraction table at extractPath
// before it takes that table's place.
std::string ExtractWorkTable(const std::string& extractPath);
