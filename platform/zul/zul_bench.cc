// The table engine beside raw LMDB doing the same work, on a table of
// 200,000 records of about 300 bytes. Read the ratios of each pair.
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "table.h"
#include "test_kind.h"

namespace {

// Builds one set of synthetic records and stores it twice, as an engine table and as a hand-made
// LMDB file with the same two keys, then times matching operations on each. Setup fills the global
// fixture once, and the benchmark bodies reach both stores through it, so setup must come before
// the run. Saves change the stored payloads for whatever runs later, while the ids looked up stay
// present. Random choices use fixed seeds, equal within a pair, so both sides are asked for the
// same sequence of ids.
constexpr uint32_t kCount = 200000;

// Members are initialized in declaration order, so dir must stay ahead of the two paths built from
// it.
struct Fixture {
  TempFolder dir;
  std::string base = dir / "bench";
  std::string rawPath = dir / "raw.mdb";
  std::vector<std::string> packed;
  ZulHandle table = 0;
  MDB_env* raw = nullptr;
  MDB_dbi rawRecords = 0, rawKey0 = 0, rawKey1 = 0;
};
Fixture* g;

// Ends the process on any nonzero LMDB code, since timings over a half-built file would mean
// nothing.
void Check(int rc, const char* what) {
  if (rc) {
    fprintf(stderr, "%s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

// Holds a number as four bytes, highest first, so that LMDB's bytewise comparison gives numeric
// order: 255 is 00 00 00 FF and sorts before 256, 00 00 01 00. val() points into the object, which
// must therefore outlive every use of the MDB_val.
struct BE {
  explicit BE(uint32_t v) : b{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)} {}
  MDB_val val() { return {4, b}; }
  uint8_t b[4];
};

void Key1(const TestRecord& r, std::string& out) { TestKind().keys[1].build(&r, out); }

// The raw table: records by number and the same two keys, in one file.
void BuildRaw(const std::string& path, std::vector<std::string>& packed) {
  std::filesystem::remove(path);
  Check(mdb_env_create(&g->raw), "create");
  // The limit on named databases has to be set before the environment is opened; three are used
  // here.
  mdb_env_set_maxdbs(g->raw, 4);
  mdb_env_set_mapsize(g->raw, size_t{1} << 30);
  // MDB_NOLOCK leaves concurrency to the caller, which holds here because one thread runs one
  // transaction at a time. No MDB_NOSYNC is given, so the raw saves pay for a synced commit too.
  Check(mdb_env_open(g->raw, path.c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0644), "open");
  MDB_txn* txn;
  Check(mdb_txn_begin(g->raw, nullptr, 0, &txn), "begin");
  mdb_dbi_open(txn, "records", MDB_CREATE, &g->rawRecords);
  mdb_dbi_open(txn, "k0", MDB_CREATE, &g->rawKey0);
  // Key 1 may repeat. MDB_DUPSORT keeps the record numbers under one key sorted, which gives (key,
  // record number) order.
  mdb_dbi_open(txn, "k1", MDB_CREATE | MDB_DUPSORT, &g->rawKey1);
  for (uint32_t i = 0; i < packed.size(); ++i) {
    BE recno(i + 1);
    MDB_val k = recno.val(), d{packed[i].size(), packed[i].data()};
    // MDB_APPEND skips the search but demands ascending keys; the numbers 1, 2, 3 and so on meet
    // that in their big-endian form.
    Check(mdb_put(txn, g->rawRecords, &k, &d, MDB_APPEND), "put");
    TestRecord r{};
    // The keys are built from the unpacked bytes, so they match the record as stored.
    TestKind().unpack({reinterpret_cast<const uint8_t*>(packed[i].data()), packed[i].size()}, &r);
    BE id(r.Id);
    MDB_val ik = id.val(), rv = recno.val();
    Check(mdb_put(txn, g->rawKey0, &ik, &rv, 0), "put k0");
    std::string k1;
    Key1(r, k1);
    MDB_val k1v{k1.size(), k1.data()};
    Check(mdb_put(txn, g->rawKey1, &k1v, &rv, 0), "put k1");
  }
  // The database handles opened in this transaction become usable by later ones only once it has
  // committed.
  Check(mdb_txn_commit(txn), "commit");
}

void Setup() {
  g = new Fixture;
  std::mt19937 random(7);
  // Ids in shuffled order, so record numbers and key order differ.
  std::vector<uint32_t> ids(kCount);
  // Ids are the multiples of 3 from 0 to 599,997; RandomId relies on this to draw only ids that
  // exist.
  for (uint32_t i = 0; i < kCount; ++i) ids[i] = i * 3;
  std::shuffle(ids.begin(), ids.end(), random);
  std::string payload(250, 'p');
  for (uint32_t i = 0; i < kCount; ++i) {
    char name[21];
    // 200,000 records share at most 50,000 names, about four records to a name.
    snprintf(name, sizeof name, "name%05u", static_cast<unsigned>(random() % 50000));
    TestRecord r = MakeRecord(ids[i], static_cast<uint16_t>(i % 1000), name, payload.c_str());
    g->packed.emplace_back();
    TestKind().pack(&r, g->packed.back());
  }
  if (ZulWriteNewTable(TestKind(), g->base.c_str(), g->packed) != 0) std::exit(1);
  g->table = ZulOpenTable(TestKind(), g->base.c_str(), 1, 1);
  BuildRaw(g->rawPath, g->packed);
  // The benchmarks read the tables only. The copies go, so that the
  // process forks (the rebuild's child) at about a program's size.
  std::vector<std::string>().swap(g->packed);
  // Freed strings can stay with the allocator; trimming hands their pages back to the system,
  // which makes a fork cheaper.
  malloc_trim(0);
}

uint32_t RandomId(std::mt19937& random) { return static_cast<uint32_t>(random() % kCount) * 3; }

void BM_FindEqual_Zul(benchmark::State& state) {
  std::mt19937 random(1);
  TestRecord r{};
  for (auto _ : state) {
    // The find overwrites the whole record, so the id sought is set afresh each time.
    r.Id = RandomId(random);
    if (ZulFindRecord(g->table, &r, 0, kZulEqual) != 0) state.SkipWithError("not found");
    benchmark::DoNotOptimize(r);
  }
}

void BM_FindEqual_Raw(benchmark::State& state) {
  std::mt19937 random(1);
  TestRecord r{};
  for (auto _ : state) {
    MDB_txn* txn;
    mdb_txn_begin(g->raw, nullptr, MDB_RDONLY, &txn);
    BE id(RandomId(random));
    MDB_val k = id.val(), recno, d;
    // Two lookups make one find: the id gives the record number, and the record number gives the
    // record.
    if (mdb_get(txn, g->rawKey0, &k, &recno) || mdb_get(txn, g->rawRecords, &recno, &d)) {
      state.SkipWithError("not found");
    }
    // The data points into the map and is valid only until the transaction ends, so it is unpacked
    // before the abort.
    TestKind().unpack({static_cast<const uint8_t*>(d.mv_data), d.mv_size}, &r);
    mdb_txn_abort(txn);
    benchmark::DoNotOptimize(r);
  }
}

void BM_ScanNext_Zul(benchmark::State& state) {
  TestRecord r{};
  ZulFindRecord(g->table, &r, 1, kZulFirst);
  for (auto _ : state) {
    // A failed step at the end of the table wraps to the first record, so the walk can run for any
    // number of iterations.
    if (ZulFindRecord(g->table, &r, 1, kZulNext) != 0) ZulFindRecord(g->table, &r, 1, kZulFirst);
    benchmark::DoNotOptimize(r);
  }
}

// The same guarantee on raw LMDB: each call starts from the remembered
// (key, record number) in a transaction of its own.
void BM_ScanNext_RawPerCall(benchmark::State& state) {
  TestRecord r{};
  std::string key;
  uint8_t at[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    MDB_txn* txn;
    mdb_txn_begin(g->raw, nullptr, MDB_RDONLY, &txn);
    MDB_cursor* c;
    mdb_cursor_open(txn, g->rawKey1, &c);
    MDB_val k{key.size(), key.data()}, v{4, at}, d;
    // An empty key marks the first call, which starts at the first entry. Later calls find the
    // exact remembered pair again and then step past it; when that step runs off the end, the walk
    // restarts at the first entry.
    int rc = key.empty() ? mdb_cursor_get(c, &k, &v, MDB_FIRST) : mdb_cursor_get(c, &k, &v, MDB_GET_BOTH);
    if (rc == 0 && !key.empty()) rc = mdb_cursor_get(c, &k, &v, MDB_NEXT);
    if (rc) rc = mdb_cursor_get(c, &k, &v, MDB_FIRST);
    // Key and record number are copied out because the memory they point to may not be used after
    // the transaction ends.
    key.assign(static_cast<const char*>(k.mv_data), k.mv_size);
    memcpy(at, v.mv_data, 4);
    mdb_get(txn, g->rawRecords, &v, &d);
    TestKind().unpack({static_cast<const uint8_t*>(d.mv_data), d.mv_size}, &r);
    mdb_cursor_close(c);
    mdb_txn_abort(txn);
    benchmark::DoNotOptimize(r);
  }
}

// For scale only: one cursor walking inside one long transaction.
void BM_ScanNext_RawCursor(benchmark::State& state) {
  TestRecord r{};
  MDB_txn* txn;
  mdb_txn_begin(g->raw, nullptr, MDB_RDONLY, &txn);
  MDB_cursor* c;
  mdb_cursor_open(txn, g->rawKey1, &c);
  MDB_val k, v, d;
  mdb_cursor_get(c, &k, &v, MDB_FIRST);
  for (auto _ : state) {
    if (mdb_cursor_get(c, &k, &v, MDB_NEXT)) mdb_cursor_get(c, &k, &v, MDB_FIRST);
    mdb_get(txn, g->rawRecords, &v, &d);
    TestKind().unpack({static_cast<const uint8_t*>(d.mv_data), d.mv_size}, &r);
    benchmark::DoNotOptimize(r);
  }
  mdb_cursor_close(c);
  mdb_txn_abort(txn);
}

// Rewrites of a record with the keys kept; every commit is synced.
void BM_Save_Zul(benchmark::State& state) {
  TestRecord r{};
  r.Id = 300;
  // The find gives the handle the position a rewrite needs, and fills the other fields so that the
  // keys are written back unchanged.
  ZulFindRecord(g->table, &r, 0, kZulEqual);
  int n = 0;
  for (auto _ : state) {
    snprintf(r.Payload, sizeof r.Payload, "payload %d", ++n);
    if (ZulSaveRecord(g->table, &r, kZulRewrite) != 0) state.SkipWithError("save");
  }
}

// Rewrites of random records, one unit each, in a group committed (and
// synced) every 1,000 rewrites; the raw side commits at the same points.
void BM_GroupSave_Zul(benchmark::State& state) {
  std::mt19937 random(11);
  int n = 0;
  // The group is opened once per run and must be ended before the function returns, because a
  // second ZulGroupBegin would be refused while it is open.
  ZulGroupBegin();
  for (auto _ : state) {
    TestRecord r{};
    r.Id = RandomId(random);
    ZulUnitBegin();
    if (ZulFindRecord(g->table, &r, 0, kZulEqual) != 0) state.SkipWithError("find");
    snprintf(r.Payload, sizeof r.Payload, "payload %d", ++n);
    if (ZulSaveRecord(g->table, &r, kZulRewrite) != 0) state.SkipWithError("save");
    ZulUnitEnd(1);
    if (n % 1000 == 0 && ZulGroupCommit(static_cast<uint32_t>(n), 0) != 0) state.SkipWithError("commit");
  }
  // Commits the remainder and ends the group after timing has stopped: with 2,500 rewrites, the
  // commits at 1,000 and 2,000 are timed and the last 500 rewrites are committed here.
  if (ZulGroupCommit(static_cast<uint32_t>(n), 1) != 0) state.SkipWithError("commit");
}

void BM_GroupSave_Raw(benchmark::State& state) {
  std::mt19937 random(11);
  int n = 0;
  std::string bytes;
  MDB_txn* txn = nullptr;
  for (auto _ : state) {
    // A transaction is begun only when none is open, so each one spans up to 1,000 rewrites.
    if (!txn) mdb_txn_begin(g->raw, nullptr, 0, &txn);
    BE id(RandomId(random));
    MDB_val ik = id.val(), rv, d;
    if (mdb_get(txn, g->rawKey0, &ik, &rv) || mdb_get(txn, g->rawRecords, &rv, &d)) state.SkipWithError("find");
    TestRecord r{};
    TestKind().unpack({static_cast<const uint8_t*>(d.mv_data), d.mv_size}, &r);
    snprintf(r.Payload, sizeof r.Payload, "payload %d", ++n);
    bytes.clear();
    TestKind().pack(&r, bytes);
    MDB_val nd{bytes.size(), bytes.data()};
    // Only the record is written, as the payload is the one field changed and both keys keep their
    // entries.
    mdb_put(txn, g->rawRecords, &rv, &nd, 0);
    if (n % 1000 == 0) {
      if (mdb_txn_commit(txn)) state.SkipWithError("commit");
      txn = nullptr;
    }
  }
  if (txn && mdb_txn_commit(txn)) state.SkipWithError("commit");
}

void BM_Save_Raw(benchmark::State& state) {
  TestRecord r = MakeRecord(300, 1, "name");
  int n = 0;
  std::string bytes;
  for (auto _ : state) {
    snprintf(r.Payload, sizeof r.Payload, "payload %d", ++n);
    bytes.clear();
    TestKind().pack(&r, bytes);
    MDB_txn* txn;
    mdb_txn_begin(g->raw, nullptr, 0, &txn);
    BE recno(101);
    MDB_val k = recno.val(), d{bytes.size(), bytes.data()};
    mdb_put(txn, g->rawRecords, &k, &d, 0);
    if (mdb_txn_commit(txn)) state.SkipWithError("commit");
  }
}

void BM_Rebuild_Zul(benchmark::State& state) {
  for (auto _ : state) {
    // The group benchmark must have ended its group by now, since a table with uncommitted group
    // changes is not rebuilt.
    if (ZulRebuildTable(TestKind(), g->base.c_str()) != 0) state.SkipWithError("rebuild");
  }
}

// What the rebuild's child process costs by itself in this process: a
// fork, the child's exit and the wait for it.
void BM_ForkAndWait(benchmark::State& state) {
  for (auto _ : state) {
    fflush(nullptr);
    const pid_t pid = fork();
    // _exit leaves without running the parent's exit handlers or flushing its copied stdio
    // buffers.
    if (pid == 0) _exit(0);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) state.SkipWithError("fork");
  }
}

// The same rebuild by hand: read every record, sort both keys, write a new
// index file with appends, sync it and rename it into place.
void BM_Rebuild_Raw(benchmark::State& state) {
  const std::string path = g->dir / "rawindex.mdb";
  for (auto _ : state) {
    std::vector<std::pair<std::string, uint32_t>> k0, k1;
    k0.reserve(kCount);
    k1.reserve(kCount);
    MDB_txn* txn;
    mdb_txn_begin(g->raw, nullptr, MDB_RDONLY, &txn);
    MDB_cursor* c;
    mdb_cursor_open(txn, g->rawRecords, &c);
    MDB_val k, d;
    TestRecord r{};
    for (int rc = mdb_cursor_get(c, &k, &d, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &k, &d, MDB_NEXT)) {
      const auto* p = static_cast<const uint8_t*>(k.mv_data);
      // Reverses the big-endian form: bytes 00 00 01 02 give 258.
      const uint32_t recno = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      TestKind().unpack({static_cast<const uint8_t*>(d.mv_data), d.mv_size}, &r);
      std::string a, b;
      TestKind().keys[0].build(&r, a);
      Key1(r, b);
      k0.emplace_back(std::move(a), recno);
      k1.emplace_back(std::move(b), recno);
    }
    mdb_cursor_close(c);
    mdb_txn_abort(txn);
    // Pairs sort by key bytes and then by record number, the same order LMDB uses, which the
    // appends below depend on.
    std::sort(k0.begin(), k0.end());
    std::sort(k1.begin(), k1.end());
    const std::string temp = path + ".tmp";
    // A leftover file would already hold entries, and appending smaller keys after them would
    // fail.
    std::filesystem::remove(temp);
    MDB_env* env;
    mdb_env_create(&env);
    mdb_env_set_maxdbs(env, 2);
    mdb_env_set_mapsize(env, size_t{256} << 20);
    // MDB_NOSYNC leaves the commit unsynced; the forced sync further down does that work once.
    Check(mdb_env_open(env, temp.c_str(), MDB_NOSUBDIR | MDB_NOLOCK | MDB_NOSYNC, 0644), "open index");
    mdb_txn_begin(env, nullptr, 0, &txn);
    MDB_dbi d0, d1;
    mdb_dbi_open(txn, "k0", MDB_CREATE, &d0);
    mdb_dbi_open(txn, "k1", MDB_CREATE | MDB_DUPSORT, &d1);
    for (auto [dbi, entries] : {std::pair{d0, &k0}, std::pair{d1, &k1}}) {
      mdb_cursor_open(txn, dbi, &c);
      const std::string* previous = nullptr;
      for (const auto& [key, recno] : *entries) {
        BE number(recno);
        MDB_val kv{key.size(), const_cast<char*>(key.data())}, v = number.val();
        // MDB_APPEND refuses a key equal to the last one, so a repeated key goes in as a further
        // duplicate. Under key 1, entries (A, 5), (A, 9), (B, 2) use APPEND, APPENDDUP, APPEND.
        Check(mdb_cursor_put(c, &kv, &v, previous && *previous == key ? MDB_APPENDDUP : MDB_APPEND), "append");
        previous = &key;
      }
      mdb_cursor_close(c);
    }
    Check(mdb_txn_commit(txn), "commit index");
    // The forced sync comes before the rename, so the final name is given only to a file already
    // written out.
    mdb_env_sync(env, 1);
    mdb_env_close(env);
    std::filesystem::rename(temp, path);
  }
}

BENCHMARK(BM_FindEqual_Zul);
BENCHMARK(BM_GroupSave_Zul);
BENCHMARK(BM_GroupSave_Raw);
BENCHMARK(BM_FindEqual_Raw);
BENCHMARK(BM_ScanNext_Zul);
BENCHMARK(BM_ScanNext_RawPerCall);
BENCHMARK(BM_ScanNext_RawCursor);
// Every iteration waits for a synced commit, so the count is fixed, and equal for both sides of
// the pair.
BENCHMARK(BM_Save_Zul)->Iterations(300);
BENCHMARK(BM_Save_Raw)->Iterations(300);
BENCHMARK(BM_Rebuild_Zul)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Raw)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForkAndWait)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  benchmark::RunSpecifiedBenchmarks();
  // Both stores are closed before the fixture is deleted, as it holds the environment pointer and
  // the folder they lie in.
  ZulCloseAllTables();
  mdb_env_close(g->raw);
  delete g;
  benchmark::Shutdown();
  return 0;
}
