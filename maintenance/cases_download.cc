// The first half of the cases repair: backup, rebuild and the text dump.
#include <ctime>
#include <filesystem>
#include <string>

#include "cases_dump.h"
#include "cases_repair.h"
#include "cases_report.h"
#include "frame.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "progress.h"
#include "win.h"
#include "window_helpers.h"

// Copies a cases file aside, has its two tables rebuilt, and writes their records to two text
// dumps for the second half of the repair. RepairCasesDownload drives the steps in a fixed order,
// because the copies must be made before the rebuild touches the tables. Records are read through
// the index, or in stored order when the index does not open, and pass through cases_dump into a
// DumpFile. What succeeded is collected along the way and reaches LastCasesDownload only at the
// end.
CasesDownloadOutcome LastCasesDownload;
// A replaceable clock, read once per repair, so the backup names and the date in the report come
// from the same second.
std::time_t (*CasesRepairClock)() = [] { return std::time(nullptr); };

// Only a backslash separates folders here: "..\cases\bench" gives "bench", and a name without one
// comes back unchanged.
std::string CasesBaseName(const std::string& base) {
  const size_t slash = base.rfind('\\');
  return slash == std::string::npos ? base : base.substr(slash + 1);
}

// Puts the dump name into the folder of the base: "..\cases\bench" with "casetmp" gives
// "..\cases\casetmp". A base without a folder gives the dump name alone.
std::string CasesTemporaryBase(const std::string& base, const std::string& dump) {
  const size_t slash = base.rfind('\\');
  return (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + dump;
}

// Compares resolved paths, so two spellings of one file match, and the file need not exist. The
// extension is added because a base name is no file itself. If resolving fails, the converted
// names are compared as text.
bool SameCasesFile(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  const auto pa = std::filesystem::weakly_canonical(WinNativePath(a + ".da1"), ec1);
  const auto pb = std::filesystem::weakly_canonical(WinNativePath(b + ".da1"), ec2);
  if (ec1 || ec2) return WinNativePath(a) == WinNativePath(b);
  return pa == pb;
}

namespace {

constexpr long kMsgRepairing = 3358;
constexpr long kMsgCas1NotOpened = 3163;
constexpr long kMsgCas2NotOpened = 3182;
// Counted for the entries when their table opens but reports no records, so the progress total
// does not shrink to the headers alone.
constexpr int32_t kEmptyEntriesTotal = 3000;

// True for folders as well as files; both uses occur below.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies the four files under the base name and the time: "..\cases\bench" at second 1000 becomes
// "..\backup\bench_1000.da1" and so on. A failed copy does not stop the repair; it is reported,
// and for the two data files also recorded in the outcome.
void Backup(CasesReport& report, const std::string& base, std::time_t t, CasesDownloadOutcome& out) {
  report.Banner("BACKUP PHASE");
  if (!Exists("..\\backup")) CreateDirectoryA("..\\backup", nullptr);
  const std::string prefix = "..\\backup\\" + CasesBaseName(base) + "_" + std::to_string(static_cast<long>(t));
  for (const char* ext : {".da1", ".da2", ".id1", ".id2"}) {
    const std::string source = base + ext, copy = prefix + ext;
    // A copy of an earlier repair in the same second is never overwritten.
    const bool done = CopyFileA(source.c_str(), copy.c_str(), 1) != 0;
    if (done) {
      report.Print("Table %s is backed up in %s\n", {source, copy});
    } else {
      report.Print("Table %s could NOT be backed up in %s\n", {source, copy});
    }
    if (std::string_view(ext) == ".da1") out.data1BackedUp = done;
    if (std::string_view(ext) == ".da2") out.data2BackedUp = done;
  }
  report.Print("\n");
  report.Banner("END BACKUP PHASE");
}

// The records of a table, whichever way it opens (0 when it does not).
long CountRecords(ZulHandle (*open)(const char*, int, int), const std::string& base, bool* opened) {
  ZulHandle table = open(base.c_str(), 1, 1);
  if (table == 0) table = open(base.c_str(), 1, 0);
  *opened = table != 0;
  const long count = table != 0 ? DbCountEntries(table) : 0;
  DbCloseFile(table);
  return count;
}

// A dump file being written: whole only when every write and the close
// succeeded.
class DumpFile {
 public:
  // A path that is not allowed and a file that cannot be opened end alike, with no file held, so
  // callers must ask IsOpen first.
  explicit DumpFile(const std::string& path) {
    if (ZulOutputPathAllowed(path)) file_ = WinOpenFile(path, "wb");
  }
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::string& text) {
    // One short write marks the dump as failed for good; later writes still go on, and Finish
    // gives the verdict.
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) failed_ = true;
  }
  // Closes the file; answers whether it holds everything written.
  bool Finish() {
    if (!file_) return false;
    // Released so that the owner does not close the file a second time after the fclose below.
    std::FILE* f = file_.release();
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    // fclose stands first so that it runs whatever the earlier checks found. Data may reach the
    // disk only here, so its result counts too.
    return std::fclose(f) == 0 && flushed && !failed_;
  }

 private:
  WinFile file_;
  bool failed_ = false;
};

