// The cases repair and merge beside the data library doing the same work,
// on a generated cases file. Read the ratio of each pair of rows.
//
//   cases_bench [--cases=N] [--entries=N] [benchmark flags]
//
// Defaults: 1,000 cases and 20,000 entries. The file is made once by
// repgen and zultool; every pass works on a fresh copy in a program folder
// of its own (the repair writes its report, backups and dumps beside it).
//
// - repair: RepairCasesDownload and RepairCasesUpload, as the repair
//   selection runs them (library rebuild);
// - repair download: its first half alone (backup, rebuild, dump);
// - repair raw: the library's rebuild of both tables and a plain scan of
//   both in key order;
// - merge: MergeCaseCatalog of the generated file into an empty cases file,
//   the file box answered;
// - merge raw: a plain scan of the source (headers in key order, each
//   case's entries from (n, 0, 0)) with the same adds made directly.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config.h"
#include "frame.h"
#include "kit.h"
#include "maintenance.h"
#include "progress.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  unsigned long cases = 1000, entries = 20000;
  fs::path root, master;
};
Setup* g = nullptr;

constexpr const char* kExtensions[] = {".da1", ".id1", ".da2", ".id2"};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "cases_bench: %s\n", what.c_str());
  std::exit(1);
}

void Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("failed: " + command);
}

void MakeMaster() {
  fs::create_directories(g->master);
  Shell(std::string(REPGEN_PATH) + " cases --cases " + std::to_string(g->cases) + " --entries " +
        std::to_string(g->entries) + " " + g->master.string());
  const std::string base = (g->master / "bench").string();
  Shell(std::string(ZULTOOL_PATH) + " load cas1 " + base + " <" + (g->master / "cases1.txt").string());
  Shell(std::string(ZULTOOL_PATH) + " load cas2 " + base + " <" + (g->master / "cases2.txt").string());
}

// A fresh installation: program folder (the current one), the generated
// file as ..\cases\bench and an empty ..\cases\dest.
void FreshInstallation() {
  ZulCloseAllTables();
  fs::current_path(g->root);
  fs::remove_all(g->root / "work");
  fs::create_directories(g->root / "work" / "kalvane");
  fs::create_directories(g->root / "work" / "cases");
  for (const char* ext : kExtensions) {
    fs::copy_file(g->master / (std::string("bench") + ext), g->root / "work" / "cases" / (std::string("bench") + ext));
  }
  fs::current_path(g->root / "work" / "kalvane");
  DbCloseFile(ZulCreateCas1("..\\cases\\dest", 1, 1));
  DbCloseFile(ZulCreateCas2("..\\cases\\dest", 1, 1));
  std::snprintf(CasesCatalogName, sizeof CasesCatalogName, "..\\cases\\dest");
  std::snprintf(IniFilePath, sizeof IniFilePath, "kovra.ini");
}

void Quiet(kit::Script script) {
  kit::UseHeadless(std::move(script), [](const std::string&) {});
}

void BM_Repair(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshInstallation();
    Quiet(kit::Script());
    state.ResumeTiming();
    const int32_t read = RepairCasesDownload("..\\cases\\bench", "..\\cases\\casetmp");
    RepairCasesUpload("..\\cases\\bench", "..\\cases\\casetmp", read);
    benchmark::DoNotOptimize(read);
    state.counters["records"] = read;
  }
}

// The first half alone: backup, rebuild and the dump.
void BM_RepairDownload(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshInstallation();
    Quiet(kit::Script());
    state.ResumeTiming();
    const int32_t read = RepairCasesDownload("..\\cases\\bench", "..\\cases\\casetmp");
    state.counters["records"] = read;
  }
}

void BM_RepairRaw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshInstallation();
    state.ResumeTiming();
    ZulRebuildCas1("..\\cases\\bench", 0, 1);
    ZulRebuildCas2("..\\cases\\bench", 0, 1);
    long read = 0;
    const ZulHandle cases = ZulOpenCas1("..\\cases\\bench", 0, 1);
    Cas1Record h;
    ZulClearCas1(&h);
    for (int mode = kZulFirst; ZulFindFullCas1(cases, &h, 0, mode) == 0; mode = kZulNext) ++read;
    DbCloseFile(cases);
    const ZulHandle entries = ZulOpenCas2("..\\cases\\bench", 0, 1);
    Cas2Record e;
    ZulClearCas2(&e);
    for (int mode = kZulFirst; ZulFindFullCas2(entries, &e, 0, mode) == 0; mode = kZulNext) ++read;
    DbCloseFile(entries);
    state.counters["records"] = static_cast<double>(read);
  }
}

void BM_Merge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshInstallation();
    Quiet(kit::Script().File((g->root / "work" / "cases" / "bench.da1").string()));
    state.ResumeTiming();
    MergeCaseCatalog();
  }
}

void BM_MergeRaw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshInstallation();
    state.ResumeTiming();
    const ZulHandle destCases = ZulOpenCas1("..\\cases\\dest", 0, 1);
    const ZulHandle destEntries = ZulOpenCas2("..\\cases\\dest", 0, 1);
    const ZulHandle cases = ZulOpenCas1("..\\cases\\bench", 0, 1);
    const ZulHandle entries = ZulOpenCas2("..\\cases\\bench", 0, 1);
    Cas1Record h;
    ZulClearCas1(&h);
    Cas2Record e;
    uint16_t next = 1;
    long added = 0;
    for (int mode = kZulFirst; ZulFindFullCas1(cases, &h, 0, mode) == 0; mode = kZulNext) {
      const uint16_t old = h.CaseNumber;
      h.CaseNumber = next;
      if (ZulSaveCas1(destCases, &h, kZulAdd) == 0) ++added;
      ZulClearCas2(&e);
      e.CaseNumber = old;
      for (int m = kZulAtOrAfter; ZulFindFullCas2(entries, &e, 0, m) == 0 && e.CaseNumber == old; m = kZulNext) {
        e.CaseNumber = next;
        if (ZulSaveCas2(destEntries, &e, kZulAdd) == 0) ++added;
      }
      ++next;
    }
    for (ZulHandle t : {entries, cases, destEntries, destCases}) DbCloseFile(t);
    state.counters["added"] = static_cast<double>(added);
  }
}

BENCHMARK(BM_Repair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RepairDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RepairRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MergeRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

bool TakeSize(const char* arg, const char* name, unsigned long* value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  *value = std::strtoul(arg + n, nullptr, 10);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (TakeSize(argv[i], "--cases=", &setup.cases) || TakeSize(argv[i], "--entries=", &setup.entries)) continue;
    argv[kept++] = argv[i];
  }
  argc = kept;
  char pattern[] = "/tmp/cases_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("no temporary folder");
  setup.root = pattern;
  setup.master = setup.root / "master";
  MakeMaster();
  ProgressRegisterResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZulCloseAllTables();
  fs::current_path("/");
  fs::remove_all(setup.root);
  return 0;
}
