#include "run_engine.h"

#include "run_checkpoint.h"
#include "run_parts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <string_view>

#include "batch_jobs.h"
#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "catalog_choice.h"
#include "config.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "progress.h"
#include "kit.h"
#include "own_log_add.h"
#include "run_at.h"
#include "run_options.h"
#include "run_lookups.h"
#include "run_report.h"
#include "text_listing.h"
#include "win.h"

RunCounterTable RunCounters;
long OwnLogCopies = 0;
uint8_t AtMode = 0;
int BatchRun = 0;
uint8_t CrossRefStyle = 1;
char* NoteWorkText1 = nullptr;
char* NoteWorkText2 = nullptr;
size_t NoteWorkTextSize = 0;
ZulHandle RunLogTable = 0;
ZulHandle OwnLogTable = 0;
ZulHandle PairedSymptomTable = 0;
ZulHandle RelationTable = 0;

namespace run_parts {

namespace {

constexpr long kRangeEnd = 99999999;

// The paths of two tables name the same files once both are native and
// resolved (the file layer matches names case-insensitively).
bool SameTable(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  const auto pa = std::filesystem::weakly_canonical(WinNativePath(a + ".dat"), ec1);
  const auto pb = std::filesystem::weakly_canonical(WinNativePath(b + ".dat"), ec2);
  if (ec1 || ec2) return WinNativePath(a) == WinNativePath(b);
  return pa == pb;
}

}  // namespace

std::string Fill(long id, std::initializer_list<FillArg> args) { return FillTemplate(RlogMessageText(id), args); }

void Note(const std::string& text) { xvt_dm_post_note(text.c_str()); }

std::string WithDefault(const char* option, const char* extension) {
  return option[0] != '\0' ? std::string(option) : std::string(CurrentLogFile) + extension;
}

OutputFile OpenOutput(const std::string& path) {
  DbVirtualClose(2);
  OutputFile file = WinOpenFile(path, "wb");
  if (!file) Note(Fill(kMsgFileNotCreated, {path}));
  return file;
}

RunResources::~RunResources() {
    for (ZulHandle* h : {&RunLogTable, &OwnLogTable, &RemedyTable, &AuthorTable, &SymptomTable, &extracts, &word1,
                         &word2, &notes, &links, &views, &PairedSymptomTable, &RelationTable}) {
      DbCloseFile(*h);
      *h = 0;
    }
    textLog.reset();
    applied.reset();
    errors.reset();
    at.reset();
    NoteWorkText1 = NoteWorkText2 = nullptr;
    NoteWorkTextSize = 0;
    ProgressUpdate(100, 100, nullptr, nullptr);
    ProgressClose();
}

// Opens a table of the repertory's folder, creating it when missing.
ZulHandle OpenOrCreate(ZulHandle (*open)(const char*, int, int), ZulHandle (*create)(const char*, int, int),
                       const std::string& path) {
  ZulHandle h = open(path.c_str(), 0, 1);
  if (h == 0 && KovraError == kZulFileMissing) h = create(path.c_str(), 0, 1);
  return h;
}

int OpenRepertoryTables(RunResources& run) {
  const RepertoryDescriptor& d = CurrentCatalog.Repertory;
  const std::string folder = d.Folder;
  struct Step {
    std::string path;
    std::function<ZulHandle(const char*)> open;
    ZulHandle* handle;
  };
  const Step steps[] = {
      {RemedyCatalogName, [](const char* p) { return ZulOpenRemed(p, 1, 1); }, &RemedyTable},
      {AuthorCatalogName, [](const char* p) { return ZulOpenAuthor(p, 1, 1); }, &AuthorTable},
      {d.SymptomPath, [](const char* p) { return ZulOpenSymptom(p, 0, 1); }, &SymptomTable},
      {d.ExtractPath, [](const char* p) { return ZulOpenExtract(p, 0, 1); }, &run.extracts},
      {d.Word1Path, [](const char* p) { return ZulOpenWord(p, 0, 1); }, &run.word1},
      {d.Word2Path, [](const char* p) { return ZulOpenWord(p, 0, 1); }, &run.word2},
      {folder + "Note", [](const char* p) { return OpenOrCreate(ZulOpenNote, ZulCreateNote, p); }, &run.notes},
      {folder + "Link", [](const char* p) { return OpenOrCreate(ZulOpenLink, ZulCreateLink, p); }, &run.links},
      {folder + "View", [](const char* p) { return OpenOrCreate(ZulOpenView, ZulCreateView, p); }, &run.views},
  };
  for (const Step& step : steps) {
    *step.handle = step.open(step.path.c_str());
    if (*step.handle == 0) {
      Note(Fill(kMsgTableNotOpened, {step.path, std::to_string(KovraError)}));
      return 0;
    }
  }
  return 1;
}

namespace {

// The repertory's tables as the run has them open, with their paths.
struct RunTable {
  std::string path;
  ZulHandle handle;
};
std::vector<RunTable> RepertoryTables(const RunResources& run) {
  const RepertoryDescriptor& d = CurrentCatalog.Repertory;
  const std::string folder = d.Folder;
  return {{d.SymptomPath, SymptomTable}, {d.ExtractPath, run.extracts}, {d.Word1Path, run.word1},
          {d.Word2Path, run.word2},      {folder + "Note", run.notes},  {folder + "Link", run.links},
          {folder + "View", run.views}};
}

// The tables whose last checkpoint is older than the newest of the others:
// a run ended inside a commit left them one behind. A table that holds
// nothing and no checkpoint (made by this run) is none of them.
std::string TablesBehind(const std::vector<RunTable>& tables) {
  std::vector<uint32_t> checkpoints;
  uint32_t newest = 0;
  for (const RunTable& t : tables) {
    checkpoints.push_back(t.handle != 0 ? ZulTableCheckpoint(t.handle) : 0);
    newest = std::max(newest, checkpoints.back());
  }
  std::string behind;
  for (size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].handle == 0 || checkpoints[i] == newest) continue;
    if (checkpoints[i] == 0 && DbCountEntries(tables[i].handle) == 0) continue;
    if (!behind.empty()) behind += ", ";
    behind += tables[i].path;
  }
  return behind;
}

}  // namespace

