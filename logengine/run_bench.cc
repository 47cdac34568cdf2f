// The log run beside the data library doing the same finds and saves, on a
// generated repertory and log. Read the ratio of the two.
//
//   run_bench [--symptoms=N] [--log-records=N] [--remedy-entries=N] [--quick]
//             [benchmark flags]
//
// Sizes default to 200,000 symptoms and 100,000 log records (ten remedy
// entries a symptom); RUN_BENCH_SYMPTOMS, RUN_BENCH_RECORDS and
// RUN_BENCH_ENTRIES set them too. --quick is 2,000 and 1,000. The tables are
// made once by repgen and zultool; every pass works on a fresh copy, since
// a pass changes the repertory.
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
#include <vector>

#include "bench_support.h"
#include "catalog_records.h"
#include "chain_records.h"
#include "engine_state.h"
#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "progress.h"
#include "kit.h"
#include "rlog_records.h"
#include "inverse_list.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "symptom_records.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

struct Sizes {
  unsigned long symptoms = 200000;
  unsigned long records = 100000;
  unsigned long entries = 0;  // 0: ten a symptom
};

struct Setup {
  Sizes sizes;
  fs::path root;    // removed at the end
  fs::path master;  // the loaded tables, never changed
  fs::path work;    // the copy a pass changes
};
Setup* g = nullptr;

const char* const kTables[] = {"symptom", "extract", "word1", "word2", "view", "remed", "author", "rlog", "message"};

using bench::Fail;
using bench::Shell;

void MakeTables() {
  const Sizes& s = g->sizes;
  const unsigned long entries = s.entries ? s.entries : 10 * s.symptoms;
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(s.symptoms) + " --remedy-entries " +
        std::to_string(entries) + " --log-records " + std::to_string(s.records) + " " + g->master.string());
  fs::copy_file(RUN_BENCH_MESSAGES, g->master / "message.txt");
  const std::pair<const char*, const char*> loads[] = {
      {"symptom", "symptom"}, {"extract", "extract"}, {"word", "word1"},   {"word", "word2"},     {"view", "view"},
      {"remedy", "remed"},    {"author", "author"},   {"rlog", "rlog"},    {"message", "message"}};
  for (const auto& [kind, name] : loads) {
    const std::string base = (g->master / name).string();
    Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
    fs::remove(base + ".txt");
  }
}

// A fresh work folder holding the master tables only (the run adds its
// note, link and output files).
void FreshCopy() { bench::FreshCopy(g->master, g->work, kTables); }

std::string Work(const char* name) { return (g->work / name).string(); }

// The run's globals as the options dialog and the frame would leave them
// for a run of the work folder's log on its repertory.
void PrepareRun() { bench::PrepareRun(g->work); }

// (a) The whole log through the engine, in the progress window's stand-in;
// the end question is answered with its second button (no viewer).
void BM_EngineRun(benchmark::State& state) {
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
    if (read == 0) {
      // A run that read nothing timed its set-up only: say what it showed.
      for (const std::string& line : shown) std::fprintf(stderr, "%s\n", line.c_str());
      Fail("the engine read no record");
    }
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["applied"] = static_cast<double>(applied);
}

// ---- (b) the same finds and saves on the data library alone -------------

struct RawTables {
  ZulHandle log = 0, symptoms = 0, extracts = 0, remedies = 0, authors = 0, notes = 0;
  ~RawTables() {
    for (ZulHandle h : {log, symptoms, extracts, remedies, authors, notes}) DbCloseFile(h);
  }
};

