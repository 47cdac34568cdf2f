/*
 * Keeps a run's output lines and counts in step with the table library's write group, so that they
 * move on or fall back together. The caller runs Begin once, then RecordBegin and RecordEnd around
 * each record, then Finish. Two levels of undo sit side by side: beforeRecord_ and recordMarks_
 * take back one record, snapshot_ takes back all since the last commit. Commit moves the second
 * level forward; Abort returns to it and hands the unfinished ids to lost_.
 */
#include "run_checkpoint.h"

#include <algorithm>
#include <cstdlib>

#include "zul.h"

namespace {

constexpr size_t kRecordsPerCheckpoint = 1000;
constexpr auto kCheckpointInterval = std::chrono::milliseconds(200);

}  // namespace

RunCheckpoints::RunCheckpoints(Outputs files, Counts counts) : files_(files), counts_(counts) {}

RunCheckpoints::~RunCheckpoints() {
  if (open_) ZulGroupAbort();
  CloseStreams();
}

bool RunCheckpoints::Begin(std::span<const ZulHandle> tables) {
  const int rc = ZulGroupBegin();
  if (rc != 0) {
    KovraError = rc;
    return false;
  }
  open_ = true;
  for (const ZulHandle table : tables) {
    if (table == 0) continue;
    // Numbering goes on from the highest checkpoint: tables at 7, 7 and 6 give 7, so the first
    // commit is number 8.
    committed_ = std::max(committed_, ZulTableCheckpoint(table));
    ZulGroupJoin(table);
  }
  since_ = std::chrono::steady_clock::now();
  TakeSnapshot();
  OpenStreams();
  return true;
}

namespace {

// A stream that appends what is written to a string.
ssize_t AppendToBuffer(void* cookie, const char* bytes, size_t size) {
  static_cast<std::string*>(cookie)->append(bytes, size);
  // A count below size would make stdio report a write error.
  return static_cast<ssize_t>(size);
}

}  // namespace

void RunCheckpoints::OpenStreams() {
  std::FILE* const real[] = {files_.textLog, files_.applied, files_.errors};
  std::FILE** mem[] = {&streams_.textLog, &streams_.applied, &streams_.errors};
  const cookie_io_functions_t append{nullptr, AppendToBuffer, nullptr, nullptr};
  for (size_t i = 0; i < buffers_.size(); ++i) {
    *mem[i] = real[i] != nullptr ? fopencookie(&buffers_[i], "w", append) : nullptr;
    // Without a stream the lines go straight to the file, as an ungrouped
    // run writes them.
    if (real[i] != nullptr && *mem[i] == nullptr) *mem[i] = real[i];
  }
}

void RunCheckpoints::EmptyStreams(bool write) {
  std::FILE* const real[] = {files_.textLog, files_.applied, files_.errors};
  std::FILE* const mem[] = {streams_.textLog, streams_.applied, streams_.errors};
  for (size_t i = 0; i < buffers_.size(); ++i) {
    // A stream that fell back to the real file has nothing in its buffer, and lines already
    // written there cannot be dropped.
    if (mem[i] == nullptr || mem[i] == real[i]) continue;
    // stdio may still hold lines; unflushed, they would miss this write or turn up in the buffer
    // after the clear.
    std::fflush(mem[i]);
    if (write && !buffers_[i].empty()) {
      std::fwrite(buffers_[i].data(), 1, buffers_[i].size(), real[i]);
      std::fflush(real[i]);
    }
    buffers_[i].clear();
  }
}

void RunCheckpoints::CloseStreams() {
  EmptyStreams(false);
  std::FILE* const real[] = {files_.textLog, files_.applied, files_.errors};
  std::FILE* const mem[] = {streams_.textLog, streams_.applied, streams_.errors};
  for (size_t i = 0; i < buffers_.size(); ++i) {
    if (mem[i] != nullptr && mem[i] != real[i]) std::fclose(mem[i]);
  }
  streams_ = {};
}

void RunCheckpoints::TakeSnapshot() { Save(snapshot_); }
void RunCheckpoints::RestoreSnapshot() { Restore(snapshot_); }

