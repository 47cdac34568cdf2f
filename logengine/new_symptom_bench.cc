// Operation 9 through the log run beside the rewrites of the shifted
// symptoms alone on the data library, on a generated repertory whose
// numbers hold long runs of positions, so that every new symptom moves a
// run of symptoms with their notes, word and extraction entries.
//
//   new_symptom_bench [--symptoms=N] [--run=N] [--log-records=N] [--quick]
//                     [benchmark flags]
//
// Defaults: 20,000 symptoms in numbers of 200 positions, ten remedy entries
// and one note a symptom, 300 records (a new first child of a random
// symptom each). --quick is 2,000 symptoms, runs of 50 and 100 records.
// The tables are made once (repgen synth --run, zultool); every pass works
// on a fresh copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "catalog_choice.h"
#include "catalog_records.h"
#include "config.h"
#include "engine_state.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "rlog_records.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "symptom_records.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

struct Sizes {
  unsigned long symptoms = 20000;
  unsigned long run = 200;
  unsigned long records = 300;
};

struct Setup {
  Sizes sizes;
  fs::path root, master, work;
  long shifted = 0;  // symptoms the log moves, counted by the direct pass
};
Setup* g = nullptr;

const char* const kTables[] = {"symptom", "extract", "word1", "word2", "view", "remed",
                               "author",  "rlog",    "message", "Note"};

using bench::Fail;
using bench::Shell;

void Load(const char* kind, const char* name) {
  const std::string base = (g->master / name).string();
  Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
  fs::remove(base + ".txt");
}

// Op-9 records on random symptoms, by unique id, each with a text of its
// own in both languages.
void WriteLog() {
  const ZulHandle symptoms = ZulOpenSymptom((g->master / "symptom").c_str(), 0, 1);
  if (symptoms == 0) Fail("symptom table not opened");
  std::mt19937 rng(9);
  std::uniform_int_distribution<unsigned long> pick(0, g->sizes.symptoms - 1);
  std::ofstream out(g->master / "rlog.txt", std::ios::binary);
  auto r = std::make_unique<RlogRecord>();
  std::string line;
  char path[4096];
  for (unsigned long i = 0; i < g->sizes.records; ++i) {
    const unsigned long index = pick(rng);
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = static_cast<uint32_t>(index / g->sizes.run + 1);
    s.SymptomPosition = static_cast<uint16_t>(index % g->sizes.run);
    if (ZulFindFullSymptom(symptoms, &s, 0, kZulEqual) != 0) Fail("a generated symptom is missing");
    if (GetLevelsFromSptNum(symptoms, 1, path, sizeof path, s.SymptomNumber, s.SymptomPosition) != 0) {
      Fail("a generated path is missing");
    }
    const std::string n = std::to_string(i + 1);
    const std::string text = std::string("0\x01") + path + "\x01" + "0\x01" + "added" + n + "\x01" + "1\x01" +
                             "neu" + n;
    ZulRlogKind().clear(r.get());
    r->RlogId = static_cast<int32_t>(i + 1);
    r->Operation = 9;
    r->Date = 738000;
    r->Time = static_cast<uint32_t>(8 * 3600 + i);
    r->SymptomId = static_cast<int32_t>(s.UniqueId);
    std::snprintf(r->Comment, sizeof r->Comment, "bench %lu", i + 1);
    std::snprintf(r->Text, sizeof r->Text, "%s", text.c_str());
    ZulRlogKind().toLine(r.get(), line);
    out << line << '\n';
  }
  DbCloseFile(symptoms);
  if (!out) Fail("rlog.txt not written");
}

void MakeTables() {
  const Sizes& s = g->sizes;
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(s.symptoms) + " --remedy-entries " +
        std::to_string(10 * s.symptoms) + " --notes " + std::to_string(s.symptoms) + " --run " +
        std::to_string(s.run) + " --log-records 0 " + g->master.string());
  fs::copy_file(NEW_SYMPTOM_BENCH_MESSAGES, g->master / "message.txt");
  fs::rename(g->master / "note.txt", g->master / "Note.txt");
  const std::pair<const char*, const char*> loads[] = {{"symptom", "symptom"}, {"extract", "extract"},
                                                       {"word", "word1"},      {"word", "word2"},
                                                       {"view", "view"},       {"remedy", "remed"},
                                                       {"author", "author"},   {"message", "message"},
                                                       {"note", "Note"}};
  for (const auto& [kind, name] : loads) Load(kind, name);
  WriteLog();
  Load("rlog", "rlog");
}

void FreshCopy() { bench::FreshCopy(g->master, g->work, kTables); }

std::string Work(const char* name) { return (g->work / name).string(); }

void PrepareRun() { bench::PrepareRun(g->work); }

long SymptomCount() {
  const ZulHandle h = ZulOpenSymptom(Work("symptom").c_str(), 0, 1);
  const long n = DbCountEntries(h);
  DbCloseFile(h);
  return n;
}

