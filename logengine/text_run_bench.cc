// The run of a text listing beside the log run of the same log, on a
// generated repertory and log. Read the ratio of the two.
//
//   text_run_bench [--symptoms=N] [--log-records=N] [--quick] [benchmark flags]
//
// Sizes default to 200,000 symptoms and 100,000 log records (ten remedy
// entries a symptom); --quick is 2,000 and 1,000. The tables are made once
// by repgen and zultool and the listing written once from the log; every
// pass works on a fresh copy, since a pass changes the repertory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "catalog_choice.h"
#include "config.h"
#include "engine_state.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "rlog_records.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "table.h"
#include "text_listing.h"
#include "update_commands.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

using bench::Fail;
using bench::Shell;

struct Sizes {
  unsigned long symptoms = 200000;
  unsigned long records = 100000;
};

// Folders and sizes shared by the helpers and the two benchmarks. Both master and work lie under
// root, so removing root clears everything.
struct Setup {
  Sizes sizes;
  fs::path root;    // removed at the end
  fs::path master;  // the loaded tables and the listing, never changed
  fs::path work;    // the copy a pass changes
};
// Benchmark functions receive only their State, so they reach the set-up through this pointer. It
// points at a local of main, which sets it before calling a helper.
Setup* g = nullptr;

// Base names of the tables that FreshCopy copies. They must match the second names in MakeTables,
// or a pass would run without that table.
const char* const kTables[] = {"symptom", "extract", "word1", "word2", "view", "remed", "author", "rlog", "message"};

std::string Master(const char* name) { return (g->master / name).string(); }
std::string Work(const char* name) { return (g->work / name).string(); }

void MakeTables() {
  const Sizes& s = g->sizes;
  // Ten remedy entries a symptom: the default 200,000 symptoms give 2,000,000.
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(s.symptoms) + " --remedy-entries " +
        std::to_string(10 * s.symptoms) + " --log-records " + std::to_string(s.records) + " " + g->master.string());
  fs::copy_file(TEXT_RUN_BENCH_MESSAGES, g->master / "message.txt");
  // The kind handed to zultool, then the base name of the table. The two differ for the word
  // tables, both of kind "word", and for "remed". Each text is read from the base name with ".txt"
  // and removed once loaded.
  const std::pair<const char*, const char*> loads[] = {
      {"symptom", "symptom"}, {"extract", "extract"}, {"word", "word1"}, {"word", "word2"}, {"view", "view"},
      {"remedy", "remed"},    {"author", "author"},   {"rlog", "rlog"},  {"message", "message"}};
  for (const auto& [kind, name] : loads) {
    const std::string base = Master(name);
    Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
    fs::remove(base + ".txt");
  }
}

// The listing of the whole log, as the listings write it.
void WriteListing() {
  // The message table has to be open before EngineListingSettings is called, since that copies the
  // handle into the settings the loop uses.
  MessageTable = MsgOpen(Master("message").c_str(), 0, 1);
  const ZulHandle log = ZulOpenRlog(Master("rlog").c_str(), 0, 1);
  // Binary mode, because the listing writes its own CR LF and the text run works with byte offsets
  // in this file.
  std::FILE* out = std::fopen(Master("rlog.lst").c_str(), "wb");
  if (MessageTable == 0 || log == 0 || out == nullptr) Fail("listing not written");
  const TextListingSettings settings = EngineListingSettings();
  RlogRecord r{};
  long entries = 0;
  // A read error ends the loop just as the end of the log does; the count of entries checked below
  // tells the two apart.
  for (int rc = ZulFindFullRlog(log, &r, 0, kZulFirst); rc == 0; rc = ZulFindFullRlog(log, &r, 0, kZulNext)) {
    PrintRlogRecord(out, nullptr, r, nullptr, settings);
    ++entries;
  }
  std::fclose(out);
  DbCloseFile(log);
  DbCloseFile(MessageTable);
  MessageTable = 0;
  if (entries != static_cast<long>(g->sizes.records)) Fail("the listing misses records");
}

void FreshCopy() {
  // Tables of the previous pass are closed before their files are removed. Creating "logs" makes
  // the work folder as well.
  ZulCloseAllTables();
  fs::remove_all(g->work);
  fs::create_directories(g->work / "logs");
  for (const char* name : kTables) {
    for (const char* extension : {".dat", ".idx"}) {
      const fs::path from = g->master / (std::string(name) + extension);
      if (fs::exists(from)) fs::copy_file(from, g->work / from.filename());
    }
  }
  fs::copy_file(g->master / "rlog.lst", g->work / "rlog.lst");
}

