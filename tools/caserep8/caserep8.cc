// caserep8.bat, our own: the batch program the cases repair hands a copy
// of a cases file to. It rebuilds both index files of the cases file named
// by its one argument (a stored path such as "..\cases\casedbr", taken from
// the current folder) and then makes the marker "caserep.ok" in the current
// folder, which tells the repair that it is done. A rebuild that fails
// leaves the marker unmade and the exit status non-zero, so the repair
// never pairs the data with an index that was not made.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "win.h"
#include "zul.h"

namespace {

constexpr const char* kMarker = "caserep.ok";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::cerr << "usage: caserep8.bat BASE   rebuilds BASE.id1 and BASE.id2, then makes " << kMarker << "\n";
    return 2;
  }
  const std::string base = argv[1];
  DbInitialize(0, 0, 0, "caserep8", nullptr, 0);
  ZulSetReportHook([](std::string_view line) { std::cerr << "caserep8: " << line << "\n"; });
  struct Table {
    int (*rebuild)(const char*, int, int);
    const char* dataExt;
  } tables[] = {{&ZulRebuildCas1, ".da1"}, {&ZulRebuildCas2, ".da2"}};
  for (const Table& t : tables) {
    const int code = t.rebuild(base.c_str(), 0, 1);
    if (code != 0) {
      std::cerr << "caserep8: " << base << t.dataExt << ": the index cannot be rebuilt (code " << code << ")\n";
      DbTerminate("caserep8");
      return 1;
    }
  }
  DbTerminate("caserep8");
  WinFile marker = WinOpenFile(kMarker, "wb");
  if (!marker || std::fclose(marker.release()) != 0) {
    std::cerr << "caserep8: " << kMarker << " cannot be made\n";
    return 1;
  }
  return 0;
}
