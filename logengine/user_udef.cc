// The user-defined remedies and authors: the list files that rename them
// and the pipe files of "/RUN" that import whole records. Every save is
// tested; a line whose save failed or that was refused is named in one
// note at the end, so a partial update is never silent.
#include "user_udef.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "engine_state.h"
#include "fill.h"
#include "kit.h"
#include "rlog.h"
#include "run_engine.h"
#include "update_commands.h"
#include "win.h"
#include "zul.h"

namespace {

std::string Fill(long id, std::initializer_list<FillArg> args) {
  char buffer[106];
  return FillTemplate(KovraMessage(MessageTable, id, Language, buffer), args);
}

void Note(const std::string& text) { xvt_dm_post_note(text.c_str()); }

// The lines of one file that did not reach the catalogue, for note 9911.
class NotApplied {
 public:
  void Add(long line) {
    if (!lines_.empty()) lines_ += ", ";
    lines_ += std::to_string(line);
  }
  bool Any() const { return !lines_.empty(); }
  // Answers whether it showed the note.
  bool Show(const std::string& file) const {
    if (!Any()) return false;
    Note(Fill(kMsgUdefNotApplied, {file, lines_}));
    return true;
  }

 private:
  std::string lines_;
};

// Copies text into a field of capacity bytes, cut to its room.
template <size_t N>
void Put(char (&field)[N], std::string_view text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Drops the line end, whether the file was written with LF or CR LF.
void DropLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// The two catalogues as the list and pipe files see them.
struct RemedyKind {
  using Record = RemedyRecord;
  static constexpr uint16_t kFirst = kFirstUserRemedy;
  static constexpr uint16_t kLast = kLastUserRemedy;
  static constexpr const char* kListName = "rem_udef.lst";
  static constexpr size_t kListAbbrev = 15;  // of columns 21-40
  static constexpr size_t kListNameWidth = 50;   // of columns 41-100
  static const char* Catalog() { return RemedyCatalogName; }
  static const char* ImportFile() { return UserRemediesLog; }
  static ZulHandle Open() { return ZulOpenRemed(RemedyCatalogName, 1, 1); }
  static void Clear(Record* r) { ZulClearRemed(r); }
  static int Find(ZulHandle t, Record* r, int key, int mode) { return ZulFindFullRemed(t, r, key, mode); }
  static int Save(ZulHandle t, const Record* r, int mode) { return ZulSaveRemed(t, r, mode); }
  static uint16_t& Number(Record& r) { return r.RemedyNumber; }
  static bool FromLine(const std::vector<std::string_view>& f, Record& r);
};

struct AuthorKind {
  using Record = AuthorRecord;
  static constexpr uint16_t kFirst = kFirstUserAuthor;
  static constexpr uint16_t kLast = kLastUserAuthor;
  static constexpr const char* kListName = "aut_udef.lst";
  static constexpr size_t kListAbbrev = 20;
  static constexpr size_t kListNameWidth = 60;
  static const char* Catalog() { return AuthorCatalogName; }
  static const char* ImportFile() { return UserAuthorsLog; }
  static ZulHandle Open() { return ZulOpenAuthor(AuthorCatalogName, 1, 1); }
  static void Clear(Record* r) { ZulClearAuthor(r); }
  static int Find(ZulHandle t, Record* r, int key, int mode) { return ZulFindFullAuthor(t, r, key, mode); }
  static int Save(ZulHandle t, const Record* r, int mode) { return ZulSaveAuthor(t, r, mode); }
  static uint16_t& Number(Record& r) { return r.AuthorNumber; }
  static bool FromLine(const std::vector<std::string_view>& f, Record& r);
};

// A value that must fit its field whole: a longer one refuses the line.
template <size_t N>
bool Take(char (&field)[N], std::string_view text) {
  if (text.size() > N - 1) return false;
  Put(field, text);
  return true;
}

// A decimal number of 16 bits; an empty field is 0.
bool Number16(std::string_view text, uint16_t& out) {
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 0xFFFF) return false;
  }
  out = static_cast<uint16_t>(value);
  return true;
}

bool Digit(std::string_view text, uint8_t& out) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
  out = static_cast<uint8_t>(text[0] - '0');
  return true;
}

