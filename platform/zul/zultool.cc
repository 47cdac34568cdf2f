// zultool: looks into, loads, rebuilds and checks the library's tables.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "table.h"
#include "textform.h"
#include "win.h"

namespace {

const char kUsage[] =
    "usage: zultool dump KIND BASE       lists the records, one line each\n"
    "       zultool load [--replace] KIND BASE\n"
    "                                    makes the table from such lines on standard\n"
    "                                    input; an existing table only with --replace\n"
    "       zultool rebuild KIND BASE    recreates the index from the data file\n"
    "       zultool check KIND BASE      exits 0 when data and index are whole;\n"
    "                                    lists the gaps of a chained table's chains\n"
    "       zultool resource KIND BASE ID SUBID [TEXT]\n"
    "                                    sets the table's resource ID/SUBID to TEXT\n"
    "                                    (at most 255 bytes), or prints it\n"
    "       zultool help [KIND]          prints the fields of KIND's lines, or\n"
    "                                    without KIND this text and the kinds\n"
    "\n"
    "BASE is the table's path without extension.\n";

const char kTextRules[] =
    "One line a record, fields separated by TAB. Inside a field each byte below\n"
    "0x20 and 0x7F is written \\x{HH}, and a backslash followed by \"x{\" is\n"
    "written \\x{5C}; every other byte stands as it is. Load skips blank lines\n"
    "and lines starting with '#', and takes a CR before the line end as part of\n"
    "the line end.\n";

// Codes without a case of their own come out as plain "error"; Fail prints the number beside the
// text, so they can still be told apart.
const char* Explain(int code) {
  switch (code) {
    case kZulDuplicateKey: return "a unique key is held by two records";
    case kZulFileMissing: return "a file of the table is missing";
    case kZulIndexStale: return "the index does not match the data file (rebuild it)";
    case kZulInUse: return "another process has the table open";
    case kZulIoError: return "the file cannot be read or written";
    case kZulCorrupt: return "the data file is damaged (restore it from the backup)";
    default: return "error";
  }
}

// Returns 1 so that callers can end with "return Fail(...)". The tool answers 1 for a failed
// operation and 2 for wrong arguments.
int Fail(const std::string& base, int code) {
  std::cerr << "zultool: " << base << ": " << Explain(code) << " (code " << code << ")\n";
  return 1;
}

// The fields of kind's lines, as its own reader asks for them.
int Help(const ZulRecordKind& kind) {
  // A vector of max_align_t gives memory aligned for whatever record type the kind has. The
  // division rounds down, hence the + 1: with 16-byte elements a record of 40 bytes gets 3 of
  // them, 48 bytes.
  std::vector<std::max_align_t> buffer(kind.recordSize / sizeof(std::max_align_t) + 1);
  // The reader runs on an empty line just to have its field requests collected, so the help
  // follows the parser without a second list to maintain. The error it may report for that line is
  // dropped.
  const std::vector<ZulTextForm> forms = ZulDescribeTextForm([&] {
    std::string error;
    kind.fromLine("", buffer.data(), error);
  });
  std::cout << kind.name << ": one record a line, its fields in this order\n";
  bool optional = false;
  for (const ZulTextForm& form : forms) {
    if (!form.when.empty()) std::cout << "with " << form.when << ":\n";
    // The width is taken per form, before its fields are printed. With ID, LANGUAGE and TEXT it is
    // 8, so "ID" is followed by 8 - 2 + 2 = 8 blanks and the descriptions line up.
    size_t width = 0;
    for (const ZulTextField& f : form.fields) width = std::max(width, f.name.size());
    for (const ZulTextField& f : form.fields) {
      std::cout << "  " << f.name << std::string(width - f.name.size() + 2, ' ') << f.form
                << (f.optional ? " (optional)" : "") << "\n";
      optional = optional || f.optional;
    }
  }
  if (optional) std::cout << "An optional field may be left off at the line's end, with those after it.\n";
  std::cout << "\n" << kTextRules;
  // Output may still sit in the buffer of stdout, so a failed write can show up as late as this
  // flush; it then becomes exit code 1.
  return fflush(stdout) == 0 ? 0 : 1;
}

int Dump(const ZulRecordKind& kind, const std::string& base) {
  // Read whole first where a damaged page cannot end the tool.
  if (int code = ZulCheckTableData(kind, base.c_str())) return Fail(base, code);
  const ZulHandle table = ZulOpenTable(kind, base.c_str(), 0, 0);
  if (!table) return Fail(base, KovraError);
  std::vector<std::max_align_t> buffer(kind.recordSize / sizeof(std::max_align_t) + 1);
  void* record = buffer.data();
  kind.clear(record);
  std::string line;
  int rc;
  // Walks the table by key 0, so the lines come out in the order of that key. rc outlives the loop
  // because its last value tells a finished walk from a broken one.
  for (rc = ZulFindRecord(table, record, 0, kZulFirst); rc == kZulOk;
       rc = ZulFindRecord(table, record, 0, kZulNext)) {
    // The same string serves every record, so toLine has to replace its content and not append to
    // it.
    kind.toLine(record, line);
    line.push_back('\n');
    fwrite(line.data(), 1, line.size(), stdout);
  }
  DbCloseFile(table);
  // A walk that reached the end stops with kZulEndOfTable; another code means it broke off. Lines
  // printed before that are already out, so a caller must look at the exit code before using them.
  if (rc != kZulEndOfTable) return Fail(base, rc);
  return fflush(stdout) == 0 ? 0 : 1;
}

// Either file is enough: a data file whose index was lost still holds records that a load without
// --replace must not overwrite.
bool TableExists(const ZulRecordKind& kind, const std::string& base) {
  return access(WinNativePath(base + kind.dataExt).c_str(), F_OK) == 0 ||
         access(WinNativePath(base + kind.indexExt).c_str(), F_OK) == 0;
}

// Temporary tables of loads are named after their process: those of a
// load that no longer runs (killed, or the machine went down) are removed.
void RemoveDeadLoads(const ZulRecordKind& kind, const std::string& base) {
  // The path is split in its native form because the stem is compared with names read from the
  // directory. For a native path "data/m~load" the folder is "data/" and the stem "m~load".
  const std::string prefix = WinNativePath(base + "~load");
  const size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : prefix.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  // Paths are collected first and removed after closedir, so the directory does not change under
  // readdir.
  std::vector<std::string> dead;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, stem.size(), stem) != 0) continue;
    size_t end = stem.size();
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    // At least one digit is required, and at most nine: 999999999 fits a 32-bit pid_t, and
    // std::stol below cannot throw.
    if (end == stem.size() || end - stem.size() > 9) continue;
    std::string rest = name.substr(end);
    // A temporary file may carry a further ".tmp": "m~load123.dat.tmp" leaves ".dat.tmp" after the
    // digits, which is cut to ".dat" and then compared with the extensions of this kind.
    if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".tmp") == 0) rest.resize(rest.size() - 4);
    if (rest != kind.dataExt && rest != kind.indexExt) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name.substr(stem.size(), end - stem.size())));
    // Signal 0 delivers nothing and just asks whether the process exists. Only ESRCH counts as
    // gone; EPERM means it runs under another user. A pid of 0 would address the caller's process
    // group, so it is left out. If the number has gone to a new process, the files stay until a
    // later load.
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) dead.push_back(folder + name);
  }
  closedir(dir);
  for (const std::string& path : dead) unlink(path.c_str());
}

