// The extraction table rebuilt from the remedy lists of every symptom. The
// entries are gathered remedy by remedy in the work file extract.bin, then
// loaded into a table beside the old one; only once that table and its
// index stand whole do they take the old table's place, so a stop or a
// Cancel at any point leaves the repertory with its extractions.
#include "extract_rebuild.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "engine_state.h"
#include "fill.h"
#include "kit.h"
#include "progress.h"
#include "run_engine.h"
#include "win.h"
#include "zul.h"

namespace {

// The notes of the rebuild are fixed English texts.
constexpr const char* kRemediesNotOpened = "Error %d while opening remedies table";
constexpr const char* kNumbersNotAllocated = "Error while allocating remedies number array";
constexpr const char* kBlocksNotAllocated = "Error while allocating remedies array";
constexpr const char* kWorkFileNotOpened = "Error while opening file extract.bin";
constexpr const char* kExtractNotOpened = "Error %d while opening extract table";
constexpr const char* kRecordNotAdded = "Error %d adding following record";
constexpr const char* kSymptomsNotOpened = "Error %d while opening symptom table %s";
constexpr const char* kRemedyTooLong = "Remedy %d has more than 65280 entries: the extractions were not rebuilt";
constexpr const char* kIndexNotRebuilt = "Error %d while rebuilding the index of %s";
constexpr const char* kNoCatalogueRemedy = "%ld remedy entries name no remedy of the catalogue and have no extraction";

constexpr long kMsgRebuilding = 3003;

void Note(const std::string& text) { xvt_dm_post_note(text.c_str()); }

// One block of extract.bin: remedy (2 bytes, low first), sequence (1), and
// 255 entries of 11 bytes.
constexpr size_t kBlockEntries = 255;
constexpr size_t kEntryBytes = 11;
constexpr size_t kWorkBlockBytes = 3003;  // the entries fill 2805 of its 3000 bytes
// The continuation number is 8 bits: a remedy has at most 256 records.
constexpr int kMaxBlocks = 256;

using Block = std::array<uint8_t, kWorkBlockBytes>;

void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetLittle(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// A remedy's block being filled: its place in the work file is taken when
// it is started, its bytes are written when it is full or the scan ends.
struct Slot {
  long offset = 0;
  int sequence = -1;
  int count = 0;
  Block block{};
};

struct ProgressGuard {
  ~ProgressGuard() { ProgressClose(); }
};

class Handle {
 public:
  explicit Handle(ZulHandle h = 0) : h_(h) {}
  ~Handle() { DbCloseFile(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ZulHandle get() const { return h_; }
  void reset(ZulHandle h = 0) {
    DbCloseFile(h_);
    h_ = h;
  }

 private:
  ZulHandle h_;
};

std::string Native(const std::string& stored) { return WinNativePath(stored); }

void RemoveTable(const std::string& base) {
  DeleteFileA((base + ".dat").c_str());
  DeleteFileA((base + ".idx").c_str());
}

// The remedy numbers of the catalogue in key order; false after its note.
bool ReadRemedyNumbers(std::vector<uint16_t>& numbers) {
  Handle remedies(ZulOpenRemed(RemedyCatalogName, 1, 1));
  if (remedies.get() == 0) {
    Note(FillTemplate(kRemediesNotOpened, {KovraError}));
    return false;
  }
  const long count = DbCountEntries(remedies.get());
  try {
    numbers.reserve(static_cast<size_t>(std::max(count, 0L)));
  } catch (const std::bad_alloc&) {
    Note(kNumbersNotAllocated);
    return false;
  }
  RemedyRecord r;
  ZulClearRemed(&r);
  for (int rc = ZulFindFullRemed(remedies.get(), &r, 0, kZulFirst);
       rc == 0 && numbers.size() < static_cast<size_t>(count); rc = ZulFindFullRemed(remedies.get(), &r, 0, kZulNext)) {
    numbers.push_back(r.RemedyNumber);
  }
  return true;
}

bool WriteBlock(std::FILE* work, const Slot& slot) {
  return std::fseek(work, slot.offset, SEEK_SET) == 0 && std::fwrite(slot.block.data(), 1, slot.block.size(), work) ==
                                                             slot.block.size();
}

enum class Scan { kDone, kCancelled, kFailed };

// Step one: every remedy entry of every symptom into its remedy's block.
Scan ScanSymptoms(ZulHandle symptoms, const char* symptomPath, const std::vector<uint16_t>& numbers,
                  std::vector<Slot>& slots, std::FILE* work, int32_t total, long& orphans) {
  long end = 0;
  int32_t read = 0;
  SymptomRecord s;
  ZulClearSymptom(&s);
  int rc = ZulFindFullSymptom(symptoms, &s, 0, kZulFirst);
  for (; rc == 0 && ProgressContinue; rc = ZulFindFullSymptom(symptoms, &s, 0, kZulNext)) {
    for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
      const auto at = std::lower_bound(numbers.begin(), numbers.end(), e->RemedyNumber);
      if (at == numbers.end() || *at != e->RemedyNumber) {
        ++orphans;
        continue;
      }
      Slot& slot = slots[static_cast<size_t>(at - numbers.begin())];
      if (slot.sequence < 0 || slot.count == static_cast<int>(kBlockEntries)) {
        if (slot.sequence >= 0 && !WriteBlock(work, slot)) {
          Note(kWorkFileNotOpened);
          return Scan::kFailed;
        }
        if (slot.sequence + 1 == kMaxBlocks) {
          Note(FillTemplate(kRemedyTooLong, {e->RemedyNumber}));
          return Scan::kFailed;
        }
        ++slot.sequence;
        slot.offset = end;
        end += static_cast<long>(kWorkBlockBytes);
        slot.count = 0;
        slot.block.fill(0);
        PutLittle(&slot.block[0], e->RemedyNumber, 2);
        slot.block[2] = static_cast<uint8_t>(slot.sequence);
      }
      uint8_t* entry = &slot.block[3 + kEntryBytes * static_cast<size_t>(slot.count)];
      PutLittle(entry, s.SymptomNumber, 4);
      PutLittle(entry + 4, s.SymptomPosition, 2);
      entry[6] = e->Degree;
      // The chains keep the author without the personal bit.
      PutLittle(entry + 7, e->AuthorNumber & static_cast<uint16_t>(~kPersonalAuthorBit), 2);
      PutLittle(entry + 9, e->ViewMask, 2);
      ++slot.count;
    }
    ProgressUpdate(++read, total, nullptr, nullptr);
  }
  if (!ProgressContinue) return Scan::kCancelled;
  if (rc != kZulEndOfTable) {
    // A scan cut short would drop the extractions of the symptoms after it.
    Note(FillTemplate(kSymptomsNotOpened, {rc, symptomPath}));
    return Scan::kFailed;
  }
  for (const Slot& slot : slots) {
    if (slot.sequence >= 0 && !WriteBlock(work, slot)) {
      Note(kWorkFileNotOpened);
      return Scan::kFailed;
    }
  }
  if (std::fflush(work) != 0) {
    Note(kWorkFileNotOpened);
    return Scan::kFailed;
  }
  return Scan::kDone;
}

// Step two: each block of the work file becomes one record of the table at
// base, opened without its index, in one write group whose commit records
// the checkpoint. Answers false after a note or a Cancel.
bool LoadBlocks(const std::string& workPath, const std::string& base, uint32_t checkpoint, int32_t scanned,
                int32_t total) {
  DbVirtualClose(2);
  WinFile work = WinOpenFile(workPath, "rb");
  if (!work) {
    Note(kWorkFileNotOpened);
    return false;
  }
  Handle table(ZulOpenExtract(base.c_str(), 1, 0));
  if (table.get() == 0) {
    Note(FillTemplate(kExtractNotOpened, {KovraError}));
    return false;
  }
  // A group open already is another job's: it is left alone.
  if (const int rc = ZulGroupBegin(); rc != 0) {
    Note(FillTemplate(kExtractNotOpened, {rc}));
    return false;
  }
  // Whatever ends the load early drops every record it added.
  struct GroupGuard {
    bool open = true;
    ~GroupGuard() {
      if (open) ZulGroupAbort();
    }
  } group;
  if (const int rc = ZulGroupJoin(table.get()); rc != 0) {
    Note(FillTemplate(kExtractNotOpened, {rc}));
    return false;
  }
  std::fseek(work.get(), 0, SEEK_END);
  const long blocks = std::ftell(work.get()) / static_cast<long>(kWorkBlockBytes);
  std::rewind(work.get());
  Block block;
  ExtractRecord record;
  for (long b = 0; b < blocks; ++b) {
    if (!ProgressContinue) return false;
    if (std::fread(block.data(), 1, block.size(), work.get()) != block.size()) {
      Note(kWorkFileNotOpened);
      return false;
    }
    ZulClearExtract(&record);
    record.RemedyNumber = static_cast<uint16_t>(GetLittle(&block[0], 2));
    record.Continuation = block[2];
    for (size_t i = 0; i < kBlockEntries; ++i) {
      const uint8_t* entry = &block[3 + kEntryBytes * i];
      const uint32_t number = GetLittle(entry, 4);
      if (number == 0) break;
      record.Symptoms[i] = {number, static_cast<uint16_t>(GetLittle(entry + 4, 2)), entry[6],
                            static_cast<uint16_t>(GetLittle(entry + 7, 2)), static_cast<uint16_t>(GetLittle(entry + 9, 2))};
    }
    int rc = ZulSaveExtract(table.get(), &record, kZulAdd);
    if (rc == kZulRedo) {
      // The group's maps are full: commit what it holds and add again.
      rc = ZulGroupCommit(0, 0);
      if (rc == 0) rc = ZulSaveExtract(table.get(), &record, kZulAdd);
    }
    if (rc != 0) {
      // A table without this block would lose its symptoms: the old one stays.
      Note(FillTemplate(kRecordNotAdded, {KovraError}));
      return false;
    }
    ProgressUpdate(scanned + static_cast<int32_t>((b + 1) * (total - total / 20 - scanned) / blocks), total, nullptr,
                   nullptr);
  }
  group.open = false;
  if (ZulGroupCommit(checkpoint, 1) != 0) {
    Note(FillTemplate(kRecordNotAdded, {KovraError}));
    return false;
  }
  return true;
}

}  // namespace

std::string ExtractWorkTable(const std::string& extractPath) { return extractPath + "_rebuild"; }

void RebuildExtractTable() {
  const RepertoryDescriptor& d = CurrentCatalog.Repertory;
  const std::string extractPath = d.ExtractPath;
  const std::string temp = ExtractWorkTable(extractPath);
  const std::string workPath = std::string(d.Folder) + "extract.bin";

  if (ProgressCreate() != 0) return;
  ProgressGuard progress;

  Handle symptoms(ZulOpenSymptom(d.SymptomPath, 1, 1));
  if (symptoms.get() == 0) {
    Note(FillTemplate(kSymptomsNotOpened, {KovraError, d.SymptomPath}));
    return;
  }
  const uint32_t checkpoint = ZulTableCheckpoint(symptoms.get());
  const long count = DbCountEntries(symptoms.get());
  const int32_t scanned = static_cast<int32_t>(count);
  const int32_t total = scanned + scanned / 10;
  char buffer[106];
  const std::string line1 = FillTemplate(KovraMessage(MessageTable, kMsgRebuilding, Language, buffer), {extractPath});
  ProgressUpdate(0, total, line1.c_str(), "");

  std::vector<uint16_t> numbers;
  if (!ReadRemedyNumbers(numbers)) return;
  std::vector<Slot> slots;
  try {
    slots.resize(numbers.size() + 1);
  } catch (const std::bad_alloc&) {
    Note(kBlocksNotAllocated);
    return;
  }

  // Entries of remedies the catalogue lacks go into no block.
  long orphans = 0;
  {
    DbVirtualClose(2);
    WinFile work = WinOpenFile(workPath, "w+b");
    if (!work) {
      Note(kWorkFileNotOpened);
      return;
    }
    if (ScanSymptoms(symptoms.get(), d.SymptomPath, numbers, slots, work.get(), total, orphans) != Scan::kDone) {
      return;
    }
  }
  slots = {};
  numbers = {};
  symptoms.reset();

  RemoveTable(temp);
  Handle created(ZulCreateExtract(temp.c_str(), 1, 1));
  if (created.get() == 0) {
    Note(FillTemplate(kExtractNotOpened, {KovraError}));
    return;
  }
  created.reset();
  if (!LoadBlocks(workPath, temp, checkpoint, scanned, total)) {
    RemoveTable(temp);
    return;
  }
  ProgressUpdate(total - total / 20, total, nullptr, nullptr);
  if (ZulRebuildExtract(temp.c_str(), 1, 1) != 0) {
    Note(FillTemplate(kIndexNotRebuilt, {KovraError, extractPath}));
    RemoveTable(temp);
    return;
  }
  // The data file first: a stop between the two leaves an index of another
  // table beside it, which the open refuses (14) and an index rebuild mends.
  std::error_code ec;
  std::filesystem::rename(Native(temp + ".dat"), Native(extractPath + ".dat"), ec);
  if (!ec) std::filesystem::rename(Native(temp + ".idx"), Native(extractPath + ".idx"), ec);
  if (ec) Note(FillTemplate(kIndexNotRebuilt, {ec.value(), extractPath}));
  ProgressUpdate(total, total, nullptr, nullptr);
  if (orphans > 0) Note(FillTemplate(kNoCatalogueRemedy, {orphans}));
}
