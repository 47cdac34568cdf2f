#include "double_notes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "busy.h"
#include "catalog_choice.h"
#include "error_report.h"
#include "fill.h"
#include "kit.h"
#include "progress.h"
#include "repertory_records.h"
#include "run_engine.h"
#include "zul.h"

namespace {

constexpr long kMsgRemovingDoubleNotes = 2623;

constexpr std::string_view kSeparatorRun = "----------";
constexpr std::string_view kLeftAlone = "-------";

size_t SkipAny(std::string_view text, size_t at, std::string_view chars) {
  while (at < text.size() && chars.find(text[at]) != std::string_view::npos) ++at;
  return at;
}

// Dashes and line ends, a CR counting only before its line feed.
size_t SkipDashesAndLineEnds(std::string_view text, size_t at) {
  for (;;) {
    if (at < text.size() && (text[at] == '-' || text[at] == '\n')) {
      ++at;
    } else if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') {
      at += 2;
    } else {
      return at;
    }
  }
}

// Every trailing c; with a line feed also the CR before each one.
void DropTrailing(std::string_view& text, char c) {
  while (!text.empty() && text.back() == c) {
    text.remove_suffix(1);
    if (c == '\n' && !text.empty() && text.back() == '\r') text.remove_suffix(1);
  }
}
void DropTrailing(std::string& text, char c) {
  std::string_view view = text;
  DropTrailing(view, c);
  text.resize(view.size());
}

// A section as it is compared: without trailing blanks and line ends.
std::string_view Trimmed(std::string_view section) {
  for (int pass = 0; pass < 2; ++pass) {
    DropTrailing(section, ' ');
    DropTrailing(section, '\n');
  }
  return section;
}

// A section as it is compared: also without the line end that a removal
// keeps before it, so a third repeat still matches the one after it.
std::string_view Compared(std::string_view section) {
  while (section.starts_with('\n') || section.starts_with("\r\n")) section.remove_prefix(section[0] == '\r' ? 2 : 1);
  return Trimmed(section);
}

// The runs of dashes that end with the text leave with the repeat removed.
void DropTrailingSeparators(std::string& text) {
  for (int pass = 0; pass < 2; ++pass) {
    DropTrailing(text, '\n');
    DropTrailing(text, '-');
  }
}

// Holds the busy guard for the check, which has a window but no task.
struct OperationGuard {
  OperationGuard() { OperationBegin(); }
  ~OperationGuard() { OperationEnd(); }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
};

// The rewrites go into a write group committed every kRewritesACommit
// rewrites and at the end: a synced commit for each would make the check
// many times slower than reading the table. The check can always be run
// again, so a crash that loses the last of them loses nothing that matters.
// Inside a group somebody else opened, the saves are simply theirs.
class RewriteGroup {
 public:
  RewriteGroup() : own_(ZulGroupBegin() == kZulOk) {}
  ~RewriteGroup() { Finish(); }
  RewriteGroup(const RewriteGroup&) = delete;
  RewriteGroup& operator=(const RewriteGroup&) = delete;

  void Rewrite(ZulHandle table, const NoteRecord& note) {
    int rc = ZulSaveNote(table, &note, kZulRewrite);
    if (rc == kZulRedo && Own()) {
      // The maps grow at the commit.
      ZulGroupCommit(0, 0);
      rc = ZulSaveNote(table, &note, kZulRewrite);
    }
    if (rc == kZulOk && Own() && ++pending_ == kRewritesACommit) {
      ZulGroupCommit(0, 0);
      pending_ = 0;
    }
  }
  void Finish() {
    if (Own()) ZulGroupCommit(0, 1);
    own_ = false;
  }

 private:
  static constexpr int kRewritesACommit = 1000;
  // A failed commit ends the group; the saves after it commit one by one.
  bool Own() const { return own_ && ZulGroupOpen(); }
  bool own_;
  int pending_ = 0;
};