// Sets the engine globals a run reads, with all paths inside the work folder, so that master stays
// unchanged. Outputs of the text run go to "logs" through LogFileDir. FreshCopy must have run
// first, as the message table is opened here from its copy.
void PrepareRun(const std::string& input) {
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", Work("remed").c_str());
  std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s", Work("author").c_str());
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", Work("nocatalog").c_str());
  std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", g->work.string().c_str());
  std::snprintf(LogFileDir, sizeof LogFileDir, "%s", (g->work / "logs").string().c_str());
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", input.c_str());
  CatalogRecord& c = CurrentCatalog;
  c = CatalogRecord{};
  c.CatalogNumber = 1;
  c.CatalogKind = 1;
  std::strcpy(c.CatalogAbbrev, "SREP");
  // Writes at most 100 characters and the terminator, so the fields passed in must hold 101.
  auto put = [](char* field, const std::string& value) { std::snprintf(field, 101, "%s", value.c_str()); };
  put(c.Repertory.SymptomPath, Work("symptom"));
  put(c.Repertory.ExtractPath, Work("extract"));
  put(c.Repertory.Word1Path, Work("word1"));
  put(c.Repertory.Word2Path, Work("word2"));
  put(c.Repertory.Folder, g->work.string() + "/");
  run_test::UsePlainRunOptions();
  MessageTable = MsgOpen(Work("message").c_str(), 0, 1);
  if (MessageTable == 0) Fail("message table not opened");
}

// The record numbers an applied-records file names.
std::set<long> AppliedIds(const std::string& path) {
  // Collects the numbers after the label; strtol stops at the first character that is no digit,
  // such as the CR before a line end. A file that cannot be opened gives an empty set, and a
  // number named twice counts once.
  std::set<long> ids;
  std::ifstream in(path, std::ios::binary);
  const std::string label = "Log record number: ";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(label)) ids.insert(std::strtol(line.c_str() + label.size(), nullptr, 10));
  }
  return ids;
}
// What each run applied, to see that both did the same work.
std::set<long> g_logApplied, g_textApplied;

// One whole run in the progress window's stand-in; the end question is
// answered with its second button (no viewer).
void TimedRun(benchmark::State& state, void (*task)(), const char* input, const std::string& appliedFile,
              std::set<long>& applied_ids) {
  // Both values are taken from the last pass, while the tables, options and messages are renewed
  // in each one. Only ProgressCreate runs with the clock on; copying, opening and reading the
  // results happen while it is paused.
  long read = 0, applied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    PrepareRun(Work(input));
    std::vector<std::string> shown;
    kit::UseHeadless(kit::Script().Ask(2), [&shown](const std::string& line) { shown.push_back(line); });
    state.ResumeTiming();
    ProgressCreate([task](WINDOW) { task(); });
    state.PauseTiming();
    read = RunCounters.Read[kRunTotalSlot];
    applied = RunCounters.Applied[kRunTotalSlot];
    // A run that gave up early would look very fast, so it ends the benchmark here, after printing
    // the messages the run showed.
    if (read == 0) {
      for (const std::string& line : shown) std::fprintf(stderr, "%s\n", line.c_str());
      Fail("the run read no record");
    }
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    applied_ids = AppliedIds(appliedFile);
    state.ResumeTiming();
  }
  // The count is that of one pass, and the library scales it by the number of passes before
  // dividing by the time: 100,000 records in 20 seconds give 5,000 records/s.
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["applied"] = static_cast<double>(applied);
}

void BM_LogRun(benchmark::State& state) {
  TimedRun(state, &ApplyRlogFile, "rlog", Work("rlog.edt"), g_logApplied);
}
void BM_TextRun(benchmark::State& state) {
  TimedRun(state, &ApplyTextLogFile, "rlog.lst", Work("logs") + "/logtext.ok", g_textApplied);
}

// Wall-clock time also counts waiting for files, which CPU time would miss. The fixed single
// iteration keeps the library from repeating the pass to reach its minimum time.
BENCHMARK(BM_LogRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TextRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

using bench::TakeSize;

// Takes the size flags out of argv and moves the rest forward, keeping the program name at 0. A
// later flag wins: "--quick --symptoms=500" gives 500 symptoms and 1,000 records.
Sizes ReadSizes(int& argc, char** argv) {
  Sizes s;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      s.symptoms = 2000;
      s.records = 1000;
    } else if (!TakeSize(arg, "--symptoms=", s.symptoms) && !TakeSize(arg, "--log-records=", s.records)) {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (s.symptoms == 0 || s.records == 0) Fail("sizes must be above 0");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  // Must come before Initialize and the check for unrecognized arguments, which would otherwise
  // reject the size flags.
  setup.sizes = ReadSizes(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup.root = bench::TemporaryFolder("text-run-bench");
  setup.master = setup.root / "master";
  setup.work = setup.root / "work";
  fs::create_directory(setup.master);
  MakeTables();
  WriteListing();
  ProgressRegisterResources();
  benchmark::AddCustomContext("symptoms", std::to_string(setup.sizes.symptoms));
  benchmark::AddCustomContext("log records", std::to_string(setup.sizes.records));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A set stays empty when a filter has left its benchmark out, and then there is nothing to
  // compare. A difference is printed with the run that applied each record, but the exit code
  // remains 0.
  if (!g_logApplied.empty() && !g_textApplied.empty() && g_logApplied != g_textApplied) {
    std::vector<long> apart;
    // Needs both ranges sorted, which std::set provides.
    std::set_symmetric_difference(g_logApplied.begin(), g_logApplied.end(), g_textApplied.begin(),
                                  g_textApplied.end(), std::back_inserter(apart));
    std::fprintf(stderr, "the runs applied different records:");
    for (const long id : apart) std::fprintf(stderr, " %ld%s", id, g_logApplied.count(id) ? "(log)" : "(text)");
    std::fprintf(stderr, "\n");
  }
  // Closes the tables before their files are removed; a failure to remove the folder is ignored.
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