// Reads and checks the whole input in memory before it writes a file, so a bad line on the way
// costs nothing but the run. Then come the test for another user of the table, the build under a
// temporary name and the renames.
int Load(const ZulRecordKind& kind, const std::string& base, bool replace) {
  RemoveDeadLoads(kind, base);
  // A table's records are replaced only when asked for.
  if (!replace && TableExists(kind, base)) {
    std::cerr << "zultool: " << base << ": the table exists; load --replace replaces its records\n";
    return 1;
  }
  std::vector<std::max_align_t> buffer(kind.recordSize / sizeof(std::max_align_t) + 1);
  void* record = buffer.data();
  std::vector<std::string> packed;
  // Unique keys seen so far, with their lines.
  std::vector<std::map<std::string, long>> seen(kind.keys.size());
  std::string line, error, key;
  long number = 0;
  while (std::getline(std::cin, line)) {
    // Blank lines and comments are counted too, so the numbers in messages are those of the input
    // as an editor shows it.
    ++number;
    // The CR goes before the test for a blank line; otherwise an empty line ending in CR LF would
    // reach fromLine as a record.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!kind.fromLine(line, record, error)) {
      std::cerr << "zultool: line " << number << ": " << error << "\n";
      return 1;
    }
    for (size_t i = 0; i < kind.keys.size(); ++i) {
      if (!kind.keys[i].unique) continue;
      // One string is used for all keys and records, so it is emptied before build fills it.
      key.clear();
      kind.keys[i].build(record, key);
      // emplace leaves an existing entry alone, so on a duplicate it->second is still the line
      // that used the key first, and the message can name both lines.
      auto [it, added] = seen[i].emplace(key, number);
      if (!added) {
        std::cerr << "zultool: line " << number << ": key " << i << " already used by line " << it->second
                  << "\n";
        return 1;
      }
    }
    packed.emplace_back();
    kind.pack(record, packed.back());
  }
  // getline ends the loop at the end of input and on a read error alike. Without this test a
  // broken input would be loaded as if it were complete.
  if (std::cin.bad()) {
    std::cerr << "zultool: cannot read standard input\n";
    return 1;
  }
  // Refuse to replace a table that another process works on.
  if (ZulHandle open = ZulOpenTable(kind, base.c_str(), 0, 0)) {
    DbCloseFile(open);
  } else if (KovraError == kZulInUse) {
    // Other failures to open do not stop the load: the table may be new, or lack its index, and is
    // about to be written whole anyway.
    return Fail(base, KovraError);
  }
  // Built beside its place and renamed in, so bad input or a kill leaves
  // no half-written table.
  const std::string temp = base + "~load" + std::to_string(getpid());
  const std::string tempData = WinNativePath(temp + kind.dataExt), tempIndex = WinNativePath(temp + kind.indexExt);
  // Files under this process's own number can be left from an earlier process that had the same
  // one. RemoveDeadLoads keeps them, since it finds that number alive.
  unlink(tempData.c_str());
  unlink(tempIndex.c_str());
  if (int code = ZulWriteNewTable(kind, temp.c_str(), packed)) return Fail(base, code);
  // The index is renamed first and the data last, so the old data file with its records stays in
  // place until the final step. If the first rename fails, the second is not tried.
  if (rename(tempIndex.c_str(), WinNativePath(base + kind.indexExt).c_str()) != 0 ||
      rename(tempData.c_str(), WinNativePath(base + kind.dataExt).c_str()) != 0) {
    // Comes before the unlinks, because they may change errno.
    perror(("zultool: " + base).c_str());
    unlink(tempData.c_str());
    unlink(tempIndex.c_str());
    return 1;
  }
  return 0;
}