struct Walk {
  ZulHandle table = 0;
  int key = 0;  // -1: a table opened without its index, in stored order
};

// Falls back to the table without its index, and sets the key the find calls need for that. The
// handle is 0 when both attempts fail, so the caller has to check it.
template <class Open>
Walk OpenForWalk(Open open, const std::string& base) {
  Walk w;
  w.table = open(base.c_str(), 1, 1);
  if (w.table == 0) {
    w.table = open(base.c_str(), 1, 0);
    w.key = -1;
  }
  return w;
}

void InfoBox(long id, const std::string& base) {
  const std::string text = Message(id);
  // The text goes in as an argument, not as the format, so a percent sign in a path does no harm.
  MsgBoxInfo("%s %s", text.c_str(), base.c_str());
}

}  // namespace

// Returns how many records were read from both tables, skipped headers included: 1,000 headers and
// 20,000 entries give 21,000. Null names count as empty. A result of 0 also stands for a progress
// window that could not be opened.
int32_t RepairCasesDownload(const char* basePath, const char* dumpBase) {
  const OperationGuard guard;
  const std::string base = basePath ? basePath : "", dump = dumpBase ? dumpBase : "";
  // Cleared first, so the early return below cannot leave the outcome of an earlier repair
  // standing.
  LastCasesDownload = {};
  CasesDownloadOutcome out;
  out.base = base;
  out.dump = dump;

  if (ProgressCreate() != 0) return 0;
  // Neither loop below looks for a cancel, so the button is hidden.
  xvt_vobj_set_visible(xvt_win_get_ctl(ProgressWindow, kProgressCancelCtl), FALSE);
  ProgressUpdate(0, 100, Message(kMsgRepairing), "");

  DbVirtualClose(2);
  const std::time_t t = CasesRepairClock();
  CasesReport report;
  report.Open();
  report.Print(std::string(73, '-') + "\n");
  report.Print("------------- %s has been repaired on %s ---------------- \n", {base, CasesReportDate(t)});
  report.Print(std::string(73, '-') + "\n\n");

  Backup(report, base, t, out);
  RebuildCasesPhase(report, base);
  report.Banner("DOWNLOAD PHASE");

  // A dump of an earlier repair is never taken for this one's.
  const std::string dump1 = dump + "1.txt", dump2 = dump + "2.txt";
  for (const std::string& file : {dump1, dump2}) {
    if (Exists(file)) DeleteFileA(file.c_str());
  }

  DbVirtualClose(2);
  Cas1Record header;
  ZulClearCas1(&header);
  bool cas1Opens = false, cas2Opens = false;
  const long headers = CountRecords(ZulOpenCas1, base, &cas1Opens);
  long entries = CountRecords(ZulOpenCas2, base, &cas2Opens);
  if (cas2Opens && entries == 0) entries = kEmptyEntriesTotal;
  // Only the scale of the progress bar: 1,000 headers with 20,000 entries give 21,000, with an
  // empty entries table 4,000.
  const int32_t total = static_cast<int32_t>(headers + entries);
  int32_t position = 0;

  const ZulHandle held = ZulOpenCas2(base.c_str(), 1, 1);
  // Only reported: the later walk over the entries can still open the table without its index.
  if (held == 0) report.Print("Cannot open cas2 in indexed mode\n");

  long written = 0;
  {
    const Walk w = OpenForWalk(ZulOpenCas1, base);
    if (KovraError == 0 && w.table != 0) {
      DbVirtualClose(2);
      DumpFile file(dump1);
      if (file.IsOpen()) {
        std::string line;
        int mode = kZulFirst;
        while (ZulFindFullCas1(w.table, &header, w.key, mode) == 0) {
          mode = kZulNext;
          ProgressUpdate(++position, total, nullptr, nullptr);
          // A skipped header has already moved the position but is not added to written, so the
          // reported number of cases can be lower than the number read.
          if (header.State != 0 || header.Name[0] == '\0') continue;
          line.clear();
          cases_dump::AppendHeaderLine(header, line);
          file.Write(line);
          ++written;
        }
        // Kept at once, before closing the file or printing can set another code. The loop ends on
        // any failure, and only the end-of-table code means that every record was seen.
        const int ended = KovraError;
        // Finish comes first in the condition so that the file is closed even when the reading
        // stopped early.
        out.dump1Written = file.Finish() && ended == kZulEndOfTable;
        if (ended != kZulEndOfTable) report.Print("Cases: the reading stopped at a record (H-%d)\n", {ended});
      } else {
        report.Print("Cannot create %s\n", {dump1});
      }
      DbCloseFile(w.table);
    } else {
      DbCloseFile(w.table);
      InfoBox(kMsgCas1NotOpened, base);
    }
  }
  DbCloseFile(held);
  DbVirtualClose(2);

  long read = 0;
  {
    Cas2Record entry;
    ZulClearCas2(&entry);
    const Walk w = OpenForWalk(ZulOpenCas2, base);
    if (KovraError == 0 && w.table != 0) {
      DbVirtualClose(2);
      DumpFile file(dump2);
      if (file.IsOpen()) {
        std::string lines;
        int mode = kZulFirst;
        while (ZulFindFullCas2(w.table, &entry, w.key, mode) == 0) {
          mode = kZulNext;
          // Every entry read is dumped, unlike the headers, so this one count serves for both. It
          // counts records, not lines.
          ++read;
          ProgressUpdate(++position, total, nullptr, nullptr);
          cases_dump::ApplyDownloadChecks(entry);
          lines.clear();
          cases_dump::AppendEntryLines(entry, lines);
          file.Write(lines);
        }
        const int ended = KovraError;
        out.dump2Written = file.Finish() && ended == kZulEndOfTable;
        if (ended != kZulEndOfTable) report.Print("Symptoms: the reading stopped at a record (H-%d)\n", {ended});
      } else {
        report.Print("Cannot create %s\n", {dump2});
      }
      DbCloseFile(w.table);
    } else {
      DbCloseFile(w.table);
      InfoBox(kMsgCas2NotOpened, base);
    }
  }

  // The total was an estimate, so the bar is set to full whatever the position reached.
  ProgressUpdate(100, 100, nullptr, nullptr);
  ProgressClose();
  report.Print("\n");
  report.Print("Number of cases:           %6ld\n", {written});
  report.Print("Number of symptoms:        %6ld\n", {read});
  report.Print("\n");
  report.Banner("END OF DOWNLOAD PHASE");
  report.Close();
  // Handed over only now, so a caller sees either a cleared outcome or a complete one.
  LastCasesDownload = out;
  return position;
}
