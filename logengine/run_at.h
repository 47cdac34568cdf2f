// The At mode of a log run: the At tables of the upgrade step from the
// old edition OldRepAbbrev to the current repertory, chosen by the index
// "..\data\at\index.txt", the remedy and author association lists, and
// the conversion of each record before it is checked and applied.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rlog_convert.h"
#include "rlog_records.h"
#include "zul.h"

// The old edition's abbreviation, set by the transfer dialog and by
// "/UPGRADEASSOC".
extern char OldRepAbbrev[11];

// Messages of the At set-up.
inline constexpr long kMsgAtIndexNotOpened = 5537;
inline constexpr long kMsgAtNoStep = 5538;
inline constexpr long kMsgAtTableNotOpened = 5539;  // library code, path

// Where the index, the tables and the association lists lie, relative to
// the program folder.
inline constexpr std::string_view kAtFolder = "..\\data\\at\\";

// The index lines as the run reads them: at most 99 characters each (a
// longer line goes on as the next), without the line end (LF or CR LF)
// and trailing blanks.
std::vector<std::string> ReadAtIndexLines(std::FILE* file);

// The table names of one step taken from the index lines.
struct AtStepNames {
  std::string first, second;  // the step's tables; second may be empty
  bool hasBefore = false;     // an earlier step's line was found
  std::string beforeFirst, beforeSecond;
};

// The step whose line, upper-cased, begins with current and holds old
// anywhere (both upper-case); its second field names the line of the step
// before it, none when that field is empty. None when no line matches.
std::optional<AtStepNames> FindAtStep(const std::vector<std::string>& lines, std::string_view current,
                                      std::string_view old);

// The At resources of one run, released with it.
class AtRun {
 public:
  AtRun() = default;
  AtRun(const AtRun&) = delete;
  AtRun& operator=(const AtRun&) = delete;
  ~AtRun();

  // The set-up: loads the lists, upper-cases CurrentCatalog's abbreviation
  // and OldRepAbbrev in place, and opens the step's tables and the step
  // before's. 1 ready; 0 a stop, its note shown (31, 5537, 5538, 5539).
  int SetUp();

  // Converts record (its language swapped already) for the new edition:
  // silently, then on failure with reports, through the step before first
  // when there is one. 0 converted or left alone, 1 failed. Keeps the
  // converted operation code.
  int Convert(RlogRecord& record, ZulHandle symptomTable, std::FILE* errorFile);
  // The step's table for the record's language, for the applier.
  ZulHandle TableFor(const RlogRecord& record) const;
  // Keeps the applied record's converted text for its own-log copy.
  void KeepConverted(const RlogRecord& record);
  // The copy read again from the log takes back the converted code and
  // text.
  void RestoreConverted(RlogRecord& record) const;

 private:
  struct Pair {
    ZulHandle first = 0, second = 0;
  };
  // The step's and the earlier step's tables for the record's language.
  Pair TablesFor(const RlogRecord& record) const;

  Pair step_, before_;
  std::optional<AssocList> remedies_, authors_;
  std::unique_ptr<char[]> converted_;
  uint16_t operation_ = 0;
};