int OpenPairedTables(bool noteMissingRelations) {
  const bool currentIsS = CurrentCatalog.CatalogAbbrev[0] == 'S';
  const CatalogRecord saved = CurrentCatalog;
  const ZulHandle catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (catalog == 0) return currentIsS ? 0 : 1;
  CurrentCatalog.CatalogAbbrev[0] = currentIsS ? 'C' : 'S';
  if (ZulFindFullCatalog(catalog, &CurrentCatalog, 1, kZulEqual) == 0 && CurrentCatalog.CatalogKind == 1) {
    PairedSymptomTable = ZulOpenSymptom(CurrentCatalog.Repertory.SymptomPath, 0, 1);
    if (PairedSymptomTable != 0) {
      // The relations belong to the 'C' side: the pair when this is 'S',
      // else this repertory's own folder.
      const std::string path =
          std::string(currentIsS ? CurrentCatalog.Repertory.Folder : saved.Repertory.Folder) + "extrspt";
      RelationTable = ZulOpenExSp(path.c_str(), 0, 1);
      if (RelationTable == 0 && noteMissingRelations) Note(Fill(kMsgTableNotOpened, {path, std::to_string(KovraError)}));
    }
  }
  CurrentCatalog = saved;
  if (ZulFindFullCatalog(catalog, &CurrentCatalog, 0, kZulEqual) != 0) CurrentCatalog = saved;
  DbCloseFile(catalog);
  return currentIsS ? 0 : 1;
}

void WriteAndShowReport() {
  const std::string path = WithDefault(OptStatisticsFile, ".rpt");
  WriteRlogReport(path.c_str(), 1);
  ShowInViewer(path);
}

void AskShowErrors(long errors, const std::string& errorFile) {
  const std::string question = Fill(kMsgRunHadErrors, {std::to_string(errors)});
  const std::string second = RlogMessageText(kMsgCancelButton);
  if (xvt_dm_post_ask("OK", second.c_str(), nullptr, question.c_str()) == RESP_DEFAULT) {
    ShowInViewer(errorFile);
    WriteAndShowReport();
  }
}

void ResetRunCounts() {
  CrossRefStyle = CurrentCatalog.Repertory.RefStyleCode == 5 ? 2 : 1;
  for (RunCounterRow* row : {&RunCounters.Read, &RunCounters.Applied, &RunCounters.Errors, &RunCounters.Warnings}) {
    row->fill(0);
  }
  OwnLogCopies = 0;
  ClearOwnLogAddFailures();
  ClearRunErrorCounts();
}

