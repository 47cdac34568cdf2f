// The cases repair's report "..\cases\caserep.txt": opened for appending by
// each phase group, written through LogPrint. A report that does not open
// receives nothing and the repair goes on.
#pragma once

#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fill.h"
#include "win.h"

inline constexpr char kCasesReportPath[] = "..\\cases\\caserep.txt";

class CasesReport {
 public:
  // Opens the report for appending (closing it first when open).
  void Open();
  void Close() { file_.reset(); }
  bool IsOpen() const { return file_ != nullptr; }

  void Print(std::string_view text);
  // A fixed format of ours filled with typed values.
  void Print(std::string_view format, std::initializer_list<FillArg> args);
  // 39 '<', the title, the '>' of its banner, and what follows it.
  void Banner(std::string_view title);

 private:
  WinFile file_;
};

// The local time in a long form of ours, in English whatever the locale:
// "Friday, 19 December 2025 14:05:09".
std::string CasesReportDate(std::time_t t);
