// What the stand-ins of the frame (run_test_support.cc) let a test of the
// log run see and steer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace run_test {

// Command lines given to ProgramRun, (source, destination) pairs given to
// FileMoveByCopy, and the calls of ExitApplication.
extern std::vector<std::string> ProgramRuns;
extern std::vector<std::pair<std::string, std::string>> Moves;
extern int ExitCalls;
// Called with each ProgressUpdate's current value while the window is open.
extern std::function<void(int32_t current)> OnProgress;
// Forgets what was seen.
void Reset();

}  // namespace run_test