bool AllocateNoteWork(RunResources& run, size_t size) {
  run.note1.reset(new (std::nothrow) char[size]());
  run.note2.reset(new (std::nothrow) char[size]());
  if (!run.note1 || !run.note2) {
    Note("Can't allocate space for symptom notes");
    return false;
  }
  NoteWorkText1 = run.note1.get();
  NoteWorkText2 = run.note2.get();
  NoteWorkTextSize = size;
  return true;
}

bool OpenOwnLog(const std::string& readPath, bool& keep, bool& skipped, long& nextId) {
  keep = OptKeepOwnLog != 0;
  skipped = false;
  nextId = 1;
  if (!keep) return true;
  const std::string ownPath = std::string(NetLogFileDir) + "\\" + CurrentCatalog.CatalogAbbrev;
  if (SameTable(ownPath, readPath)) {
    // Copies would land in the log the loop reads.
    keep = false;
    skipped = true;
    return true;
  }
  OwnLogTable = ZulOpenRlog(ownPath.c_str(), 0, 1);
  if (OwnLogTable == 0 && KovraError == kZulFileMissing) OwnLogTable = ZulCreateRlog(ownPath.c_str(), 0, 1, 3);
  if (OwnLogTable == 0) {
    Note(Fill(kMsgLogNotOpened, {ownPath, std::to_string(KovraError)}));
    return false;
  }
  RlogRecord last{};
  if (ZulFindFullRlog(OwnLogTable, &last, 0, kZulLast) == 0) nextId = static_cast<long>(last.RlogId) + 1;
  return true;
}

void SaveOwnLogCopy(RlogRecord& record, long& nextId, std::FILE* errorFile, int32_t entryId) {
  record.RlogId = static_cast<int32_t>(nextId++);
  record.Comment[0] = '\0';
  if (AddToOwnLog(OwnLogTable, record, errorFile, entryId) == 0) ++OwnLogCopies;
}

bool BeginCheckpoints(const RunResources& run, RunCheckpoints& checkpoints) {
  const std::vector<RunTable> tables = RepertoryTables(run);
  if (const std::string behind = TablesBehind(tables); !behind.empty()) {
    // An earlier run was cut short inside a commit: say so once, then go on.
    const std::string text = Fill(kMsgTablesBehind, {behind});
    if (run.errors) std::fprintf(run.errors.get(), "%s\n", text.c_str());
    Note(text);
  }
  std::vector<ZulHandle> handles;
  for (const RunTable& t : tables) handles.push_back(t.handle);
  if (!checkpoints.Begin(handles)) {
    Note(Fill(kMsgTableNotOpened, {CurrentCatalog.Repertory.SymptomPath, KovraError}));
    return false;
  }
  return true;
}

void ReportLostCheckpoint(const RunResources& run, const std::vector<int32_t>& lost,
                          const std::function<bool(int32_t, RlogRecord&)>& refind, RlogRecord& record, long& errors) {
  const std::string text = Fill(kMsgCheckpointLost, {static_cast<long>(lost.size()), KovraError});
  if (run.errors) std::fprintf(run.errors.get(), "%s\n", text.c_str());
  for (const int32_t id : lost) {
    if (!refind(id, record)) continue;
    ReportRlogError(run.errors.get(), kMsgCheckpointLost, record, nullptr, kRlogErrorKind);
  }
  ReportRlogError(nullptr, kMsgCheckpointLost, record, nullptr, kRlogErrorKind);
  CountRunError();
  ++errors;
  ++RunCounters.Errors[kRunTotalSlot];
}

std::string FirstRefusedOutput(std::span<const std::string> outputs, std::vector<std::string> read) {
  const RepertoryDescriptor& rep = CurrentCatalog.Repertory;
  for (const char* base : {rep.SymptomPath, rep.ChapterPath, rep.ExtractPath, rep.Word1Path, rep.Word2Path,
                           rep.ViewPath}) {
    if (*base == '\0') continue;
    read.push_back(std::string(base) + ".dat");
    read.push_back(std::string(base) + ".idx");
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::vector<std::string> taken = read;
    for (size_t j = 0; j < outputs.size(); ++j) {
      if (j != i) taken.push_back(outputs[j]);
    }
    if (!ZulOutputPathAllowed(outputs[i], taken)) return outputs[i];
  }
  return {};
}

}  // namespace run_parts

