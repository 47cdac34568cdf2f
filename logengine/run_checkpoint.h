// A log run's changes reach the tables in checkpointed groups. Every table
// write of one record is one unit of the data library's write group, and
// the group commits at a record boundary every 1,000 records or 200 ms,
// whichever comes first, and before the run's end steps. The lines of the
// applied-records file, the text log and the error file wait in memory
// until the checkpoint that holds their records has committed, so those
// files never list a change the tables do not hold. A commit that fails
// stops the run: the tables stay as at the last checkpoint, the records of
// the lost checkpoint are reported as not applied, and the counts go back
// to what was committed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "error_report.h"
#include "run_engine.h"

class RunCheckpoints {
 public:
  // The real output files (any may be null) and the run's own counts that
  // go back with a lost checkpoint.
  struct Outputs {
    std::FILE* textLog = nullptr;
    std::FILE* applied = nullptr;
    std::FILE* errors = nullptr;
  };
  struct Counts {
    long* errors = nullptr;
    long* warnings = nullptr;
  };

  RunCheckpoints(Outputs files, Counts counts);
  // A group still open (an early end of the run) is dropped back to the
  // last checkpoint; what was committed stays.
  ~RunCheckpoints();
  RunCheckpoints(const RunCheckpoints&) = delete;
  RunCheckpoints& operator=(const RunCheckpoints&) = delete;

  // Opens the group with the tables that must agree on their checkpoint
  // (the repertory's); its checkpoints number on from the newest of
  // theirs. false (and the library's code in KovraError) when it cannot be
  // opened.
  bool Begin(std::span<const ZulHandle> tables);
  // Where the run writes its lines while it applies a record: memory until
  // the record's checkpoint has committed. Null where the file is null.
  Outputs Streams() const { return streams_; }

  // Around each record. After RecordEnd the run goes on to the next
  // record, does the same record again (a map filled under it: the record
  // was undone, lines and counts too, and the maps grew at a commit), or
  // stops (a commit failed).
  enum class Next { kRecord, kSameRecord, kStop };
  void RecordBegin(int32_t recordId);
  Next RecordEnd();
  // Commits what is left and ends the group, before the run's end steps;
  // false when that commit failed.
  bool Finish();

  // The records a failed commit lost, for the caller's error file.
  const std::vector<int32_t>& lost() const { return lost_; }

 private:
  bool Commit(int end);
  void OpenStreams();
  // Hands what the streams hold to the files (write) or drops it; the
  // streams stay open and keep their handles.
  void EmptyStreams(bool write);
  void CloseStreams();
  void Abort();
  struct Snapshot;
  void Save(Snapshot& into) const;
  void Restore(const Snapshot& from);
  void TakeSnapshot();
  void RestoreSnapshot();

  Outputs files_;
  // Streams whose lines gather in buffers_; the same handles for the whole
  // run, since the run keeps them.
  Outputs streams_;
  Counts counts_;
  std::array<std::string, 3> buffers_;
  bool open_ = false;
  bool inRecord_ = false;
  uint32_t committed_ = 0;
  std::vector<int32_t> pending_;  // records of the checkpoint being made
  std::vector<int32_t> lost_;
  std::chrono::steady_clock::time_point since_;
  int redosInARow_ = 0;
  // What was committed, to go back to.
  struct Snapshot {
    RunCounterTable counters;
    std::array<RunErrorCount, kRunErrorSlots> errorCounts;
    long ownLogCopies = 0;
    long errors = 0, warnings = 0;
  } snapshot_, beforeRecord_;
  std::array<size_t, 3> recordMarks_{};  // the buffers' sizes before the record
};
