// The places where a test build's fault hook (fault_hook.h) can step into
// the table engine. The library only asks through this table of calls;
// it stays null, and nothing is asked, unless a test program linked the
// hook and armed it.
#pragma once

#include <string>

struct ZulFaultPoints {
  // A write (save, rewrite, delete, resource put) of the table whose data
  // file is dataPath is about to start: true fails it, nothing written.
  bool (*failWrite)(const std::string& dataPath);
  // A write inside a group answered 0.
  void (*groupWriteDone)();
  // A file of a group commit is about to commit: true fails that commit.
  bool (*failFileCommit)();
  // A file of a group commit has committed.
  void (*fileCommitted)();
};

extern const ZulFaultPoints* g_zulFaultPoints;