using namespace run_parts;

void ShowInViewer(const std::string& path) {
  const std::string command = "WRITE.EXE \"" + path + "\"";
  ProgramRun(command.c_str());
}

namespace {

void SwapLanguageDigit(RlogRecord& r) {
  if (OptLogFirstLanguage == 0) r.Text[0] = r.Text[0] == '0' ? '1' : '0';
}

struct RunOutcome {
  long errors = 0;
  long warnings = 0;
  bool noteApplied = false;
  bool reachedEnd = false;
  bool ownLogSkipped = false;
  bool setUpDone = false;
};

// Set-up, record loop and closing; the end-of-run dialog comes after.
RunOutcome Run() {
  RunOutcome out;
  ResetRunCounts();

  // The run's look-ups, dropped when the run ends.
  const RunLookupScope lookups;
  RunResources run;
  if (!AllocateNoteWork(run, kRunNoteWorkSize)) return out;

  RunLogTable = ZulOpenRlog(CurrentLogFile, 0, 1);
  if (RunLogTable == 0 && (KovraError == kZulIndexStale || KovraError == kZulFileMissing)) {
    ZulRebuildRlog(CurrentLogFile, 0, 1);
    RunLogTable = ZulOpenRlog(CurrentLogFile, 0, 1);
  }
  if (RunLogTable == 0) {
    Note(Fill(kMsgLogNotOpened, {CurrentLogFile, std::to_string(KovraError)}));
    return out;
  }
  const long total = DbCountEntries(RunLogTable);

  if (AtMode != 0) {
    run.at = std::make_unique<AtRun>();
    if (run.at->SetUp() == 0) return out;
  }

  // The record text lives inside RlogRecordBuffer, so the buffer is its
  // one owner and nothing is allocated for it here.
  RlogRecord& record = RlogRecordBuffer;

  bool keepOwnLog = false;
  long nextOwnId = 1;
  if (!OpenOwnLog(CurrentLogFile, keepOwnLog, out.ownLogSkipped, nextOwnId)) return out;

  const std::string progressLine = RlogMessageText(kMsgRunProgress);
  ProgressUpdate(0, 100, progressLine.c_str(), "");

  if (OpenRepertoryTables(run) == 0) return out;
  const bool currentIsC = OpenPairedTables(true) == 1;

  // Nothing is opened for writing until every output is known to leave
  // the tables, the log and the other outputs alone.
  if (const std::string refused = RefusedRunOutput(); !refused.empty()) {
    Note(Fill(kMsgOutputRefused, {refused}));
    return out;
  }
  run.textLog = OpenOutput(WithDefault(OptTextLogFile, ".txt"));
  run.applied = OpenOutput(std::string(CurrentLogFile) + ".edt");
  run.errors = OpenOutput(WithDefault(OptErrorFile, ".err"));
  // Every table write from here on goes to the tables at checkpoints, and
  // the outputs' lines with them.
  RunCheckpoints checkpoints({run.textLog.get(), run.applied.get(), run.errors.get()}, {&out.errors, &out.warnings});
  if (!BeginCheckpoints(run, checkpoints)) return out;
  const RunCheckpoints::Outputs lines = checkpoints.Streams();
  std::FILE* const errorFile = lines.errors;
  const TextListingSettings listing = EngineListingSettings();
  out.setUpDone = true;

  auto writeToTextLog = [&] {
    if (lines.textLog) PrintRlogRecord(lines.textLog, nullptr, record, nullptr, listing);
  };
  // Every read again of the record in a step swaps its language as the
  // first read did, but for the copy into the own log.
  auto reread = [&] {
    ZulFindFullRlog(RunLogTable, &record, 0, kZulEqual);
    SwapLanguageDigit(record);
  };
  auto count = [](RunCounterRow& row, int slot) {
    if (slot >= 0 && slot < static_cast<int>(kRunTotalSlot)) ++row[slot];
    ++row[kRunTotalSlot];
  };

  ZulClearRlog(&record);
  record.RlogId = static_cast<int32_t>(RunFirstRecord);
  record.Operation = 0;
  int rc = ZulFindFullRlog(RunLogTable, &record, 0, kZulAtOrAfter);
  long counter = RunFirstRecord;
  while (ProgressContinue && rc == 0 && counter <= RunLastRecord) {
    xvt_app_process_pending_events();
    const int32_t recordId = record.RlogId;
    checkpoints.RecordBegin(recordId);

    // Codes outside 1 to 18 count in the total only.
    const int slot = record.Operation - 1;
    count(RunCounters.Read, slot);
    const bool pairFirst = currentIsC && (record.Operation == 16 || record.Operation == 17);
    const ZulHandle symptoms = pairFirst ? PairedSymptomTable : SymptomTable;
    const ZulHandle paired = pairFirst ? SymptomTable : PairedSymptomTable;
    SwapLanguageDigit(record);

    auto reject = [&](bool isError) {
      if (isError) {
        ++out.errors;
        count(RunCounters.Errors, slot);
      } else {
        ++out.warnings;
        count(RunCounters.Warnings, slot);
      }
    };

    const bool emptyPath = record.Text[0] != '\0' && record.Text[1] != '\0' && record.Text[2] == '\x01';
    // 0 converted (or left alone), 1 the conversion failed.
    const int conversion = !emptyPath && run.at ? run.at->Convert(record, symptoms, errorFile) : 0;
    // The pre-check numbers the levels it creates from the run's next
    // own-log id; the run goes on from the larger of the two.
    auto precheck = [&] {
      long nextFreeId = nextOwnId;
      const int answer = CheckRlogSymptom(record, errorFile, symptoms, run.extracts, run.word1, run.word2,
                                          run.notes, run.links, RelationTable, paired, 1, OptAddNotFound, AtMode,
                                          &nextFreeId, OwnLogTable, RunLogTable);
      nextOwnId = std::max(nextOwnId, nextFreeId);
      return answer;
    };

    if (emptyPath) {
      // An empty symptom path: read, nothing more.
    } else if (record.SymptomId == 0 && (conversion != 0 || precheck() == 0)) {
      // A record found by its unique id goes on even when its conversion
      // failed: the applier finds its symptom by that id.
      CountRunError();
      reject(LastRlogErrorKind == kRlogErrorKind);
      reread();
      DbVirtualClose(1);
      writeToTextLog();
    } else {
      const int flag = record.Operation == 4 ? OptReplaceNotes : 1;
      const int verdict = ApplyRlogOperation(record, errorFile, symptoms, run.extracts, run.word1, run.word2,
                                             run.notes, run.links, RelationTable, paired,
                                             run.at ? run.at->TableFor(record) : 0, flag, RunComment, run.views);
      if (verdict == kRlogApplied) {
        const int32_t foundId = record.SymptomId;
        count(RunCounters.Applied, slot);
        if (record.Operation == 4) out.noteApplied = true;
        if (run.at) run.at->KeepConverted(record);
        reread();
        if (lines.applied) ReportRlogError(lines.applied, kAppliedRecordMsg, record, nullptr, 0);
        if (keepOwnLog) {
          const int32_t runId = record.RlogId;
          ZulFindFullRlog(RunLogTable, &record, 0, kZulEqual);
          if (run.at) run.at->RestoreConverted(record);
          if (record.SymptomId < -2000000) record.SymptomId = 0;
          if (record.SymptomId == 0 && foundId > 0) record.SymptomId = foundId;
          // A copy that did not get there is named by its id in the log run.
          SaveOwnLogCopy(record, nextOwnId, errorFile, runId);
          record.RlogId = runId;
          record.Operation = 0;
          reread();
          DbVirtualClose(1);
        }
      } else {
        if (verdict == kRlogError && record.Operation == 10) {
          count(RunCounters.Applied, slot);
        } else {
          CountRunError();
          reject(verdict == kRlogError);
        }
        reread();
        DbVirtualClose(1);
        writeToTextLog();
      }
    }
    const RunCheckpoints::Next next = checkpoints.RecordEnd();
    if (next == RunCheckpoints::Next::kStop) break;
    if (next == RunCheckpoints::Next::kSameRecord) {
      // The record again, as the log holds it.
      ZulClearRlog(&record);
      record.RlogId = recordId;
      rc = ZulFindFullRlog(RunLogTable, &record, 0, kZulEqual);
      continue;
    }
    ProgressUpdate(static_cast<int32_t>(counter), static_cast<int32_t>(total), nullptr, nullptr);
    ++counter;
    rc = ZulFindFullRlog(RunLogTable, &record, 0, kZulNext);
  }

  const int readCode = rc == 0 ? 0 : KovraError;
  bool lostCheckpoint = !checkpoints.lost().empty();  // a commit failed inside the loop
  if (lostCheckpoint) {
    // Stopped by the failed commit, not by the log.
  } else if (rc != 0 && readCode != kZulEndOfTable) {
    // A log that cannot be read further is not a log that ended.
    const std::string text = Fill(kMsgLogReadFailed, {std::to_string(readCode)});
    if (errorFile) std::fprintf(errorFile, "%s\n", text.c_str());
    ReportRlogError(nullptr, kMsgLogReadFailed, record, nullptr, kRlogErrorKind);
    CountRunError();
    ++out.errors;
    ++RunCounters.Errors[kRunTotalSlot];
  } else if (ProgressContinue) {
    out.reachedEnd = true;
  }
  if (!lostCheckpoint && !checkpoints.Finish()) lostCheckpoint = true;
  if (lostCheckpoint) {
    // The tables are as at the last checkpoint: the error file says which
    // records did not reach them, and the run counts the failure once.
    out.reachedEnd = false;
    ReportLostCheckpoint(
        run, checkpoints.lost(),
        [](int32_t id, RlogRecord& r) {
          ZulClearRlog(&r);
          r.RlogId = id;
          if (ZulFindFullRlog(RunLogTable, &r, 0, kZulEqual) != 0) return false;
          SwapLanguageDigit(r);
          return true;
        },
        record, out.errors);
  }
  return out;
}

}  // namespace