void RunCheckpoints::Save(Snapshot& into) const {
  into.counters = RunCounters;
  into.errorCounts = RunErrorCounts;
  into.ownLogCopies = OwnLogCopies;
  into.errors = counts_.errors ? *counts_.errors : 0;
  into.warnings = counts_.warnings ? *counts_.warnings : 0;
}

void RunCheckpoints::Restore(const Snapshot& from) {
  RunCounters = from.counters;
  RunErrorCounts = from.errorCounts;
  OwnLogCopies = from.ownLogCopies;
  if (counts_.errors) *counts_.errors = from.errors;
  if (counts_.warnings) *counts_.warnings = from.warnings;
}

void RunCheckpoints::RecordBegin(int32_t recordId) {
  if (!open_) return;
  pending_.push_back(recordId);
  Save(beforeRecord_);
  std::FILE* const mem[] = {streams_.textLog, streams_.applied, streams_.errors};
  for (size_t i = 0; i < buffers_.size(); ++i) {
    // Flushed first, so that the mark takes in the lines of earlier records and a redo cuts none
    // of them.
    if (mem[i] != nullptr) std::fflush(mem[i]);
    recordMarks_[i] = buffers_[i].size();
  }
  inRecord_ = ZulUnitBegin() == 0;
}

RunCheckpoints::Next RunCheckpoints::RecordEnd() {
  if (!open_) return Next::kRecord;
  if (inRecord_ && ZulUnitRedoAsked()) {
    // A map filled under the record: all it did goes, here as in the
    // tables, and it is done again once a commit has grown the maps.
    ZulUnitEnd(0);
    inRecord_ = false;
    std::FILE* const mem[] = {streams_.textLog, streams_.applied, streams_.errors};
    for (size_t i = 0; i < buffers_.size(); ++i) {
      if (mem[i] != nullptr) std::fflush(mem[i]);
      // With a mark of 400 and 520 bytes now, the record's 120 bytes go.
      if (buffers_[i].size() > recordMarks_[i]) buffers_[i].resize(recordMarks_[i]);
    }
    Restore(beforeRecord_);
    // Taken out because the commit below covers just the records before it; the next RecordBegin
    // adds the id again.
    const int32_t record = pending_.back();
    pending_.pop_back();
    // A record that fills the maps again after they grew cannot be done:
    // the run stops with it as lost.
    if (++redosInARow_ > 1) {
      // Put back so that Abort moves it to lost_ with the others since the last commit.
      pending_.push_back(record);
      Abort();
      return Next::kStop;
    }
    return Commit(0) ? Next::kSameRecord : Next::kStop;
  }
  redosInARow_ = 0;
  if (inRecord_) ZulUnitEnd(1);
  inRecord_ = false;
  // Twelve records after 250 ms are due, and so are 1,000 after 50 ms.
  const bool due = pending_.size() >= kRecordsPerCheckpoint ||
                   std::chrono::steady_clock::now() - since_ >= kCheckpointInterval;
  return !due || Commit(0) ? Next::kRecord : Next::kStop;
}

// A failed commit with no records pending leaves lost_ empty, so the caller must check this result
// as well as lost().
bool RunCheckpoints::Finish() {
  if (!open_) return lost_.empty();
  return Commit(1);
}

bool RunCheckpoints::Commit(int end) {
  const int rc = ZulGroupCommit(committed_ + 1, end);
  if (rc == 0) {
    ++committed_;
    EmptyStreams(true);
    pending_.clear();
    TakeSnapshot();
    if (end) open_ = false;
    since_ = std::chrono::steady_clock::now();
    return true;
  }
  KovraError = rc;
  Abort();
  return false;
}

void RunCheckpoints::Abort() {
  // The tables are as at the last checkpoint, and the group ends: what
  // this checkpoint's records did is gone, lines and counts too.
  if (ZulGroupOpen()) ZulGroupAbort();
  open_ = false;
  EmptyStreams(false);
  RestoreSnapshot();
  lost_ = std::move(pending_);
  // A moved-from vector has no guaranteed contents, so it is emptied outright.
  pending_.clear();
}