// (a) The log through the engine, as run_bench runs it.
void BM_NewSymptomRun(benchmark::State& state) {
  long applied = 0, read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    PrepareRun();
    std::vector<std::string> shown;
    kit::UseHeadless(kit::Script().Ask(2), [&shown](const std::string& line) { shown.push_back(line); });
    state.ResumeTiming();
    ProgressCreate([](WINDOW) { ApplyRlogFile(); });
    state.PauseTiming();
    read = RunCounters.Read[kRunTotalSlot];
    applied = RunCounters.Applied[kRunTotalSlot];
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    if (applied != static_cast<long>(g->sizes.records) ||
        SymptomCount() != static_cast<long>(g->sizes.symptoms + g->sizes.records)) {
      for (const std::string& line : shown) std::fprintf(stderr, "%s\n", line.c_str());
      Fail("the engine did not add every symptom of the log");
    }
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["applied"] = static_cast<double>(applied);
}

// (b) For each record the symptom by unique id, then every later position
// of its number read and rewritten one up, from the last down, and a bare
// symptom added in the place made, so the table grows as the engine's
// does. One unit a record in one write group, as the run commits.
void BM_ShiftRewritesOnly(benchmark::State& state) {
  long read = 0, shifted = 0;
  auto record = std::make_unique<RlogRecord>();
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    read = shifted = 0;
    state.ResumeTiming();
    const ZulHandle log = ZulOpenRlog(Work("rlog").c_str(), 0, 1);
    const ZulHandle symptoms = ZulOpenSymptom(Work("symptom").c_str(), 0, 1);
    if (log == 0 || symptoms == 0) Fail("tables not opened");
    if (ZulGroupBegin() != 0) Fail("no group");
    SymptomRecord s;
    std::vector<uint16_t> later;
    ZulClearRlog(record.get());
    uint32_t checkpoint = 0;
    // One record's saves; false when a map of the group is full (the
    // unit is done again after a commit, as the run does it).
    auto apply = [&]() -> bool {
      ZulClearSymptom(&s);
      s.UniqueId = static_cast<uint32_t>(record->SymptomId);
      if (ZulFindFullSymptom(symptoms, &s, 8, kZulEqual) != 0) Fail("symptom of a record not found");
      const uint32_t number = s.SymptomNumber;
      const uint16_t position = s.SymptomPosition;
      later.clear();
      for (int r = ZulFindFullSymptom(symptoms, &s, 0, kZulNext); r == 0 && s.SymptomNumber == number;
           r = ZulFindFullSymptom(symptoms, &s, 0, kZulNext)) {
        later.push_back(s.SymptomPosition);
      }
      for (auto it = later.rbegin(); it != later.rend(); ++it) {
        ZulClearSymptom(&s);
        s.SymptomNumber = number;
        s.SymptomPosition = *it;
        if (ZulFindFullSymptom(symptoms, &s, 0, kZulEqual) != 0) Fail("a shifted symptom is missing");
        ++s.SymptomPosition;
        if (const int saved = ZulSaveSymptom(symptoms, &s, kZulRewrite); saved != 0) {
          if (saved == kZulRedo) return false;
          Fail("a shifted symptom not saved (" + std::to_string(saved) + ")");
        }
      }
      ZulClearSymptom(&s);
      s.SymptomNumber = number;
      s.SymptomPosition = static_cast<uint16_t>(position + 1);
      s.UniqueId = ZulGetNewSptId(symptoms, 0);
      if (const int saved = ZulSaveSymptom(symptoms, &s, kZulAdd); saved != 0) {
        if (saved == kZulRedo) return false;
        Fail("the new symptom not added (" + std::to_string(saved) + ")");
      }
      return true;
    };
    for (int rc = ZulFindFullRlog(log, record.get(), 0, kZulAtOrAfter); rc == 0;
         rc = ZulFindFullRlog(log, record.get(), 0, kZulNext)) {
      ++read;
      for (;;) {
        ZulUnitBegin();
        if (apply() && !ZulUnitRedoAsked()) {
          ZulUnitEnd(1);
          break;
        }
        ZulUnitEnd(0);
        if (ZulGroupCommit(++checkpoint, 0) != 0) Fail("not committed");
      }
      shifted += static_cast<long>(later.size());
    }
    if (ZulGroupCommit(++checkpoint, 1) != 0) Fail("not committed");
    DbCloseFile(log);
    DbCloseFile(symptoms);
    g->shifted = shifted;
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["shifted"] = static_cast<double>(shifted);
}

BENCHMARK(BM_NewSymptomRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ShiftRewritesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

using bench::TakeSize;

Sizes ReadSizes(int& argc, char** argv) {
  Sizes s;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      s = Sizes{2000, 50, 100};
    } else if (!TakeSize(arg, "--symptoms=", s.symptoms) && !TakeSize(arg, "--run=", s.run) &&
               !TakeSize(arg, "--log-records=", s.records)) {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (s.symptoms == 0 || s.records == 0 || s.run == 0 || s.run + s.records > 65535) Fail("sizes out of range");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  setup.sizes = ReadSizes(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup.root = bench::TemporaryFolder("new-symptom-bench");
  setup.master = setup.root / "master";
  setup.work = setup.root / "work";
  fs::create_directory(setup.master);
  MakeTables();
  ProgressRegisterResources();
  benchmark::AddCustomContext("symptoms", std::to_string(setup.sizes.symptoms));
  benchmark::AddCustomContext("positions a number", std::to_string(setup.sizes.run));
  benchmark::AddCustomContext("log records", std::to_string(setup.sizes.records));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