std::string RefusedRunOutput() {
  const std::string log = CurrentLogFile;
  const std::array<std::string, 4> outputs = {WithDefault(OptTextLogFile, ".txt"), log + ".edt",
                                              WithDefault(OptErrorFile, ".err"),
                                              WithDefault(OptStatisticsFile, ".rpt")};
  // The files the run reads, open or not yet: the log and the current
  // repertory's tables.
  return FirstRefusedOutput(outputs, {log + ".dat", log + ".idx"});
}

int ParseRunRange(const char* answer, long* first, long* last) {
  const std::string_view text = answer;
  int dashes = 0;
  for (char c : text) {
    if (c == '-') {
      ++dashes;
    } else if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ') {
      return 0;
    }
  }
  if (dashes > 1) return 0;
  const char* p = answer;
  while (*p == ' ') ++p;
  // An answer that starts with its dash has no first number: from record 0.
  *first = std::isdigit(static_cast<unsigned char>(*p)) ? std::strtol(p, nullptr, 10) : 0;
  *last = kRangeEnd;
  if (const char* dash = std::strchr(answer, '-')) {
    const char* q = dash + 1;
    while (*q == ' ') ++q;
    if (std::isdigit(static_cast<unsigned char>(*q))) *last = std::strtol(q, nullptr, 10);
  }
  return 1;
}

int SetRunRange(const char* answer) {
  if (ParseRunRange(answer, &RunFirstRecord, &RunLastRecord) == 0) {
    Note(Fill(kMsgBadRange, {answer}));
    return 0;
  }
  return 1;
}

void ApplyRlogFile() {
  const RunOutcome out = Run();
  if (out.setUpDone) {
    if (OptCheckDoubleNotes && out.noteApplied) RemoveDoubleNotes();
    if (BatchRun && DoExtract) RebuildExtractTable();
    if (out.ownLogSkipped) Note(Fill(kMsgOwnLogIsRunLog, {CurrentLogFile}));
    if (OwnLogAddFailures > 0) Note(Fill(kMsgOwnLogMissing, {OwnLogAddFailures}));
    if (out.errors == 0 && out.warnings == 0) {
      Note(RlogMessageText(kMsgRunClean));
      WriteAndShowReport();
    } else {
      AskShowErrors(out.errors, WithDefault(OptErrorFile, ".err"));
    }
  }
  if (BatchRun) {
    if (out.reachedEnd) MoveLogToDone();
    ExitApplication();
  }
}