// 1 number, 2 abbreviation, 3 name, 4 digit 1, 5 digit 2, 6 number 1,
// 7 number 2, 8-14 texts 1 to 7.
bool RemedyKind::FromLine(const std::vector<std::string_view>& f, Record& r) {
  if (f.size() != 14 || f[0].empty()) return false;
  bool ok = Number16(f[0], r.RemedyNumber) && Take(r.Abbrev, f[1]) && Take(r.Name, f[2]) && Digit(f[3], r.Digit1) &&
            Digit(f[4], r.Digit2) && Number16(f[5], r.Number1) && Number16(f[6], r.Number2);
  for (size_t i = 0; ok && i < 7; ++i) ok = Take(r.Texts[i], f[7 + i]);
  return ok;
}

// 1 number, 2 abbreviation (kept in lower case), 3 name, 4-6 texts 1 to 3,
// 7 number 1, 8 digit 1.
bool AuthorKind::FromLine(const std::vector<std::string_view>& f, Record& r) {
  if (f.size() != 8 || f[0].empty()) return false;
  if (!(Number16(f[0], r.AuthorNumber) && Take(r.Abbrev, f[1]) && Take(r.Name, f[2]) && Take(r.Text1, f[3]) &&
        Take(r.Text2, f[4]) && Take(r.Text3, f[5]) && Number16(f[6], r.Number1) && Digit(f[7], r.Digit1))) {
    return false;
  }
  for (char* c = r.Abbrev; *c != '\0'; ++c) *c = static_cast<char>(ToLowerWin(static_cast<unsigned char>(*c)));
  return true;
}

// A catalogue handle of our own, closed when it goes.
class Catalog {
 public:
  explicit Catalog(ZulHandle handle) : handle_(handle) {}
  ~Catalog() { DbCloseFile(handle_); }
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ZulHandle get() const { return handle_; }

 private:
  ZulHandle handle_;
};

// One line of a text file, read size characters at a time as the files
// were always read; false at the end of the file.
bool ReadLine(std::FILE* file, size_t size, std::string& line) {
  std::vector<char> buffer(size + 1);
  if (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file) == nullptr) return false;
  line = buffer.data();
  return true;
}

