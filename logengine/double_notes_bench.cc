// The double-notes check beside a plain walk of the same note table under
// key 1, on a generated table. Read the ratio of the two.
//
//   double_notes_bench [--notes=N] [--quick] [benchmark flags]
//
// 100,000 notes by default (DOUBLE_NOTES_BENCH_NOTES sets it too; --quick
// is 10,000), a quarter of them repeating their section. The table is made
// once by repgen and zultool; every pass of either row works on a fresh
// copy, since the check rewrites notes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "catalog_choice.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "repertory_records.h"
#include "run_engine.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  unsigned long notes = 100000;
  fs::path root;    // removed at the end
  fs::path master;  // the loaded note table, never changed
  fs::path work;    // the copy a pass works on
};
Setup* g = nullptr;

using bench::Fail;
using bench::Shell;

void MakeTable() {
  const fs::path generated = g->root / "generated";
  fs::create_directory(generated);
  Shell(std::string(REPGEN_PATH) + " synth --symptoms 20000 --remedy-entries 200000 --log-records 1 --notes " +
        std::to_string(g->notes) + " " + generated.string());
  const std::string base = (g->master / "Note").string();
  Shell(std::string(ZULTOOL_PATH) + " load note " + base + " <" + (generated / "note.txt").string());
  const std::string messages = (g->master / "message").string();
  Shell(std::string(ZULTOOL_PATH) + " load message " + messages + " <" DOUBLE_NOTES_BENCH_MESSAGES);
  fs::remove_all(generated);
}

void FreshCopy() {
  ZulCloseAllTables();
  fs::remove_all(g->work);
  fs::create_directory(g->work);
  for (const char* extension : {".dat", ".idx"}) {
    fs::copy_file(g->master / (std::string("Note") + extension), g->work / (std::string("Note") + extension));
  }
}

std::string WorkNotes() { return (g->work / "Note").string(); }

// Notes whose first text still holds the separator line.
long WithSeparator() {
  const ZulHandle table = ZulOpenNote(WorkNotes().c_str(), 0, 1);
  if (table == 0) Fail("note table not opened");
  auto n = std::make_unique<NoteRecord>();
  long count = 0;
  for (int rc = ZulFindFullNote(table, n.get(), 1, kZulFirst); rc == 0;
       rc = ZulFindFullNote(table, n.get(), 1, kZulNext)) {
    if (std::strstr(n->Text1, "----------") != nullptr) ++count;
  }
  DbCloseFile(table);
  return count;
}

// (a) The check as the run calls it: its own window on the headless
// toolkit, every note examined, the changed ones rewritten.
void BM_RemoveDoubleNotes(benchmark::State& state) {
  long before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    before = WithSeparator();
    CatalogRecord& c = CurrentCatalog;
    c = CatalogRecord{};
    c.CatalogNumber = 1;
    c.CatalogKind = 1;
    std::snprintf(c.Repertory.Folder, sizeof c.Repertory.Folder, "%s/", g->work.string().c_str());
    MessageTable = MsgOpen((g->master / "message").string().c_str(), 0, 1);
    if (MessageTable == 0) Fail("message table not opened");
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
    state.ResumeTiming();
    RemoveDoubleNotes();
    state.PauseTiming();
    after = WithSeparator();
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    state.ResumeTiming();
  }
  state.counters["notes/s"] =
      benchmark::Counter(static_cast<double>(g->notes), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rewritten"] = static_cast<double>(before - after);
}

// (b) The same table read under key 1 from the first note to the last.
void BM_PlainWalk(benchmark::State& state) {
  auto n = std::make_unique<NoteRecord>();
  long read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    read = 0;
    state.ResumeTiming();
    const ZulHandle table = ZulOpenNote(WorkNotes().c_str(), 0, 1);
    if (table == 0) Fail("note table not opened");
    for (int rc = ZulFindFullNote(table, n.get(), 1, kZulFirst); rc == 0;
         rc = ZulFindFullNote(table, n.get(), 1, kZulNext)) {
      ++read;
    }
    DbCloseFile(table);
  }
  if (read != static_cast<long>(g->notes)) Fail("the walk read " + std::to_string(read) + " notes");
  state.counters["notes/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_RemoveDoubleNotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

unsigned long ReadNotes(int& argc, char** argv) {
  unsigned long notes = 100000;
  if (const char* v = std::getenv("DOUBLE_NOTES_BENCH_NOTES"); v != nullptr && *v != '\0') {
    notes = std::strtoul(v, nullptr, 10);
  }
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      notes = 10000;
    } else if (arg.starts_with("--notes=")) {
      notes = std::strtoul(std::string(arg.substr(8)).c_str(), nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (notes == 0 || notes > 0xFFFFFFFFul) Fail("the note count must be 1 to 4294967295");
  return notes;
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  setup.notes = ReadNotes(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup.root = bench::TemporaryFolder("double-notes-bench");
  setup.master = setup.root / "master";
  setup.work = setup.root / "work";
  fs::create_directory(setup.master);
  MakeTable();
  ProgressRegisterResources();
  benchmark::AddCustomContext("notes", std::to_string(setup.notes));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