struct NoteTable {
  ZulHandle handle = 0;
  ~NoteTable() {
    if (handle != 0) DbCloseFile(handle);
  }
};

}  // namespace

bool RemoveRepeatedSections(std::string& text) {
  if (text.starts_with(kLeftAlone)) return false;
  bool removed = false;
  size_t place = 0;
  for (;;) {
    const size_t dashes = text.find(kSeparatorRun, place);
    if (dashes == std::string::npos) break;
    const size_t start = SkipAny(text, place, " -");
    if (start > dashes) {
      // Only blanks and dashes before the run: no section here.
      place = SkipAny(text, dashes, "-");
      continue;
    }
    const std::string_view first = Compared(std::string_view(text).substr(start, dashes - start));
    const size_t next = SkipDashesAndLineEnds(text, dashes + kSeparatorRun.size());
    const size_t second = SkipAny(text, next, "- ");
    if (second < text.size()) {
      const size_t end = std::min(text.find(kSeparatorRun, second), text.size());
      if (first == Compared(std::string_view(text).substr(second, end - second))) {
        // The line end before the later section stays, both bytes of a CR LF.
        const size_t kept = second >= 2 && text[second - 1] == '\n' && text[second - 2] == '\r' ? 2 : 1;
        text.erase(start, second - kept - start);
        removed = true;
        place = start;
        continue;
      }
    }
    place = next;
  }
  if (removed) DropTrailingSeparators(text);
  return removed;
}

void RemoveDoubleNotes() {
  const OperationGuard busy;
  // The run has freed its note buffers by now: the check has its own, the
  // record (both texts) and the first-language text it works on.
  std::unique_ptr<NoteRecord> note(new (std::nothrow) NoteRecord);
  if (!note) {
    xvt_dm_post_note("Error allocating note buffer");
    return;
  }
  std::string text;
  try {
    text.reserve(kNoteTextSize);
  } catch (const std::bad_alloc&) {
    xvt_dm_post_note("Error allocating note language 1 buffer");
    return;
  }

  // Without a current repertory there is no note table to check.
  const char* folder = CurrentCatalog.Repertory.Folder;
  if (*folder == '\0') return;
  const std::string path = std::string(folder, strnlen(folder, sizeof CurrentCatalog.Repertory.Folder)) + "Note";
  NoteTable notes;
  notes.handle = ZulOpenNote(path.c_str(), 0, 1);
  if (notes.handle == 0) {
    const int code = KovraError;
    xvt_dm_post_note(FillTemplate(RlogMessageText(kMsgTableNotOpened), {path, code}).c_str());
    return;
  }

  if (ProgressCreate() != 0) return;
  ProgressContinue = 1;
  ProgressUpdate(0, 100, RlogMessageText(kMsgRemovingDoubleNotes).c_str(), nullptr);
  int rc = ZulFindFullNote(notes.handle, note.get(), 1, kZulFirst);
  const long total = DbCountEntries(notes.handle);
  long done = 0;
  RewriteGroup group;
  while (rc == 0 && ProgressContinue != 0) {
    ProgressUpdate(static_cast<int32_t>(++done), static_cast<int32_t>(total), nullptr, nullptr);
    xvt_app_process_pending_events();
    // A Cancel that came with this note leaves it as it is.
    if (ProgressContinue == 0) break;
    text.assign(note->Text1, strnlen(note->Text1, sizeof note->Text1 - 1));
    if (RemoveRepeatedSections(text)) {
      std::memcpy(note->Text1, text.c_str(), text.size() + 1);
      // Key 1 holds no text: the rewrite leaves the note where the walk is.
      group.Rewrite(notes.handle, *note);
    }
    rc = ZulFindFullNote(notes.handle, note.get(), 1, kZulNext);
  }
  group.Finish();
  DbCloseFile(notes.handle);
  notes.handle = 0;
  ProgressUpdate(100, 100, nullptr, nullptr);
  ProgressClose();
}