std::string Column(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// "%-20.20s%-20.20s%-60.60s\n" of the abbreviation twice and the name.
std::string ListLine(const char* abbrev, const char* name) {
  return Column(abbrev, 20) + Column(abbrev, 20) + Column(name, 60) + "\n";
}

// Writes one line per user-defined entry of the catalogue.
template <class K>
bool WriteList(std::FILE* file, ZulHandle table) {
  typename K::Record r;
  for (unsigned n = K::kFirst; n <= K::kLast; ++n) {
    K::Clear(&r);
    K::Number(r) = static_cast<uint16_t>(n);
    if (K::Find(table, &r, 0, kZulEqual) != 0) continue;
    if (std::fputs(ListLine(r.Abbrev, r.Name).c_str(), file) == EOF) return false;
  }
  return std::fflush(file) == 0;
}

template <class K>
void UpdateUserEntries(int noteFlag) {
  Catalog table(K::Open());
  if (table.get() == 0) {
    Note(Fill(kMsgTableNotOpened, {K::Catalog(), KovraError}));
    return;
  }
  DbVirtualClose(2);
  const std::string path = UdefListPath(K::Catalog(), K::kListName);
  WinFile file = WinOpenFile(path, "r+");
  if (!file) {
    file = WinOpenFile(path, "w+");
    if (file && !WriteList<K>(file.get(), table.get())) file.reset();
  }
  if (!file) {
    Note(Fill(kMsgUdefListNotOpened, {path}));
    return;
  }
  std::rewind(file.get());

  NotApplied failed;
  std::string line;
  typename K::Record r;
  for (long number = 1; ReadLine(file.get(), 254, line); ++number) {
    // Only columns 1-100 count: the rest of a longer line is dropped.
    for (std::string rest; !line.ends_with('\n') && ReadLine(file.get(), 254, rest);) line += rest;
    DropLineEnd(line);
    // A hand-edited line may end early: its missing columns are blanks.
    if (line.size() < 100) line.resize(100, ' ');
    const std::string_view columns = line;
    const std::string_view key = TrimRight(columns.substr(0, 20));
    // A key longer than the field names no entry.
    if (key.empty() || key.size() >= sizeof r.Abbrev) continue;
    K::Clear(&r);
    Put(r.Abbrev, key);
    if (K::Find(table.get(), &r, 1, kZulEqual) != 0) continue;
    Put(r.Abbrev, TrimRight(columns.substr(20, K::kListAbbrev)));
    Put(r.Name, TrimRight(columns.substr(40, K::kListNameWidth)));
    if (K::Save(table.get(), &r, kZulRewrite) != 0) failed.Add(number);
  }
  file.reset();
  if (failed.Show(path)) return;
  if (noteFlag == 1 && AtMode == 0) Note(Fill(kMsgUdefUpToDate, {}));
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    const size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  return fields;
}

// Applies one line's record; every save is tested, and the line's changes
// stand together or not at all.
template <class K>
bool ImportRecord(ZulHandle table, typename K::Record& record) {
  typename K::Record found;
  K::Clear(&found);
  std::memcpy(found.Abbrev, record.Abbrev, sizeof found.Abbrev);
  const bool byAbbrev = K::Find(table, &found, 1, kZulEqual) == 0;
  const auto user = [](uint16_t n) { return n >= K::kFirst && n <= K::kLast; };
  if (byAbbrev && !user(K::Number(found))) {
    // A standard entry keeps its number and takes the line's values.
    K::Number(record) = K::Number(found);
    return K::Save(table, &record, kZulRewrite) == 0;
  }
  if (byAbbrev && K::Number(found) == K::Number(record)) return K::Save(table, &record, kZulRewrite) == 0;
  if (byAbbrev) {
    // Another user-defined entry holds the abbreviation: it gives it up,
    // cut so that the '_' still fits the field.
    char* abbrev = found.Abbrev;
    const size_t room = sizeof found.Abbrev - 2;
    if (std::strlen(abbrev) > room) abbrev[room] = '\0';
    std::strcat(abbrev, "_");
    if (K::Save(table, &found, kZulRewrite) != 0) return false;
  }
  // A user-defined number the catalogue holds under another abbreviation
  // is the same entry imported again with a changed one.
  typename K::Record held;
  K::Clear(&held);
  K::Number(held) = K::Number(record);
  if (user(K::Number(record)) && K::Find(table, &held, 0, kZulEqual) == 0) {
    return K::Save(table, &record, kZulRewrite) == 0;
  }
  return K::Save(table, &record, kZulAdd) == 0;
}

template <class K>
void ImportUserEntries() {
  Catalog table(K::Open());
  if (table.get() == 0) {
    Note(Fill(kMsgTableNotOpened, {K::Catalog(), KovraError}));
    return;
  }
  const std::string path = K::ImportFile();
  WinFile file = WinOpenFile(path, "r");
  if (!file) {
    Note(Fill(kMsgUdefImportNotOpened, {path}));
    return;
  }
  NotApplied failed;
  std::string line;
  typename K::Record record;
  for (long number = 1; ReadLine(file.get(), 1023, line); ++number) {
    // No record's fields fill 1023 characters: a longer line is refused
    // whole, not taken as two.
    const bool whole = line.ends_with('\n') || std::feof(file.get());
    while (!whole && !line.ends_with('\n') && ReadLine(file.get(), 1023, line)) continue;
    if (!whole) {
      failed.Add(number);
      continue;
    }
    DropLineEnd(line);
    if (line.size() <= 2) continue;
    K::Clear(&record);
    if (!K::FromLine(Fields(line), record)) {
      failed.Add(number);
      continue;
    }
    if (ZulUnitBegin() != 0) {
      failed.Add(number);
      continue;
    }
    const bool ok = ImportRecord<K>(table.get(), record);
    if (ZulUnitEnd(ok ? 1 : 0) != 0 || !ok) failed.Add(number);
  }
  file.reset();
  failed.Show(path);
}

}  // namespace

std::string UdefListPath(const char* catalogPath, const char* name) {
  const std::string_view catalog = catalogPath;
  const size_t slash = catalog.find_last_of("\\/");
  return (slash == std::string_view::npos ? std::string() : std::string(catalog.substr(0, slash + 1))) + name;
}

void UpdateUserRemedies(int noteFlag) { UpdateUserEntries<RemedyKind>(noteFlag); }
void UpdateUserAuthors(int noteFlag) { UpdateUserEntries<AuthorKind>(noteFlag); }
void ImportUserRemedies() { ImportUserEntries<RemedyKind>(); }
void ImportUserAuthors() { ImportUserEntries<AuthorKind>(); }
