// Operation 11 in mode 3 (a copy under a target) on a range of a generated
// repertory, beside a plain scan of the same symptoms and their extraction
// chains on the data library.
//
//   move_range_bench [--symptoms=N] [--range=N] [--quick] [benchmark flags]
//
// Defaults: 200,000 symptoms with five remedy entries each, and a range of
// the first chapter's level-2 symptoms that holds at least 2,000 symptoms
// with their subtrees, copied under the last chapter. --quick is 20,000
// and 200. The tables are made once (repgen synth, zultool); every pass of
// the operation works on a fresh copy, in one write group as a run holds
// it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dispatch.h"
#include "engine_state.h"
#include "move_range.h"
#include "rlog_records.h"
#include "symptom_records.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  unsigned long symptoms = 200000;
  unsigned long range = 2000;
  fs::path root, master, work;
  std::string target, first, last;  // paths
  uint32_t firstNumber = 0;
  uint16_t firstPosition = 0;
  long spanned = 0;  // symptoms of the range with their subtrees
};
Setup* g = nullptr;

const char* const kTables[] = {"symptom", "extract", "word1", "word2", "remed", "author", "message", "Note"};

using bench::Fail;
using bench::Shell;

void Load(const char* kind, const char* name) {
  const std::string base = (g->master / name).string();
  Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
  fs::remove(base + ".txt");
}

std::string PathOf(ZulHandle symptoms, const SymptomRecord& s) {
  char path[kRlogTextSize];
  if (GetLevelsFromSptNum(symptoms, 1, path, sizeof path, s.SymptomNumber, s.SymptomPosition) != 0) {
    Fail("a generated path is missing");
  }
  return path;
}

// The range: level-2 children of the first chapter from its first child on
// until their subtrees hold g->range symptoms; the target the last chapter.
void ChooseRange() {
  const ZulHandle symptoms = ZulOpenSymptom((g->master / "symptom").c_str(), 0, 1);
  if (symptoms == 0) Fail("symptom table not opened");
  SymptomRecord s;
  ZulClearSymptom(&s);
  if (ZulFindFullSymptom(symptoms, &s, 0, kZulFirst) != 0 || s.Level != 1) Fail("no first chapter");
  const uint8_t chapter = s.ChapterCode;
  bool started = false;
  SymptomRecord last;
  while (ZulFindFullSymptom(symptoms, &s, 0, kZulNext) == 0 && s.ChapterCode == chapter && s.Level > 1) {
    if (s.Level == 2) {
      if (g->spanned >= static_cast<long>(g->range)) break;
      if (!started) {
        g->first = PathOf(symptoms, s);
        g->firstNumber = s.SymptomNumber;
        g->firstPosition = s.SymptomPosition;
        started = true;
      }
      last = s;
    }
    ++g->spanned;
  }
  if (!started || g->spanned < static_cast<long>(g->range)) Fail("the first chapter is smaller than the range");
  g->last = PathOf(symptoms, last);
  // The operation finds S2 by its path, which names the first sibling of
  // that text: the range is counted again up to that one's subtree.
  uint32_t number = 0;
  uint16_t position = 0;
  if (GetSptNumFromExactText(symptoms, 1, g->last.c_str(), &number, &position) != 0) Fail("S2 not found");
  ZulClearSymptom(&s);
  s.SymptomNumber = g->firstNumber;
  s.SymptomPosition = g->firstPosition;
  g->spanned = 0;
  bool past = false;
  for (int rc = ZulFindFullSymptom(symptoms, &s, 0, kZulEqual); rc == 0;
       rc = ZulFindFullSymptom(symptoms, &s, 0, kZulNext)) {
    if (s.SymptomNumber > number || (s.SymptomNumber == number && s.SymptomPosition > position)) past = true;
    if (past && s.Level <= 2) break;
    ++g->spanned;
  }
  ZulClearSymptom(&s);
  ZulFindFullSymptom(symptoms, &s, 0, kZulLast);
  while (s.Level != 1 && ZulFindFullSymptom(symptoms, &s, 0, kZulPrevious) == 0) {
  }
  if (s.ChapterCode == chapter) Fail("one chapter only");
  g->target = PathOf(symptoms, s);
  DbCloseFile(symptoms);
}

void MakeTables() {
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(g->symptoms) + " --remedy-entries " +
        std::to_string(5 * g->symptoms) + " --notes " + std::to_string(g->symptoms / 10) + " --log-records 0 " +
        g->master.string());
  fs::copy_file(MOVE_RANGE_BENCH_MESSAGES, g->master / "message.txt");
  fs::rename(g->master / "note.txt", g->master / "Note.txt");
  const std::pair<const char*, const char*> loads[] = {
      {"symptom", "symptom"}, {"extract", "extract"}, {"word", "word1"},      {"word", "word2"},
      {"remedy", "remed"},    {"author", "author"},   {"message", "message"}, {"note", "Note"}};
  for (const auto& [kind, name] : loads) Load(kind, name);
  ChooseRange();
}

void FreshCopy() {
  ZulCloseAllTables();
  fs::remove_all(g->work);
  fs::create_directory(g->work);
  for (const char* name : kTables) {
    for (const char* extension : {".dat", ".idx"}) {
      const fs::path from = g->master / (std::string(name) + extension);
      if (fs::exists(from)) fs::copy_file(from, g->work / from.filename());
    }
  }
}

ZulHandle Open(ZulHandle (*open)(const char*, int, int), const char* name) {
  const ZulHandle h = open((g->work / name).c_str(), 0, 1);
  if (h == 0) Fail(std::string(name) + " not opened");
  return h;
}

