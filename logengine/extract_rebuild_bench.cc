// The extraction rebuild beside "zultool rebuild" of the same extraction
// table (its index alone) and a plain scan of the symptom table, on a
// generated repertory. Read the two ratios.
//
//   extract_rebuild_bench [--symptoms=N] [--quick] [benchmark flags]
//
// Sizes default to 200,000 symptoms with ten remedy entries each; --quick
// is 2,000. The tables are made once by repgen and zultool.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "catalog_choice.h"
#include "config.h"
#include "engine_state.h"
#include "kit.h"
#include "progress.h"
#include "run_engine.h"
#include "symptom_records.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// The size asked for, the places of the generated tables, and the number of extraction entries
// counted before the first benchmark, which later checks compare against.
struct Setup {
  unsigned long symptoms = 200000;
  fs::path root;
  std::string symptomBase, extractBase;
  long entries = 0;
};
// Points at main's local Setup, since a benchmark function receives nothing but its State. It must
// be set before MakeTables runs.
Setup* g = nullptr;

using bench::Fail;
using bench::Shell;

// The generator writes text files into the root, zultool loads each into a table of the same base
// name, and the globals the rebuild reads are then pointed at them. The message text is copied in
// separately.
void MakeTables() {
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(g->symptoms) + " --remedy-entries " +
        std::to_string(10 * g->symptoms) + " --log-records 1 " + g->root.string());
  fs::copy_file(EXTRACT_BENCH_MESSAGES, g->root / "message.txt");
  // Pairs of zultool's table kind and the file's base name; they differ for the remedies alone.
  for (const auto& [kind, name] : {std::pair{"symptom", "symptom"}, {"remedy", "remed"}, {"extract", "extract"},
                                   {"message", "message"}}) {
    const std::string base = (g->root / name).string();
    Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
  }
  g->symptomBase = (g->root / "symptom").string();
  g->extractBase = (g->root / "extract").string();
  CurrentCatalog = CatalogRecord{};
  RepertoryDescriptor& d = CurrentCatalog.Repertory;
  std::snprintf(d.SymptomPath, sizeof d.SymptomPath, "%s", g->symptomBase.c_str());
  std::snprintf(d.ExtractPath, sizeof d.ExtractPath, "%s", g->extractBase.c_str());
  // The rebuild appends "extract.bin" directly to the folder, so the path must end in a slash.
  std::snprintf(d.Folder, sizeof d.Folder, "%s/", g->root.string().c_str());
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", (g->root / "remed").string().c_str());
}

long ExtractEntries() {
  const ZulHandle t = ZulOpenExtract(g->extractBase.c_str(), 0, 1);
  if (t == 0) Fail("extraction table not opened");
  long n = 0;
  ExtractRecord r;
  ZulClearExtract(&r);
  int entries = 0;
  for (int rc = ZulFindFullExtract(t, &r, 0, kZulFirst, &entries); rc == 0;
       rc = ZulFindFullExtract(t, &r, 0, kZulNext, &entries)) {
    n += entries;
  }
  DbCloseFile(t);
  return n;
}

// The count of the rebuilt table runs with the timer paused, so the figure covers the rebuild
// alone.
void BM_Rebuild(benchmark::State& state) {
  for (auto _ : state) {
    RebuildExtractTable();
    state.PauseTiming();
    if (ExtractEntries() != g->entries) Fail("the rebuilt table does not hold every entry");
    state.ResumeTiming();
  }
}

// The time includes starting the shell and the tool, not just the index work.
void BM_ZultoolRebuild(benchmark::State& state) {
  for (auto _ : state) Shell(std::string(ZULTOOL_PATH) + " rebuild extract " + g->extractBase);
}

void BM_PlainScan(benchmark::State& state) {
  for (auto _ : state) {
    const ZulHandle t = ZulOpenSymptom(g->symptomBase.c_str(), 0, 1);
    SymptomRecord s;
    ZulClearSymptom(&s);
    long n = 0;
    for (int rc = ZulFindFullSymptom(t, &s, 0, kZulFirst); rc == 0; rc = ZulFindFullSymptom(t, &s, 0, kZulNext)) {
      // ZulIsLastSymptomRemed answers 1 while the entry is a real one, so the loop ends at the
      // list's end mark.
      for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) ++n;
    }
    DbCloseFile(t);
    benchmark::DoNotOptimize(n);
    if (n != g->entries) Fail("the scan did not meet every entry");
  }
}

// Wall time is used because the zultool benchmark works in a child process, whose processor time
// this process would not show.
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZultoolRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  int kept = 1;
  // Own flags are taken out and the others moved down for the library: "--quick
  // --benchmark_filter=X" leaves the filter at argv[1] and argc at 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      setup.symptoms = 2000;
    } else if (arg.starts_with("--symptoms=")) {
      // 11 is the length of "--symptoms="; text without digits gives 0, which is refused below.
      setup.symptoms = std::strtoul(argv[i] + 11, nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (setup.symptoms == 0) Fail("sizes must be above 0");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup.root = bench::TemporaryFolder("extract-rebuild-bench");
  MakeTables();
  setup.entries = ExtractEntries();
  MessageTable = MsgOpen((setup.root / "message").c_str(), 0, 1);
  if (MessageTable == 0) Fail("message table not opened");
  ProgressRegisterResources();
  // Lets the progress window and notes run without a display; the lines they would show are
  // dropped.
  kit::UseHeadless(kit::Script(), [](const std::string&) {});
  benchmark::AddCustomContext("symptoms", std::to_string(setup.symptoms));
  benchmark::AddCustomContext("remedy entries", std::to_string(setup.entries));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DbCloseFile(MessageTable);
  MessageTable = 0;
  // The tables are closed before their folder is removed, and a failed removal is ignored.
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
