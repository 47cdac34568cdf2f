// What a log run on the headless toolkit showed, for the engine's tests,
// which run against the real frame.
#pragma once

#include <string>
#include <vector>

namespace run_test {

// The command lines of the programs started while the lines were printed
// (the headless back-end prints each start as "start: COMMAND").
std::vector<std::string> Started(const std::vector<std::string>& lines);
// True once the program's one exit routine has run (it closes the message
// table, which a test opens before its run).
bool ProgramEnded();

}  // namespace run_test