// (a) The operation, as the run applies it.
void BM_CopyRange(benchmark::State& state) {
  long redone = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    MessageTable = Open(MsgOpen, "message");
    RemedyTable = Open(ZulOpenRemed, "remed");
    AuthorTable = Open(ZulOpenAuthor, "author");
    const ZulHandle symptoms = Open(ZulOpenSymptom, "symptom");
    const ZulHandle extracts = Open(ZulOpenExtract, "extract");
    const ZulHandle words1 = Open(ZulOpenWord, "word1");
    const ZulHandle words2 = Open(ZulOpenWord, "word2");
    const ZulHandle notes = Open(ZulOpenNote, "Note");
    SymptomTable = symptoms;
    const long before = DbCountEntries(symptoms);
    auto r = std::make_unique<RlogRecord>();
    *r = RlogRecord{};
    r->RlogId = 1;
    r->Operation = 11;
    r->User = 2;
    const std::string text =
        "0\x01" + g->target + "\x01" + g->first + "\x01" + g->last + "\x01" + std::to_string(kCopyUnder);
    std::snprintf(r->Text, sizeof r->Text, "%s", text.c_str());
    std::FILE* errors = std::tmpfile();
    if (ZulGroupBegin() != 0) Fail("no write group");
    state.ResumeTiming();
    // As the run holds a record: one unit, done again after a commit when
    // a map filled (the commit grows the maps).
    int answer = kRlogError;
    for (int tries = 0; tries < 200; ++tries) {
      ZulUnitBegin();
      answer = RlogMoveSptRange(*r, errors, symptoms, extracts, words1, words2, notes, 0, 1, 0, 0, 0);
      if (!ZulUnitRedoAsked()) break;
      ZulUnitEnd(0);
      ++redone;
      if (ZulGroupCommit(0, 0) != 0) Fail("a commit failed");
    }
    const int kept = ZulUnitEnd(1);
    const int committed = ZulGroupCommit(0, 1);
    state.PauseTiming();
    const long after = DbCountEntries(symptoms);
    if (answer != kRlogApplied) {
      std::rewind(errors);
      char line[512];
      while (std::fgets(line, sizeof line, errors) != nullptr) std::fputs(line, stderr);
    }
    std::fclose(errors);
    ZulCloseAllTables();
    MessageTable = RemedyTable = AuthorTable = SymptomTable = 0;
    if (answer != kRlogApplied || kept != 0 || committed != 0 || after - before != g->spanned) {
      Fail("the range was not copied whole (answer " + std::to_string(answer) + ", unit " + std::to_string(kept) +
           ", " +
           std::to_string(after - before) + " of " + std::to_string(g->spanned) + ")");
    }
    state.ResumeTiming();
  }
  state.counters["symptoms/s"] =
      benchmark::Counter(static_cast<double>(g->spanned), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["symptoms"] = static_cast<double>(g->spanned);
  state.counters["redone"] = static_cast<double>(redone);
}

// (b) The same symptoms read in key order, and for each entry of their
// lists the remedy's extraction chain walked to the symptom's entry.
void BM_PlainScan(benchmark::State& state) {
  FreshCopy();
  const ZulHandle symptoms = Open(ZulOpenSymptom, "symptom");
  const ZulHandle extracts = Open(ZulOpenExtract, "extract");
  auto chain = std::make_unique<ExtractRecord>();
  long found = 0;
  for (auto _ : state) {
    found = 0;
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = g->firstNumber;
    s.SymptomPosition = g->firstPosition;
    int rc = ZulFindFullSymptom(symptoms, &s, 0, kZulEqual);
    for (long i = 0; i < g->spanned && rc == 0; ++i, rc = ZulFindFullSymptom(symptoms, &s, 0, kZulNext)) {
      for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
        ZulClearExtract(chain.get());
        chain->RemedyNumber = e->RemedyNumber;
        bool hit = false;
        for (int c = ZulFindFullExtract(extracts, chain.get(), 0, kZulAtOrAfter, nullptr);
             c == 0 && chain->RemedyNumber == e->RemedyNumber && !hit;
             c = ZulFindFullExtract(extracts, chain.get(), 0, kZulNext, nullptr)) {
          for (int k = 0; ZulIsLastExtractSymptom(&chain->Symptoms[k]) == 1 && !hit; ++k) {
            hit = chain->Symptoms[k].SymptomNumber == s.SymptomNumber &&
                  chain->Symptoms[k].SymptomPosition == s.SymptomPosition;
          }
        }
        if (!hit) Fail("an entry without its extraction entry");
      }
      ++found;
    }
    if (found != g->spanned) Fail("the scan did not read the range");
  }
  ZulCloseAllTables();
  state.counters["symptoms/s"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CopyRange)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      setup.symptoms = 20000;
      setup.range = 200;
    } else if (a.starts_with("--symptoms=")) {
      setup.symptoms = std::strtoul(a.c_str() + 11, nullptr, 10);
    } else if (a.starts_with("--range=")) {
      setup.range = std::strtoul(a.c_str() + 8, nullptr, 10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  setup.root = bench::TemporaryFolder("move_range_bench");
  setup.master = setup.root / "master";
  setup.work = setup.root / "work";
  fs::create_directory(setup.master);
  MakeTables();
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::AddCustomContext("symptoms", std::to_string(setup.symptoms));
  benchmark::AddCustomContext("range with subtrees", std::to_string(setup.spanned));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
