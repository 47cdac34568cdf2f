// The Repair menu's rebuild of all tables (code 0) and of the patient file
// (code 9) beside the data library's own rebuild of the same tables, the
// call that "zultool rebuild" makes, in the same run. Not part of ctest.
//
//   rebuild_bench [--synth] [--symptoms=N] [--remedy-entries=N] [--repeat=N]
//
// Without --synth: a copy of the sample installation. With it, the sample's
// first repertory, catalogues, own log, cases file and patient file are
// replaced by repgen's (synth with links, relations, notes and a patient
// file in proportion, and its generated cases file); defaults 200,000
// symptoms and 2,000,000 remedy entries. The per-table time of the program
// runs from one line of the "Working ..." dialog to the next, as the
// headless toolkit reports them; the library's is the one call alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "kit.h"
#include "maintenance.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "rebuild_bench: %s\n", what.c_str());
  std::exit(1);
}

void Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("failed: " + command);
}

struct Options {
  bool synth = false;
  unsigned long symptoms = 200000, remedyEntries = 2000000, repeat = 3;
};

Options ReadOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name, unsigned long& to) {
      const std::string prefix = std::string(name) + "=";
      if (!a.starts_with(prefix)) return false;
      to = std::stoul(a.substr(prefix.size()));
      return true;
    };
    if (a == "--synth") {
      o.synth = true;
    } else if (!value("--symptoms", o.symptoms) && !value("--remedy-entries", o.remedyEntries) &&
               !value("--repeat", o.repeat)) {
      Fail("unknown argument " + a);
    }
  }
  return o;
}

// zultool load of a text into a fresh table (its old files removed).
void Load(const char* kind, const fs::path& base, const fs::path& text, std::initializer_list<const char*> exts) {
  for (const char* ext : exts) fs::remove(fs::path(base.string() + ext));
  Shell(std::string("'") + ZULTOOL_PATH + "' load " + kind + " '" + base.string() + "' < '" + text.string() + "'");
}

void ReplaceBySynthetic(const fs::path& root, const Options& o) {
  const fs::path gen = root / "gen";
  fs::create_directories(gen);
  const unsigned long s = o.symptoms;
  Shell(std::string("'") + REPGEN_PATH + "' synth --symptoms " + std::to_string(s) + " --remedy-entries " +
        std::to_string(o.remedyEntries) + " --log-records " + std::to_string(s / 20) + " --notes " +
        std::to_string(s / 20) + " --links " + std::to_string(s / 100) + " --relations " + std::to_string(s / 10) +
        " --patients " + std::to_string(s / 100) + " '" + gen.string() + "' >/dev/null");
  Shell(std::string("'") + REPGEN_PATH + "' cases --cases " + std::to_string(std::min(65535ul, s / 20)) +
        " --entries " + std::to_string(s) + " '" + gen.string() + "' >/dev/null");
  const fs::path rep = root / "data" / "vel92";
  for (const char* name : {"symptom", "extract", "word1", "word2", "view", "note", "link", "extrspt"}) {
    fs::remove(rep / (std::string(name) + ".dat"));
    fs::remove(rep / (std::string(name) + ".idx"));
  }
  const std::pair<const char*, const char*> tables[] = {
      {"symptom", "symptom"}, {"extract", "extract"}, {"word", "word1"}, {"word", "word2"},
      {"view", "view"},       {"note", "note"},       {"link", "link"},  {"exsp", "extrspt"}};
  for (const auto& [kind, name] : tables) Load(kind, rep / name, gen / (std::string(name) + ".txt"), {".dat", ".idx"});
  Load("remedy", root / "system" / "remed", gen / "remed.txt", {".dat", ".idx"});
  Load("author", root / "system" / "author", gen / "author.txt", {".dat", ".idx"});
  Load("rlog", root / "log" / "SVEL92", gen / "rlog.txt", {".dat", ".idx"});
  Load("cas1", root / "cases" / "repert", gen / "cases1.txt", {".da1", ".id1"});
  Load("cas2", root / "cases" / "repert", gen / "cases2.txt", {".da2", ".id2"});
  struct PatientTable {
    const char *kind, *data, *index;
  };
  const PatientTable patient[] = {{"patient", ".da1", ".id3"},
                                  {"consultation", ".da4", ".id4"},
                                  {"diag", ".da5", ".id5"},
                                  {"prem", ".da6", ".id6"}};
  for (const PatientTable& t : patient) {
    Load(t.kind, root / "patient" / "patient", gen / (std::string(t.kind) + ".txt"), {t.data, t.index});
  }
  fs::remove_all(gen);
}

void ChooseSampleRepertory() {
  CurrentCatalog = {};
  CurrentCatalog.CatalogNumber = 1;
  CurrentCatalog.CatalogKind = 1;
  std::snprintf(CurrentCatalog.CatalogAbbrev, sizeof CurrentCatalog.CatalogAbbrev, "SVEL92");
  RepertoryDescriptor& r = CurrentCatalog.Repertory;
  std::snprintf(r.Name, sizeof r.Name, "Velmarine 9.2 English");
  std::snprintf(r.SymptomPath, sizeof r.SymptomPath, "..\\data\\vel92\\symptom");
  std::snprintf(r.ExtractPath, sizeof r.ExtractPath, "..\\data\\vel92\\extract");
  std::snprintf(r.Word1Path, sizeof r.Word1Path, "..\\data\\vel92\\word1");
  std::snprintf(r.Word2Path, sizeof r.Word2Path, "..\\data\\vel92\\word2");
  std::snprintf(r.ViewPath, sizeof r.ViewPath, "..\\data\\vel92\\view");
  std::snprintf(r.Folder, sizeof r.Folder, "..\\data\\vel92\\");
}

