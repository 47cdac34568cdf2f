// The second half of the cases repair: the dump reloaded into new tables,
// which replace the live ones only when everything came back, and the
// clipboard counts of every case recounted.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "cases_dump.h"
#include "cases_repair.h"
#include "cases_report.h"
#include "fill.h"
#include "frame.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "progress.h"
#include "win.h"

namespace {

// Reads the two dump files of a cases file into temporary tables, copies these over the live
// tables when no reason speaks against it, and then recounts the symptoms per clipboard in
// whatever tables are live. The reader hands over one line at a time, the parsers of cases_dump
// turn it into a record, and GroupedSaves adds the record inside a write group. Each reload
// reports through a Reload whether its file came back whole; that and the record left by the last
// download decide the replacement. The temporary tables must be closed before they are copied.
constexpr long kMsgUploading = 7093;
constexpr long kMsgRecounting = 7107;
constexpr long kMsgNotReplaced = 9943;  // "%s": the cases file
constexpr long kSavesPerCommit = 2000;

// The dump's lines, each read whole whatever its length.
class DumpReader {
 public:
  explicit DumpReader(const std::string& path) : file_(WinOpenFile(path, "rb")) {}
  // getline allocates and enlarges the buffer with malloc, so it is released with free. Copying is
  // deleted because two readers would release the same buffer.
  ~DumpReader() { std::free(line_); }
  DumpReader(const DumpReader&) = delete;
  DumpReader& operator=(const DumpReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // The next line without its line end (LF or CR LF); false at the end or
  // on a read error.
  bool Next(std::string_view& line) {
    if (!file_) return false;
    const ssize_t n = getline(&line_, &room_, file_.get());
    if (n < 0) return false;
    size_t length = static_cast<size_t>(n);
    // The line "ab\r\n" comes in with n = 4 and goes out with length 2. A CR is dropped only
    // before an LF, so one that ends a last line without LF stays.
    if (length > 0 && line_[length - 1] == '\n') {
      --length;
      if (length > 0 && line_[length - 1] == '\r') --length;
    }
    // The view points into the shared buffer: it holds only until the next call, which overwrites
    // the buffer or may move it.
    line = std::string_view(line_, length);
    return true;
  }
  long Tell() { return file_ ? std::ftell(file_.get()) : -1; }
  bool Seek(long at) { return file_ && std::fseek(file_.get(), at, SEEK_SET) == 0; }
  // Whether the reading ended at the end of the file, not on an error.
  bool AtEnd() { return file_ && std::feof(file_.get()) && !std::ferror(file_.get()); }

 private:
  WinFile file_;
  char* line_ = nullptr;
  size_t room_ = 0;
};

// Many adds in one write group, committed now and then; a map that fills
// is grown by a commit and the add made again.
class GroupedSaves {
 public:
  // When no group can begin, open_ is false and the adds still run, just without commits from
  // here.
  GroupedSaves() : open_(ZulGroupBegin() == 0) {}
  ~GroupedSaves() {
    if (open_) ZulGroupAbort();
  }
  GroupedSaves(const GroupedSaves&) = delete;
  GroupedSaves& operator=(const GroupedSaves&) = delete;

  template <class Add>
  int16_t Save(Add add) {
    int16_t rc = add();
    // The commit makes room and the add runs a second time, once only: a second kZulRedo goes back
    // to the caller as a failure.
    if (rc == kZulRedo && open_) {
      if (!Commit(0)) return rc;
      rc = add();
    }
    // The add itself held, so rc stays 0 even if this commit fails. The failure is kept in ok_ and
    // comes out in Finish, which is why a caller must look at Finish as well as at each Save.
    if (rc == 0 && open_ && ++since_ >= kSavesPerCommit) Commit(0);
    return rc;
  }
  // Commits what is left and ends the group: whether every commit held.
  bool Finish() {
    if (open_) Commit(1);
    return ok_;
  }

