// Stand-ins of the frame for the log run's tests. Weak, so a test file
// (or another stand-in file) that defines one itself wins.
#include "run_test_support.h"

#include "frame_links.h"

namespace run_test {
std::vector<std::string> ProgramRuns;
std::vector<std::pair<std::string, std::string>> Moves;
int ExitCalls = 0;
std::function<void(int32_t)> OnProgress;
void Reset() {
  ProgramRuns.clear();
  Moves.clear();
  ExitCalls = 0;
  OnProgress = {};
}
}  // namespace run_test

namespace {
bool progressOpen = false;
}

__attribute__((weak)) char CurrentLogFile[260] = "";
__attribute__((weak)) CatalogRecord CurrentCatalog{};
__attribute__((weak)) char RemedyCatalogName[60] = "";
__attribute__((weak)) char AuthorCatalogName[60] = "";
__attribute__((weak)) char CatalogCatalogName[60] = "";
__attribute__((weak)) char NetLogFileDir[60] = "";
__attribute__((weak)) int32_t ProgressContinue = 0;

// As the frame's: the task runs inside the creation.
__attribute__((weak)) int ProgressCreate(std::function<void(WINDOW)> task) {
  if (progressOpen) return 1;
  progressOpen = true;
  ProgressContinue = 1;
  if (task) task(NULL_WIN);
  return 0;
}
__attribute__((weak)) void ProgressUpdate(int32_t current, int32_t /*total*/, const char* /*line1*/,
                                          const char* /*line2*/) {
  if (progressOpen && run_test::OnProgress) run_test::OnProgress(current);
}
__attribute__((weak)) void ProgressClose() { progressOpen = false; }
__attribute__((weak)) uint32_t ProgramRun(const char* commandLine) {
  run_test::ProgramRuns.emplace_back(commandLine);
  return 33;
}
__attribute__((weak)) int FileMoveByCopy(const char* source, const char* destination) {
  run_test::Moves.emplace_back(source, destination);
  return 0;
}
__attribute__((weak)) void ExitApplication() { ++run_test::ExitCalls; }