// One table as the library rebuilds it, named as the Working dialog's
// step names it (in the order of codes 0 and 9).
struct Table {
  const char* label;
  const char* kind;
  const char* base;
};
const std::vector<Table>& Tables() {
  static const std::vector<Table> tables{
      {"cases 1", "cas1", "..\\cases\\repert"},
      {"cases 2", "cas2", "..\\cases\\repert"},
      {"symptoms", "symptom", "..\\data\\vel92\\symptom"},
      {"words 1", "word", "..\\data\\vel92\\word1"},
      {"words 2", "word", "..\\data\\vel92\\word2"},
      {"extractions", "extract", "..\\data\\vel92\\extract"},
      {"views", "view", "..\\data\\vel92\\view"},
      {"own log", "rlog", "..\\log\\SVEL92"},
      {"notes", "note", "..\\data\\vel92\\Note"},
      {"links", "link", "..\\data\\vel92\\Link"},
      {"relations", "exsp", "..\\data\\vel92\\ExtrSpt"},
      {"authors", "author", "..\\system\\author"},
      {"remedies", "remedy", "..\\system\\remed"},
      {"patients", "patient", "..\\patient\\patient"},
      {"consultations", "consultation", "..\\patient\\patient"},
      {"diagnoses", "diag", "..\\patient\\patient"},
      {"prescriptions", "prem", "..\\patient\\patient"},
      {"diagnosis definitions", "defdiag", nullptr},
  };
  return tables;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The program: each "working:" line starts the next table of Tables().
std::vector<double> ProgramRun(std::vector<std::string>& notes) {
  std::vector<Clock::time_point> marks;
  kit::UseHeadless(kit::Script(), [&](const std::string& line) {
    if (line.starts_with("working: ") && line != "working:  | ") {
      marks.push_back(Clock::now());
    } else if (line.starts_with("note: ") || line.starts_with("error: ")) {
      notes.push_back(line);
    }
  });
  RebuildTablesByCode(0);
  RebuildTablesByCode(9);
  marks.push_back(Clock::now());
  std::vector<double> times;
  for (size_t i = 0; i + 1 < marks.size(); ++i) times.push_back(Ms(marks[i + 1] - marks[i]));
  return times;
}

std::vector<double> LibraryRun() {
  std::vector<double> times;
  for (const Table& t : Tables()) {
    const ZulRecordKind* kind = ZulKindByName(t.kind);
    if (kind == nullptr) Fail(std::string("no kind ") + t.kind);
    const Clock::time_point start = Clock::now();
    if (t.base != nullptr) {
      // A table the installation lacks (code 12) is passed over by both.
      if (ZulRebuildTable(*kind, t.base) != 0 && KovraError != 12) Fail(std::string("rebuild failed: ") + t.base);
    } else {
      for (int n = 1; n <= 7; ++n) {
        const std::string base = "..\\system\\diag" + std::to_string(n);
        if (ZulRebuildTable(*kind, base.c_str()) != 0) Fail("rebuild failed: " + base);
      }
    }
    times.push_back(Ms(Clock::now() - start));
  }
  return times;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ReadOptions(argc, argv);
  const fs::path root = fs::temp_directory_path() / ("rebuild_bench_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(fs::path(KALVANE_SAMPLE), root, fs::copy_options::recursive);
  if (o.synth) ReplaceBySynthetic(root, o);
  fs::current_path(root / "kalvane");

  DbInitialize(0, 0, 0, "rebuild_bench", nullptr, 0);
  Language = 1;
  std::snprintf(PatientCatalogName, sizeof PatientCatalogName, "..\\patient\\patient");
  std::snprintf(CasesCatalogName, sizeof CasesCatalogName, "..\\cases\\repert");
  std::snprintf(DiagnoseCatalogName, sizeof DiagnoseCatalogName, "..\\system\\diag");
  std::snprintf(LogFileDir, sizeof LogFileDir, "..\\log");
  std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "..\\log");
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "..\\system\\remed");
  std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "..\\system\\author");
  MessageTable = MsgOpen("..\\system\\kovramsg", 0, 1);
  if (MessageTable == 0) Fail("no message table");
  ChooseSampleRepertory();

  const size_t n = Tables().size();
  std::vector<std::vector<double>> program(n), library(n);
  std::vector<double> programAll, libraryAll;
  for (unsigned long r = 0; r < o.repeat; ++r) {
    std::vector<std::string> notes;
    const std::vector<double> p = ProgramRun(notes);
    // Code 9 ends with its success note; any other note is a failure.
    if (notes.size() != 1) {
      for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
      Fail("the program's rebuild did not end as it should");
    }
    // Steps by Working line: the cases file's two, one a table of code 0,
    // the patient file's five (the fifth: the seven definitions).
    if (p.size() != n) Fail("unexpected Working lines: " + std::to_string(p.size()));
    const std::vector<double> l = LibraryRun();
    double pa = 0, la = 0;
    for (size_t i = 0; i < n; ++i) {
      program[i].push_back(p[i]);
      library[i].push_back(l[i]);
      pa += p[i];
      la += l[i];
    }
    programAll.push_back(pa);
    libraryAll.push_back(la);
  }
  std::printf("| table | program ms | library ms | program / library |\n|---|---|---|---|\n");
  for (size_t i = 0; i < n; ++i) {
    const double p = Median(program[i]), l = Median(library[i]);
    std::printf("| %s | %.1f | %.1f | %.2f |\n", Tables()[i].label, p, l, l > 0 ? p / l : 0.0);
  }
  const double p = Median(programAll), l = Median(libraryAll);
  std::printf("| all | %.1f | %.1f | %.2f |\n", p, l, l > 0 ? p / l : 0.0);
  DbCloseFile(MessageTable);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(root);
  return 0;
}