// A resource id or sub-id: decimal digits, 32 bits.
std::optional<uint32_t> ResourceNumber(const std::string& text) {
  // The digit test also refuses signs and blanks, which std::stoull would accept. Ten characters
  // are enough for 4294967295 and too few to overflow 64 bits; 4294967296 passes here and is
  // refused by the range test below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long long value = std::stoull(text);
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Sets (adds or replaces) a resource of the table in the program's form,
// or without a text prints it; 1 when it is not there.
int Resource(const ZulRecordKind& kind, const std::string& base, const std::string& id, const std::string& subId,
             const std::string* text) {
  const std::optional<uint32_t> number = ResourceNumber(id), sub = ResourceNumber(subId);
  if (!number || !sub) {
    std::cerr << "zultool: resource ids are numbers of 32 bits\n";
    return 2;
  }
  ResourceRecord r{};
  // The comparison is >= because r starts zeroed and at least one zero byte has to remain behind
  // the text. Checked before the table is opened, so a text that is too long touches no file.
  if (text && text->size() >= sizeof r.Text) {
    std::cerr << "zultool: a resource text holds at most " << sizeof r.Text - 1 << " bytes\n";
    return 2;
  }
  const ZulHandle table = ZulOpenTable(kind, base.c_str(), 1, 1);
  if (!table) return Fail(base, KovraError);
  r.Id = *number;
  r.SubId = *sub;
  int rc;
  if (text) {
    r.Length = static_cast<uint32_t>(text->size());
    std::memcpy(r.Text, text->data(), text->size());
    rc = DbAddResource(table, &r);
    // Adding is tried first, and a duplicate means that this ID/SUBID exists, so its text is
    // replaced. Other failures of the add are kept in rc and reported.
    if (rc == kZulDuplicateKey) rc = DbUpdateResource(table, &r);
  } else {
    // r is both the key, through Id and SubId, and the place for the result.
    rc = DbGetResource(table, &r, &r, kZulEqual);
    if (rc == kZulOk) std::cout << std::string(r.Text, r.Length) << "\n";
  }
  DbCloseFile(table);
  // An equal search that finds nothing ends with this code, which gets a message naming the
  // resource instead of the general text from Fail.
  if (rc == kZulEndOfTable) {
    std::cerr << "zultool: " << base << ": no resource " << *number << "/" << *sub << "\n";
    return 1;
  }
  if (rc != kZulOk) return Fail(base, rc);
  return fflush(stdout) == 0 ? 0 : 1;
}

// A chain record's chain, as a reader names it, and its continuation.
struct ChainLink {
  // Serves as the printed name and as the identity of the chain: ChainGaps compares it to notice a
  // new chain, so it must hold every key part that tells two chains apart.
  std::string chain;
  int continuation;
};

// Whether there is a link depends on the kind's name alone and not on the record's content.
// ChainGaps relies on this when it asks once with a cleared record and later dereferences the
// result unchecked. The name also decides the cast, so record must be of that kind.
std::optional<ChainLink> LinkOf(const ZulRecordKind& kind, const void* record) {
  const std::string name = kind.name;
  if (name == "extract") {
    const auto& r = *static_cast<const ExtractRecord*>(record);
    return ChainLink{"remedy " + std::to_string(r.RemedyNumber), r.Continuation};
  }
  if (name == "word") {
    const auto& r = *static_cast<const WordRecord*>(record);
    // strnlen stops at the end of the array, so a word that fills it without a terminating zero is
    // read correctly.
    return ChainLink{"word \"" + std::string(r.Word, strnlen(r.Word, sizeof r.Word)) + "\"", r.Continuation};
  }
  if (name == "exsp") {
    const auto& r = *static_cast<const ExSpRecord*>(record);
    return ChainLink{"symptom " + std::to_string(r.SymptomNumber) + "/" + std::to_string(r.SymptomPosition) +
                         " direction " + std::to_string(r.Direction),
                     r.Continuation};
  }
  return std::nullopt;
}

// Lists, one line each on standard output, the continuations missing from
// the chains of a chained table (a split that was cut short); 0 when there
// are none or the kind is not chained.
int ChainGaps(const ZulRecordKind& kind, const std::string& base) {
  std::vector<std::max_align_t> buffer(kind.recordSize / sizeof(std::max_align_t) + 1);
  void* record = buffer.data();
  kind.clear(record);
  if (!LinkOf(kind, record)) return 0;
  const ZulHandle table = ZulOpenTable(kind, base.c_str(), 0, 1);
  if (!table) return Fail(base, KovraError);
  // No chain name is empty, so the first record differs from this and starts a chain.
  std::string chain;
  int expected = 0;
  long gaps = 0;
  int rc;
  // Key 0 orders by chain, then continuation.
  for (rc = ZulFindRecord(table, record, 0, kZulFirst); rc == kZulOk; rc = ZulFindRecord(table, record, 0, kZulNext)) {
    const ChainLink link = *LinkOf(kind, record);
    if (link.chain != chain) {
      chain = link.chain;
      expected = 0;
    }
    // Continuations count from 0. For 0, 1, 4 the record 4 meets expected 2 and prints
    // "continuation 2 to 3 missing before 4"; for 0, 2 the single number 1 is printed. A gap shows
    // by the record after it, so a chain missing just its last records passes.
    if (link.continuation > expected) {
      std::cout << "gap: " << chain << ": continuation " << expected;
      if (link.continuation > expected + 1) std::cout << " to " << link.continuation - 1;
      std::cout << " missing before " << link.continuation << "\n";
      ++gaps;
    }
    // Counting goes on from the record found, so one gap is reported once and not again for the
    // records behind it.
    expected = link.continuation + 1;
  }
  DbCloseFile(table);
  if (rc != kZulEndOfTable) return Fail(base, rc);
  if (gaps == 0) return 0;
  std::cerr << "zultool: " << base << ": " << gaps << (gaps == 1 ? " gap" : " gaps") << " in its chains\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kinds;
  for (const ZulRecordKind* k : ZulKinds()) kinds += (kinds.empty() ? "" : ", ") + std::string(k->name);
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args.empty() ? "" : args[0];
  bool replace = false;
  // Removing the option wherever it stands brings the arguments back to the three that are
  // expected below. For other commands it stays an ordinary argument, so a resource text may be
  // "--replace".
  if (command == "load" && std::erase(args, "--replace") > 0) replace = true;
  auto unknown = [&](const std::string& name) {
    std::cerr << "zultool: unknown kind \"" << name << "\" (known: " << kinds << ")\n";
    return 2;
  };
  // Answered before DbInitialize, as help opens no table.
  if (command == "help" && args.size() <= 2) {
    if (args.size() == 1) {
      std::cout << kUsage << "\nKinds: " << kinds << "\n";
      return 0;
    }
    const ZulRecordKind* kind = ZulKindByName(args[1]);
    return kind ? Help(*kind) : unknown(args[1]);
  }
  if (command == "resource" && (args.size() == 5 || args.size() == 6)) {
    const ZulRecordKind* kind = ZulKindByName(args[1]);
    if (!kind) return unknown(args[1]);
    DbInitialize(0, 0, 0, "zultool", nullptr, 0);
    // Lines reported by the library go to standard error, so standard output holds just the
    // resource's text.
    ZulSetReportHook([](std::string_view line) { std::cerr << "zultool: " << line << "\n"; });
    return Resource(*kind, args[2], args[3], args[4], args.size() == 6 ? &args[5] : nullptr);
  }
  // The commands left all take exactly KIND and BASE. The kind is looked up before the command is,
  // so with both unknown the message is about the kind.
  if (args.size() != 3) {
    std::cerr << kUsage << "\nKinds: " << kinds << "\n";
    return 2;
  }
  const std::string base = args[2];
  const ZulRecordKind* kind = ZulKindByName(args[1]);
  if (!kind) return unknown(args[1]);
  DbInitialize(0, 0, 0, "zultool", nullptr, 0);
  ZulSetReportHook([](std::string_view line) { std::cerr << "zultool: " << line << "\n"; });
  if (command == "dump") return Dump(*kind, base);
  if (command == "load") return Load(*kind, base, replace);
  if (command == "rebuild") {
    const int code = ZulRebuildTable(*kind, base.c_str());
    return code ? Fail(base, code) : 0;
  }
  if (command == "check") {
    const int code = ZulCheckTable(*kind, base.c_str());
    // Chains are walked through key 0, so they are looked at only once data and index have passed.
    if (code == 0) return ChainGaps(*kind, base);
    // The bare code goes to standard output and the explanation to standard error.
    std::cout << code << "\n";
    return Fail(base, code);
  }
  // Reached with the right number of arguments and a known kind, but an unknown command.
  std::cerr << kUsage << "\nKinds: " << kinds << "\n";
  return 2;
}