 private:
  bool Commit(int end) {
    since_ = 0;
    if (ZulGroupCommit(0, end) != 0) {
      ok_ = false;
      open_ = false;  // a failed commit ends the group
      return false;
    }
    if (end) open_ = false;
    return true;
  }
  bool open_;
  bool ok_ = true;
  long since_ = 0;
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creating a table starts from nothing this way: leftovers of an earlier run are removed, and a
// file that is not there is passed over.
void DeleteTable(const std::string& base, const char* dataExt, const char* indexExt) {
  for (const char* ext : {dataExt, indexExt}) {
    const std::string file = base + ext;
    if (Exists(file)) DeleteFileA(file.c_str());
  }
}

std::string CutList(const cases_dump::Cuts& cuts) {
  std::string list;
  for (const std::string& c : cuts) list += (list.empty() ? "" : ", ") + c;
  return list;
}

// What the reload of one dump file came to.
struct Reload {
  long lines = 0;         // lines (case lines in file 2) read
  long keyEntries = 0;    // records of the temporary table
  // Starts false, so a reload that returns early, because its table could not be opened for
  // instance, also keeps the live tables in place.
  bool whole = false;     // every line read and added, and counted
};

// One counter runs through both reloads, so the second continues where the first stopped. A step
// is one header line or one case line; remedy lines do not count.
struct Progress {
  int32_t position = 0, total = 0;
  void Step() { ProgressUpdate(++position, total, nullptr, nullptr); }
};

// Turns each line of the first dump into one case record. The first line that cannot be parsed or
// added ends the reading, while a text cut to its field is only reported.
Reload ReloadHeaders(CasesReport& report, const std::string& temp, const std::string& path, Progress& progress) {
  Reload r;
  DeleteTable(temp, ".da1", ".id1");
  DbCloseFile(ZulCreateCas1(temp.c_str(), 1, 1));
  const ZulHandle table = ZulOpenCas1(temp.c_str(), 1, 1);
  if (table == 0) {
    report.Print("Cannot create the table %s\n", {temp + ".da1"});
    return r;
  }
  Cas1Record header;
  ZulClearCas1(&header);
  DumpReader in(path);
  bool stopped = !in.IsOpen();
  if (stopped) report.Print("Cannot read %s\n", {path});
  {
    // The block ends the write group before the records are counted and the table is closed.
    GroupedSaves saves;
    std::string_view line;
    cases_dump::Cuts cuts;
    while (!stopped && in.Next(line)) {
      progress.Step();
      ++r.lines;
      // Cleared for each line, so a field the parser leaves alone cannot keep the value of the
      // case before.
      ZulClearCas1(&header);
      cuts.clear();
      if (!cases_dump::ParseHeaderLine(line, header, cuts)) {
        report.Print("%s: record %ld cannot be read: the reading stops\n", {path, r.lines});
        stopped = true;
        break;
      }
      if (!cuts.empty()) report.Print("Case %-20.20s : cut to its field: %s\n", {header.Name, CutList(cuts)});
      if (saves.Save([&] { return ZulSaveCas1(table, &header, kZulAdd); }) != 0) {
        report.Print("Case %-20.20s : cannot be added (H-%d): the reading stops\n", {header.Name, KovraError});
        stopped = true;
      }
    }
    // Finish stands first so that it runs even after a stop. The other way round, || would skip it
    // and the destructor would abort the group.
    stopped = !saves.Finish() || stopped;
  }
  r.keyEntries = DbCountEntries(table);
  DbCloseFile(table);
  // The count is a check of its own: 120 lines read but 119 records in the table means not whole,
  // even though no add failed.
  r.whole = !stopped && in.AtEnd() && r.keyEntries == r.lines;
  return r;
}

// Works like the header reload, but a case line here announces a number of remedies and the lines
// after it carry them, so one record takes several lines.
Reload ReloadEntries(CasesReport& report, const std::string& temp, const std::string& path, Progress& progress) {
  Reload r;
  DeleteTable(temp, ".da2", ".id2");
  DbCloseFile(ZulCreateCas2(temp.c_str(), 1, 1));
  const ZulHandle table = ZulOpenCas2(temp.c_str(), 1, 1);
  if (table == 0) {
    report.Print("Cannot create the table %s\n", {temp + ".da2"});
    return r;
  }
  Cas2Record entry;
  ZulClearCas2(&entry);
  DumpReader in(path);
  bool stopped = !in.IsOpen();
  if (stopped) report.Print("Cannot read %s\n", {path});
  {
    GroupedSaves saves;
    std::string_view line;
    cases_dump::Cuts cuts;
    while (!stopped && in.Next(line)) {
      progress.Step();
      ++r.lines;
      ZulClearCas2(&entry);
      cuts.clear();
      uint32_t count = 0;
      if (!cases_dump::ParseEntryLine(line, entry, count, cuts)) {
        report.Print("%s: record %ld cannot be read: the reading stops\n", {path, r.lines});
        stopped = true;
        break;
      }
      if (!cuts.empty()) {
        report.Print("Case number %d : Clipboard %2d : Position %d : cut to its field: %s\n",
                     {entry.CaseNumber, entry.Clipboard + 1, entry.Position, CutList(cuts)});
      }
      Cas2RemedList list = ZulAllocCas2SymptomRemed(count + 3);
      if (list.size() != count + 3) {
        report.Print("Case number %d : no memory for %u remedies: the reading stops\n", {entry.CaseNumber, count});
        stopped = true;
        break;
      }
      size_t n = 0;
      for (uint32_t i = 0; i < count; ++i) {
        // The place is noted before the read, because only the line itself shows whether it is a
        // remedy or already the next case line.
        const long at = in.Tell();
        std::string_view remedy;
        if (!in.Next(remedy)) break;
        // Length alone tells the two kinds apart. If 4 remedies are announced and the third line
        // read is this long, the record keeps 2, and the seek lets the outer loop read that line
        // again as a case line.
        if (remedy.size() >= cases_dump::kRemedyLineBelow) {
          in.Seek(at);  // the next case line
          break;
        }
        list[n++] = cases_dump::ParseRemedyLine(remedy);
      }
      // The mark goes behind the last remedy found, not behind the announced count: with 5
      // announced and 3 found it stands at index 3.
      list[n] = kCas2RemedEnd;
      entry.RemedyList = std::move(list);
      if (saves.Save([&] { return ZulSaveCas2(table, &entry, kZulAdd); }) != 0) {
        report.Print("Case number %d : Clipboard %2d : Position %d : cannot be added (H-%d): the reading stops\n",
                     {entry.CaseNumber, entry.Clipboard + 1, entry.Position, KovraError});
        stopped = true;
      }
      // The list belongs to this record alone and is released on each pass, after a failed add
      // too.
      ZulFreeCas2SymptomRemed(&entry);
    }
    stopped = !saves.Finish() || stopped;
  }
  r.keyEntries = DbCountEntries(table);
  DbCloseFile(table);
  r.whole = !stopped && in.AtEnd() && r.keyEntries == r.lines;
  return r;
}

// Why the live tables must stay as they are; none when they may go.
std::vector<std::string> ReplacementRefused(const std::string& base, const std::string& dump, const Reload& headers,
                                            const Reload& entries) {
  // What the download phase noted about its last run. The reasons are gathered instead of stopping
  // at the first, so the report can name each one that applies.
  const CasesDownloadOutcome& d = LastCasesDownload;
  std::vector<std::string> why;
  // Base and dump are compared as plain text, so the upload must be called with the same spelling
  // as the download.
  if (d.base != base || d.dump != dump) why.emplace_back("no download of this file came before");
  if (!d.data1BackedUp || !d.data2BackedUp) why.emplace_back("a data file was not backed up");
  if (!d.dump1Written || !d.dump2Written) why.emplace_back("the download did not write both dumps whole");
  if (!headers.whole || !entries.whole) why.emplace_back("the dumps did not come back whole");
  return why;
}

void Replace(CasesReport& report, const std::string& temp, const std::string& base) {
  for (const char* ext : {".da1", ".id1", ".da2", ".id2"}) {
    const std::string from = temp + ext, to = base + ext;
    // The last argument 0 lets the copy overwrite the live file. The temporary file is deleted
    // only after its copy held, so a failed copy leaves it on the disk.
    if (CopyFileA(from.c_str(), to.c_str(), 0)) {
      DeleteFileA(from.c_str());
    } else {
      report.Print("Cannot copy %s on %s\n", {from, to});
    }
  }
}

// Walks the cases in key order and, for each, the entries with its number, then corrects the
// counts stored in the header. It opens the tables itself, so they must be closed when it is
// called.
void Recount(CasesReport& report, const std::string& base) {
  const ZulHandle cases = ZulOpenCas1(base.c_str(), 1, 1);
  const ZulHandle entries = cases != 0 ? ZulOpenCas2(base.c_str(), 1, 1) : 0;
  if (cases == 0 || entries == 0) {
    report.Print("Cannot recount the symptoms of the cases (H-%d)\n", {KovraError});
    DbCloseFile(cases);
    return;
  }
  // The window is only for show here: without it the recount still runs.
  if (ProgressCreate() == 0) {
    xvt_vobj_set_visible(xvt_win_get_ctl(ProgressWindow, kProgressCancelCtl), FALSE);
  }
  const int32_t total = static_cast<int32_t>(DbCountEntries(cases));
  ProgressUpdate(0, total, Message(kMsgRecounting), "");
  int32_t position = 0;
  Cas1Record header;
  ZulClearCas1(&header);
  Cas2Record entry;
  GroupedSaves saves;  // one commit for many rewrites, not one each
  for (int mode = kZulFirst; ZulFindFullCas1(cases, &header, 0, mode) == 0; mode = kZulNext) {
    std::array<uint16_t, kCasClipboards> found{};
    ZulClearCas2(&entry);
    // With the rest of the record cleared, the search starts at the case's first entry. This
    // relies on key 0 keeping the entries of one case together, since the loop ends at the first
    // entry of another number.
    entry.CaseNumber = header.CaseNumber;
    for (int m = kZulAtOrAfter; ZulFindFullCas2(entries, &entry, 0, m) == 0 && entry.CaseNumber == header.CaseNumber;
         m = kZulNext) {
      // Clipboard counts from 0 and is printed from 1. The test also keeps the index inside found.
      if (entry.Clipboard < kCasClipboards) {
        ++found[entry.Clipboard];
      } else {
        report.Print("Case %-20.20s : Clipboard %2d : the symptom at position %d counts in no clipboard\n",
                     {header.Name, entry.Clipboard + 1, entry.Position});
      }
    }
    for (size_t i = 0; i < kCasClipboards; ++i) {
      // With 5 stored and 3 entries found, the report says "3 (instead of 5)" and the header takes
      // 3.
      if (found[i] == header.ClipboardCounts[i]) continue;
      report.Print("Case %-20.20s : Clipboard %2d : Number of symptoms changed: %d (instead of %d)\n",
                   {header.Name, i + 1, found[i], header.ClipboardCounts[i]});
      header.ClipboardCounts[i] = found[i];
    }
    saves.Save([&] { return ZulSaveCas1(cases, &header, kZulRewrite); });
    ProgressUpdate(++position, total, nullptr, nullptr);
  }
  if (!saves.Finish()) report.Print("The new counts could not be saved (H-%d)\n", {KovraError});
  DbCloseFile(entries);
  DbCloseFile(cases);
}

}  // namespace

void RepairCasesUpload(const char* basePath, const char* dumpBase, int32_t total) {
  const OperationGuard guard;
  const std::string base = basePath ? basePath : "", dump = dumpBase ? dumpBase : "";
  if (ProgressCreate() != 0) return;
  xvt_vobj_set_visible(xvt_win_get_ctl(ProgressWindow, kProgressCancelCtl), FALSE);
  Progress progress;
  progress.total = total;
  ProgressUpdate(0, total, Message(kMsgUploading), "");
  DbVirtualClose(2);
  CasesReport report;
  report.Open();
  report.Print("\n\n");
  report.Banner("UPLOAD PHASE");

  const std::string temp = CasesTemporaryBase(base, dump);
  // The temporary tables are deleted and made anew: never the live ones.
  if (SameCasesFile(temp, base)) {
    report.Print("The temporary tables %s would be the cases file itself: nothing is done\n", {temp});
    report.Close();
    ProgressClose();
    xvt_dm_post_note(FillTemplate(Message(kMsgNotReplaced), {base}).c_str());
    return;
  }
  // Both dumps are read even if the first one fails, so the report shows the troubles of both.
  const Reload headers = ReloadHeaders(report, temp, dump + "1.txt", progress);
  const Reload entries = ReloadEntries(report, temp, dump + "2.txt", progress);
  ProgressUpdate(100, 100, nullptr, nullptr);
  ProgressClose();

  const std::vector<std::string> refused = ReplacementRefused(base, dump, headers, entries);
  if (refused.empty()) {
    Replace(report, temp, base);
  } else {
    report.Print("\n");
    for (const std::string& why : refused) report.Print("%s was NOT replaced: %s\n", {base, why});
    xvt_dm_post_note(FillTemplate(Message(kMsgNotReplaced), {base}).c_str());
  }
  // Runs in either case: on the new tables after a replacement, on the old ones after a refusal.
  Recount(report, base);

  report.Print("\n");
  report.Print("Number of cases:           %6ld (%ld key entries)\n", {headers.lines, headers.keyEntries});
  report.Print("Number of symptoms:        %6ld (%ld key entries)\n", {entries.lines, entries.keyEntries});
  report.Print("\n");
  report.Banner("END OF UPLOAD PHASE");
  report.Close();
  ProgressUpdate(100, 100, nullptr, nullptr);
  ProgressClose();
}
