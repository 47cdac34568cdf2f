// The complete listing beside a plain scan of the same log with the same
// symptom look-ups, and the text listing reader over that listing beside a
// plain read of the file line by line, on a generated repertory and log.
// Read the two ratios.
//
//   listing_bench [--symptoms=N] [--log-records=N] [--quick] [benchmark flags]
//
// Sizes default to 200,000 symptoms and 100,000 log records (ten remedy
// entries a symptom); --quick is 2,000 and 1,000. The tables are made once
// by repgen and zultool, and the listing the reader reads is written once
// before the timed passes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "catalog_choice.h"
#include "engine_state.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "rlog_listing.h"
#include "rlog_records.h"
#include "rlog_text.h"
#include "symptom_records.h"
#include "table.h"
#include "text_entry_reader.h"
#include "text_listing.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

struct Sizes {
  unsigned long symptoms = 200000;
  unsigned long records = 100000;
};

struct Setup {
  Sizes sizes;
  fs::path root;  // removed at the end
  std::string log, symptoms, listing;
};
Setup* g = nullptr;

using bench::Fail;
using bench::Shell;

void MakeTables() {
  const Sizes& s = g->sizes;
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(s.symptoms) + " --remedy-entries " +
        std::to_string(10 * s.symptoms) + " --log-records " + std::to_string(s.records) + " " + g->root.string());
  fs::copy_file(LISTING_BENCH_MESSAGES, g->root / "message.txt");
  for (const auto& [kind, name] : {std::pair{"symptom", "symptom"}, {"rlog", "rlog"}, {"message", "message"}}) {
    const std::string base = (g->root / name).string();
    Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
  }
  g->log = (g->root / "rlog").string();
  g->symptoms = (g->root / "symptom").string();
  g->listing = g->log + ".txt";
}

void PrepareListing() {
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", g->log.c_str());
  CurrentCatalog = CatalogRecord{};
  std::snprintf(CurrentCatalog.Repertory.SymptomPath, sizeof CurrentCatalog.Repertory.SymptomPath, "%s",
                g->symptoms.c_str());
}

long CountEntries(const std::string& listing) {
  std::FILE* in = std::fopen(listing.c_str(), "rb");
  if (in == nullptr) return 0;
  long entries = 0;
  char* line = nullptr;
  size_t room = 0;
  while (getline(&line, &room, in) > 0) {
    if (std::strncmp(line, "-----", 5) == 0) ++entries;
  }
  std::free(line);
  std::fclose(in);
  return entries;
}

// (a) ListRlogComplete in the progress window on the headless toolkit.
void BM_CompleteListing(benchmark::State& state) {
  long entries = 0;
  for (auto _ : state) {
    PrepareListing();
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
    ProgressCreate(ListRlogComplete);
    state.PauseTiming();
    entries = CountEntries(g->listing);
    if (entries != static_cast<long>(g->sizes.records)) Fail("the listing holds " + std::to_string(entries) + " entries");
    state.ResumeTiming();
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
}

// (b) The same walk of the log by id on the data library, each record's
// text split and its symptom looked up as the listing looks it up (op 8 the
// sibling, op 9 the child of the path), and the record's text written as
// one line: no entry formatting, no message texts, no dates.
void BM_PlainScan(benchmark::State& state) {
  long records = 0, found = 0;
  RlogRecord& record = RlogRecordBuffer;
  for (auto _ : state) {
    records = found = 0;
    const ZulHandle log = ZulOpenRlog(g->log.c_str(), 0, 1);
    const ZulHandle symptoms = ZulOpenSymptom(g->symptoms.c_str(), 0, 1);
    std::FILE* out = std::fopen((g->log + ".plain").c_str(), "wb");
    if (log == 0 || symptoms == 0 || out == nullptr) Fail("plain scan: tables or output not opened");
    ZulClearRlog(&record);
    for (int rc = ZulFindFullRlog(log, &record, 0, kZulFirst); rc == 0; rc = ZulFindFullRlog(log, &record, 0, kZulNext)) {
      ++records;
      RlogText text(record.Text);
      std::string path(text.Field(1));
      if (record.Operation == 8 || record.Operation == 9) {
        if (record.Operation == 8) {
          const size_t cut = path.rfind(kSymptomLevelJoin);
          path.resize(cut == std::string::npos ? 0 : cut);
        }
        if (!path.empty()) path += kSymptomLevelJoin;
        path += text.Field(3);
      }
      uint32_t number = 0;
      uint16_t position = 0;
      if (GetSptNumFromText(symptoms, 1, path.c_str(), &number, &position) == 0) ++found;
      std::fprintf(out, "%ld %u %u %s\r\n", static_cast<long>(record.RlogId), number, position, record.Text);
    }
    std::fclose(out);
    DbCloseFile(log);
    DbCloseFile(symptoms);
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["found"] = static_cast<double>(found);
}

// (c) The reader over the listing that (a) writes, entry by entry.
void BM_ReadListing(benchmark::State& state) {
  long parsed = 0, rejected = 0;
  RlogRecord& record = RlogRecordBuffer;
  const TextListingSettings settings = EngineListingSettings();
  for (auto _ : state) {
    parsed = rejected = 0;
    std::FILE* in = std::fopen(g->listing.c_str(), "rb");
    if (in == nullptr) Fail("no listing to read");
    for (;;) {
      const int rc = ReadRlogEntryFromText(in, nullptr, nullptr, record, settings);
      if (rc == 1 && KovraError == 101) break;
      ++(rc == 1 ? parsed : rejected);
      if (parsed + rejected > static_cast<long>(g->sizes.records)) Fail("the reader reads past the listing");
    }
    std::fclose(in);
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(parsed + rejected), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["parsed"] = static_cast<double>(parsed);
  state.counters["rejected"] = static_cast<double>(rejected);
}

// (d) The same file read line by line, whole lines, nothing parsed.
void BM_PlainLineRead(benchmark::State& state) {
  long lines = 0;
  for (auto _ : state) {
    lines = 0;
    std::FILE* in = std::fopen(g->listing.c_str(), "rb");
    if (in == nullptr) Fail("no listing to read");
    char* line = nullptr;
    size_t room = 0;
    while (getline(&line, &room, in) > 0) ++lines;
    std::free(line);
    std::fclose(in);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(BM_CompleteListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainLineRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

using bench::TakeSize;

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
  setup.sizes = ReadSizes(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup.root = bench::TemporaryFolder("listing-bench");
  MakeTables();
  MessageTable = MsgOpen((setup.root / "message").c_str(), 0, 1);
  if (MessageTable == 0) Fail("message table not opened");
  ProgressRegisterResources();
  // The listing the reader reads, whatever order the passes run in.
  PrepareListing();
  kit::UseHeadless(kit::Script(), [](const std::string&) {});
  ProgressCreate(ListRlogComplete);
  if (CountEntries(setup.listing) != static_cast<long>(setup.sizes.records)) Fail("the first listing is not whole");
  benchmark::AddCustomContext("symptoms", std::to_string(setup.sizes.symptoms));
  benchmark::AddCustomContext("log records", std::to_string(setup.sizes.records));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DbCloseFile(MessageTable);
  MessageTable = 0;
  ZulCloseAllTables();
  std::error_code ignored;
  fs::remove_all(setup.root, ignored);
  return 0;
}
