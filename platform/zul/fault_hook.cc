// The test-only fault hook: counters behind the engine's fault points.
#include "fault_hook.h"

#include <unistd.h>

#include "fault_points.h"
#include "win.h"

namespace {

struct Armed {
  std::string failPath;
  int failSave = 0;  // writes of failPath left before the failing one
  int exitSave = 0;
  int exitSaveStatus = 0;
  int failCommit = 0;
  int exitCommit = 0;
  int exitCommitStatus = 0;
};
Armed g_armed;

// Counts one event down: true when it is the armed one.
bool Fires(int& left) { return left > 0 && --left == 0; }

bool FailWrite(const std::string& dataPath) {
  return dataPath == g_armed.failPath && Fires(g_armed.failSave);
}
void GroupWriteDone() {
  if (Fires(g_armed.exitSave)) _exit(g_armed.exitSaveStatus);
}
bool FailFileCommit() { return Fires(g_armed.failCommit); }
void FileCommitted() {
  if (Fires(g_armed.exitCommit)) _exit(g_armed.exitCommitStatus);
}

constexpr ZulFaultPoints kPoints{&FailWrite, &GroupWriteDone, &FailFileCommit, &FileCommitted};

void Arm() { g_zulFaultPoints = &kPoints; }

}  // namespace

void ZulFaultFailSave(const ZulRecordKind& kind, const char* base, int k) {
  g_armed.failPath = WinNativePath(std::string(base) + kind.dataExt);
  g_armed.failSave = k;
  Arm();
}

void ZulFaultExitAfterGroupSave(int k, int status) {
  g_armed.exitSave = k;
  g_armed.exitSaveStatus = status;
  Arm();
}

void ZulFaultFailFileCommit(int k) {
  g_armed.failCommit = k;
  Arm();
}

void ZulFaultExitAfterFileCommit(int k, int status) {
  g_armed.exitCommit = k;
  g_armed.exitCommitStatus = status;
  Arm();
}

void ZulFaultDisarm() {
  g_armed = Armed{};
  g_zulFaultPoints = nullptr;
}