std::vector<std::string_view> Fields(const char* text) {
  std::vector<std::string_view> out;
  const std::string_view all(text);
  size_t from = 0;
  for (size_t at = all.find('\x01'); at != std::string_view::npos; at = all.find('\x01', from)) {
    out.push_back(all.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(all.substr(from));
  return out;
}

bool Before(const ExtractSymptom& e, uint32_t number, uint16_t position) {
  return e.SymptomNumber < number || (e.SymptomNumber == number && e.SymptomPosition < position);
}

// Operation 4 on the symptom found: the remedy entry checked, the note
// searched among the symptom's notes of the remedy, its text replaced or
// merged under the separator line, or a new note added.
int RawNote(const RawTables& t, const std::vector<std::string_view>& f, const SymptomRecord& symptom,
            uint16_t remedy, uint16_t author, NoteRecord& note) {
  const uint8_t degree = static_cast<uint8_t>(std::strtol(std::string(f[5]).c_str(), nullptr, 10));
  const uint8_t type = static_cast<uint8_t>(std::strtol(std::string(f[2]).c_str(), nullptr, 10));
  if (remedy != 0) {
    const SymptomRemedList& list = symptom.Remeds;
    size_t i = 0;
    while (i < list.size() && ZulIsLastSymptomRemed(&list[i]) == 1 &&
           !(list[i].RemedyNumber == remedy && (list[i].AuthorNumber & 0x7FFF) == author)) {
      ++i;
    }
    if (i == list.size() || ZulIsLastSymptomRemed(&list[i]) != 1 || list[i].Degree != degree) return 0;
  }
  const bool second = f[6] != "0";
  ZulClearNote(&note);
  note.Number = symptom.SymptomNumber;
  note.Position = symptom.SymptomPosition;
  note.Remedy = remedy;
  bool found = false;
  for (int rc = ZulFindFullNote(t.notes, &note, 0, kZulAtOrAfter);
       rc == 0 && note.Number == symptom.SymptomNumber && note.Position == symptom.SymptomPosition &&
       note.Remedy == remedy;
       rc = ZulFindFullNote(t.notes, &note, 0, kZulNext)) {
    if ((found = note.Author == author && note.Type == type)) break;
  }
  const std::string_view text = f[8];
  if (!found) {
    ZulClearNote(&note);
    note.Number = symptom.SymptomNumber;
    note.Position = symptom.SymptomPosition;
    note.Remedy = remedy;
    note.Author = author;
    note.Degree = degree;
    note.Type = type;
    std::memcpy(second ? note.Text2 : note.Text1, text.data(), text.size());
    return ZulSaveNote(t.notes, &note, kZulAdd) == 0;
  }
  char* slot = second ? note.Text2 : note.Text1;
  std::string now = slot;
  if (now == f[7] || now.size() + text.size() + 21 > 4096) {
    now = text;
  } else {
    now.append("\n-----------------\n").append(text);
  }
  std::memcpy(slot, now.c_str(), now.size() + 1);
  return ZulSaveNote(t.notes, &note, kZulRewrite) == 0;
}

// Operations 1 to 4: the catalogue finds, the symptom by unique id (or its
// path, then number), its list changed and rewritten, and the remedy's
// extraction chain walked to the record of the symptom, changed and
// rewritten. Without the engine's own checks, listing order and reports.
// Operation 4 goes to RawNote. Answers 1 when it saved.
int RawApply(const RawTables& t, const RlogRecord& record, SymptomRecord& symptom, ExtractRecord& chain,
             NoteRecord& note) {
  const int op = record.Operation;
  if (op < 1 || op > 4) return 0;
  const std::vector<std::string_view> f = Fields(record.Text);
  if (f.size() < (op == 4 ? 9u : 5u) || f[1].empty()) return 0;
  // Operation 4 names its remedy and author one field later, "0" for none.
  const std::string_view remedyText = f[op == 4 ? 3 : 2], authorText = f[op == 4 ? 4 : 3];
  RemedyRecord remedy;
  ZulClearRemed(&remedy);
  if (op != 4 || remedyText != "0") {
    std::snprintf(remedy.Abbrev, sizeof remedy.Abbrev, "%.*s", static_cast<int>(remedyText.size()),
                  remedyText.data());
    if (ZulFindFullRemed(t.remedies, &remedy, 1, kZulEqual) != 0) return 0;
  }
  AuthorRecord author;
  ZulClearAuthor(&author);
  if (op != 4 || authorText != "0") {
    std::snprintf(author.Abbrev, sizeof author.Abbrev, "%.*s", static_cast<int>(authorText.size()),
                  authorText.data());
    if (ZulFindFullAuthor(t.authors, &author, 1, kZulEqual) != 0) return 0;
  }
  const uint16_t authorNumber = author.AuthorNumber & 0x7FFF;

  ZulClearSymptom(&symptom);
  bool found = false;
  if (record.SymptomId > 0) {
    symptom.UniqueId = static_cast<uint32_t>(record.SymptomId);
    found = ZulFindFullSymptom(t.symptoms, &symptom, 8, kZulEqual) == 0;
  }
  if (!found) {
    const std::string path(f[1]);
    uint32_t number = 0;
    uint16_t position = 0;
    const int language = f[0].empty() ? 1 : f[0][0] - '0' + 1;
    if (GetSptNumFromExactText(t.symptoms, language, path.c_str(), &number, &position) != 0) return 0;
    ZulClearSymptom(&symptom);
    symptom.SymptomNumber = number;
    symptom.SymptomPosition = position;
    if (ZulFindFullSymptom(t.symptoms, &symptom, 0, kZulEqual) != 0) return 0;
  }

  if (op == 4) return RawNote(t, f, symptom, remedy.RemedyNumber, authorNumber, note);

  SymptomRemedList& list = symptom.Remeds;
  size_t n = 0;
  while (n < list.size() && ZulIsLastSymptomRemed(&list[n]) == 1) ++n;
  size_t at = n;
  for (size_t i = 0; i < n; ++i) {
    if (list[i].RemedyNumber == remedy.RemedyNumber && (list[i].AuthorNumber & 0x7FFF) == authorNumber) at = i;
  }
  uint8_t degree = static_cast<uint8_t>(std::strtol(std::string(f[op == 1 && f.size() > 5 ? 5 : 4]).c_str(), nullptr, 10));
  if (op == 3) {
    if (at != n) return 0;
    if (degree == 0 && n > 0) degree = list[0].Degree;
    for (size_t i = 0; i < n; ++i) {
      // The strict rule: another author's entry of the remedy fixes the degree.
      if (list[i].RemedyNumber == remedy.RemedyNumber && list[i].Degree != degree && record.User != 99) return 0;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(n),
                SymptomRemed{remedy.RemedyNumber, degree, 0, static_cast<uint16_t>(authorNumber | 0x8000), 0});
  } else if (at == n) {
    return 0;
  } else if (op == 1) {
    list[at].Degree = degree;
  } else {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (ZulSaveSymptom(t.symptoms, &symptom, kZulRewrite) != 0) return 0;

  // The chain's records are full but for the last: the symptom's entry is
  // in the first record whose last entry is not before it.
  ZulClearExtract(&chain);
  chain.RemedyNumber = remedy.RemedyNumber;
  chain.Continuation = 0;
  int entries = 0;
  int rc = ZulFindFullExtract(t.extracts, &chain, 0, kZulEqual, &entries);
  const uint32_t number = symptom.SymptomNumber;
  const uint16_t position = symptom.SymptomPosition;
  while (rc == 0 && entries > 0 && Before(chain.Symptoms[entries - 1], number, position)) {
    ExtractRecord next = chain;
    int nextEntries = 0;
    if (ZulFindFullExtract(t.extracts, &next, 0, kZulNext, &nextEntries) != 0 ||
        next.RemedyNumber != remedy.RemedyNumber) {
      // The last record of the chain: make it current again.
      rc = ZulFindFullExtract(t.extracts, &chain, 0, kZulEqual, &entries);
      break;
    }
    chain = next;
    entries = nextEntries;
  }
  if (rc != 0) return 1;
  int slot = 0;
  while (slot < entries && Before(chain.Symptoms[slot], number, position)) ++slot;
  ExtractSymptom* e = chain.Symptoms;
  if (op == 3) {
    if (entries >= kChainSplitAt) {
      // A full record splits, by the one rule the engine splits with.
      ExtractRecord work{};
      work.RemedyNumber = remedy.RemedyNumber;
      InverseListInsert<ExtractChain>(t.extracts, work, ExtractSymptom{number, position, degree, authorNumber, 0});
      return 1;
    }
    std::memmove(e + slot + 1, e + slot, sizeof(ExtractSymptom) * static_cast<size_t>(kChainSlots - 1 - slot));
    e[slot] = ExtractSymptom{number, position, degree, authorNumber, 0};
  } else {
    while (slot < entries && (e[slot].AuthorNumber & 0x7FFF) != authorNumber &&
           e[slot].SymptomNumber == number && e[slot].SymptomPosition == position) {
      ++slot;
    }
    if (slot == entries || e[slot].SymptomNumber != number || e[slot].SymptomPosition != position) return 1;
    if (op == 1) {
      e[slot].Degree = degree;
    } else {
      std::memmove(e + slot, e + slot + 1, sizeof(ExtractSymptom) * static_cast<size_t>(kChainSlots - 1 - slot));
    }
  }
  ZulSaveExtract(t.extracts, &chain, kZulRewrite);
  return 1;
}

// state.range(0) 1: the saves go into one write group committed every
// 1,000 records and at the end, as the engine's run commits them.
void BM_RawSameWork(benchmark::State& state) {
  const bool grouped = state.range(0) == 1;
  long read = 0, saved = 0;
  auto record = std::make_unique<RlogRecord>();
  auto symptom = std::make_unique<SymptomRecord>();
  auto chain = std::make_unique<ExtractRecord>();
  auto note = std::make_unique<NoteRecord>();
  for (auto _ : state) {
    state.PauseTiming();
    FreshCopy();
    read = saved = 0;
    state.ResumeTiming();
    {
      RawTables t;
      t.log = ZulOpenRlog(Work("rlog").c_str(), 0, 1);
      t.symptoms = ZulOpenSymptom(Work("symptom").c_str(), 0, 1);
      t.extracts = ZulOpenExtract(Work("extract").c_str(), 0, 1);
      t.remedies = ZulOpenRemed(Work("remed").c_str(), 1, 1);
      t.authors = ZulOpenAuthor(Work("author").c_str(), 1, 1);
      t.notes = ZulCreateNote(Work("Note").c_str(), 0, 1);  // the run makes it as well
      if (!t.log || !t.symptoms || !t.extracts || !t.remedies || !t.authors || !t.notes) {
        Fail("raw tables not opened");
      }
      ZulClearRlog(record.get());
      if (grouped && ZulGroupBegin() != 0) Fail("no group");
      uint32_t checkpoint = 0;
      int rc = ZulFindFullRlog(t.log, record.get(), 0, kZulAtOrAfter);
      while (rc == 0) {
        ++read;
        if (grouped) ZulUnitBegin();
        saved += RawApply(t, *record, *symptom, *chain, *note);
        if (grouped) {
          ZulUnitEnd(1);
          if (read % 1000 == 0 && ZulGroupCommit(++checkpoint, 0) != 0) Fail("checkpoint not committed");
        }
        rc = ZulFindFullRlog(t.log, record.get(), 0, kZulNext);
      }
      if (grouped && ZulGroupCommit(++checkpoint, 1) != 0) Fail("last checkpoint not committed");
    }
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["applied"] = static_cast<double>(saved);
}

BENCHMARK(BM_EngineRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RawSameWork)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(0)->Arg(1);

using bench::TakeSize;

Sizes ReadSizes(int& argc, char** argv) {
  Sizes s;
  auto env = [](const char* name, unsigned long& into) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') into = std::strtoul(v, nullptr, 10);
  };
  env("RUN_BENCH_SYMPTOMS", s.symptoms);
  env("RUN_BENCH_RECORDS", s.records);
  env("RUN_BENCH_ENTRIES", s.entries);
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      s.symptoms = 2000;
      s.records = 1000;
    } else if (!TakeSize(arg, "--symptoms=", s.symptoms) && !TakeSize(arg, "--log-records=", s.records) &&
               !TakeSize(arg, "--remedy-entries=", s.entries)) {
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
  setup.sizes = ReadSizes(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup.root = bench::TemporaryFolder("run-bench");
  setup.master = setup.root / "master";
  setup.work = setup.root / "work";
  fs::create_directory(setup.master);
  MakeTables();
  ProgressRegisterResources();
  benchmark::AddCustomContext("symptoms", std::to_string(setup.sizes.symptoms));
  benchmark::AddCustomContext("log records", std::to_string(setup.sizes.records));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
