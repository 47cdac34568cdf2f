// Kills a writer process at random moments and checks what it leaves: the
// table opens (or answers 14 and is whole after a rebuild), and every
// change the writer reported done is there. The moment is counted in the
// writer's own reports or by the fault hook's count of saves and commits,
// never in time, so every round checks something however loaded the
// machine is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <random>

#include "fault_hook.h"
#include "table.h"
#include "test_kind.h"

namespace {

// One report of the writer, small enough to reach the pipe whole.
struct Report {
  char op;      // 'A' add, 'R' rewrite, 'D' delete, 'B' rebuild; in groups
                // also 'U' unit ended (id: kept) and 'C' checkpoint commit
                // (id: its number)
  char done;    // 0 about to start, 1 returned 0
  char table;   // in groups: which of the writer's tables
  uint32_t id;  // the record's id before the change
  uint32_t newId;
  char payload[16];
};

struct Expected {
  std::string payload;
};

void Send(int fd, const Report& r) {
  if (write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
}

// The next report, false at the end of the pipe (the writer is gone).
// Reports are below PIPE_BUF, so each is written and read whole.
bool Receive(int fd, Report& r) {
  ssize_t n;
  do n = read(fd, &r, sizeof r);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof r);
}

[[noreturn]] void Writer(const std::string& base, int round, int fd) {
  ZulHandle h = ZulOpenTable(TestKind(), base.c_str(), 1, 1);
  if (!h && KovraError == kZulIndexStale && ZulRebuildTable(TestKind(), base.c_str()) == 0) {
    h = ZulOpenTable(TestKind(), base.c_str(), 1, 1);
  }
  if (!h) _exit(2);
  std::mt19937 random(round);
  for (uint32_t serial = 0;; ++serial) {
    const int pick = static_cast<int>(random() % 100);
    Report r{};
    snprintf(r.payload, sizeof r.payload, "r%d-%u", round, serial);
    if (pick < 50) {
      r.op = 'A';
      r.id = r.newId = static_cast<uint32_t>(round * 100000 + serial + 1);
      TestRecord rec = MakeRecord(r.id, static_cast<uint16_t>(random() % 5), "writer", r.payload);
      Send(fd, r);
      if (ZulSaveRecord(h, &rec, kZulAdd) != 0) _exit(4);
    } else if (pick < 95) {
      // Some record at or after a random id.
      TestRecord rec = MakeRecord(static_cast<uint32_t>(random() % ((round + 1) * 100000)), 0, "");
      if (ZulFindRecord(h, &rec, 0, kZulAtOrAfter) != 0 && ZulFindRecord(h, &rec, 0, kZulFirst) != 0) continue;
      r.id = rec.Id;
      if (pick < 80) {
        r.op = 'R';
        // Now and then the unique key moves to a new id, or the other key changes.
        r.newId = random() % 4 == 0 ? static_cast<uint32_t>(round * 100000 + 50000 + serial) : rec.Id;
        rec.Id = r.newId;
        rec.Group = static_cast<uint16_t>(random() % 5);
        strcpy(rec.Payload, r.payload);
        Send(fd, r);
        if (ZulSaveRecord(h, &rec, kZulRewrite) != 0) _exit(5);
      } else {
        r.op = 'D';
        Send(fd, r);
        if (ZulDeleteRecord(h) != 0) _exit(6);
      }
    } else {
      r.op = 'B';
      Send(fd, r);
      if (ZulRebuildTable(TestKind(), base.c_str()) != 0) _exit(7);
    }
    r.done = 1;
    Send(fd, r);
  }
}

TEST(FaultInjection, KilledWritersLeaveWholeTables) {
  TempFolder dir;
  const std::string base = dir / "table";
  ASSERT_NE(ZulCreateTable(TestKind(), base.c_str(), 1, 1), 0u);
  ZulCloseAllTables();  // the writers own the table

  std::map<uint32_t, Expected> model;
  std::mt19937 random(2024);
  int stale = 0;
  for (int round = 1; round <= 30; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeFds[0]);
      Writer(base, round, pipeFds[1]);
    }
    close(pipeFds[1]);

    // Apply what was reported done; the change in flight may or may not be
    // there. The kill comes after k reported operations: half the rounds
    // on the k-th done report, the others as the next operation starts.
    const int k = 1 + static_cast<int>(random() % 24);
    const bool atStart = random() % 2 == 0;
    int completed = 0;
    bool killed = false;
    Report r{}, inFlight{};
    bool pending = false;
    while (Receive(pipeFds[0], r)) {
      if (!r.done) {
        inFlight = r;
        pending = true;
      } else {
        pending = false;
        ++completed;
        if (r.op == 'A' || r.op == 'R') {
          model.erase(r.id);
          model[r.newId] = Expected{r.payload};
        } else if (r.op == 'D') {
          model.erase(r.id);
        }
      }
      if (!killed && completed >= k && (!atStart || !r.done)) {
        kill(pid, SIGKILL);
        killed = true;
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(killed && WIFSIGNALED(status))
        << "round " << round << ": writer ended by itself with " << WEXITSTATUS(status);
    ASSERT_GE(completed, k) << "round " << round;
    close(pipeFds[0]);

    ZulHandle h = ZulOpenTable(TestKind(), base.c_str(), 0, 1);
    if (!h) {
      ASSERT_EQ(KovraError, kZulIndexStale) << "round " << round;
      ++stale;
      ASSERT_EQ(ZulRebuildTable(TestKind(), base.c_str()), 0);
      h = ZulOpenTable(TestKind(), base.c_str(), 0, 1);
      ASSERT_NE(h, 0u);
    }
    ASSERT_EQ(ZulCheckTable(TestKind(), base.c_str()), 0) << "round " << round;

    std::map<uint32_t, std::string> stored;
    TestRecord rec{};
    for (int rc = ZulFindRecord(h, &rec, 0, kZulFirst); rc == 0; rc = ZulFindRecord(h, &rec, 0, kZulNext)) {
      stored[rec.Id] = rec.Payload;
    }
    auto touched = [&](uint32_t id) {
      return pending && inFlight.op != 'B' && (id == inFlight.id || id == inFlight.newId);
    };
    for (const auto& [id, expected] : model) {
      if (touched(id)) continue;
      auto it = stored.find(id);
      ASSERT_NE(it, stored.end()) << "round " << round << ": reported record " << id << " missing";
      EXPECT_EQ(it->second, expected.payload) << "round " << round << ", record " << id;
    }
    for (const auto& [id, payload] : stored) {
      EXPECT_TRUE(touched(id) || model.count(id)) << "round " << round << ": unreported record " << id;
    }
    // Take the table's word for the change in flight.
    if (touched(inFlight.id) || touched(inFlight.newId)) {
      for (uint32_t id : {inFlight.id, inFlight.newId}) {
        model.erase(id);
        if (stored.count(id)) model[id] = Expected{stored[id]};
      }
    }
    ZulCloseAllTables();
  }
  EXPECT_GT(model.size(), 0u);
  RecordProperty("stale_index_rounds", stale);
}

// ---- writers inside groups
// The writer works in a group on two tables, the second of the symptom
// kind: units of one to three changes, now and then undone, and a
// checkpoint commit every few units. The fault hook ends it right after
// its k-th save in the group or its k-th file commit. Whatever it was
// doing, each table must then hold exactly the records of the checkpoint
// its data file records: the last one committed, or the one in flight for
// the tables it reached (the chain table before the symptom table).

constexpr int kHookExit = 42;
constexpr int kGroupTables = 2;

const ZulRecordKind& GroupKind(int table) { return table == 0 ? TestKind() : SymptomLikeKind(); }

ZulHandle OpenOrRebuild(const ZulRecordKind& kind, const std::string& base) {
  ZulHandle h = ZulOpenTable(kind, base.c_str(), 1, 1);
  if (!h && KovraError == kZulIndexStale && ZulRebuildTable(kind, base.c_str()) == 0) {
    h = ZulOpenTable(kind, base.c_str(), 1, 1);
  }
  return h;
}

[[noreturn]] void GroupWriter(const std::string (&bases)[kGroupTables], int round, bool atCommit, int k, int fd) {
  ZulHandle h[kGroupTables];
  for (int t = 0; t < kGroupTables; ++t) {
    if (!(h[t] = OpenOrRebuild(GroupKind(t), bases[t]))) _exit(2);
  }
  if (atCommit) {
    ZulFaultExitAfterFileCommit(k, kHookExit);
  } else {
    ZulFaultExitAfterGroupSave(k, kHookExit);
  }
  std::mt19937 random(round);
  if (ZulGroupBegin() != 0) _exit(3);
  uint32_t checkpoint = static_cast<uint32_t>(round) * 1000;
  for (uint32_t serial = 0;;) {
    for (int units = 1 + static_cast<int>(random() % 5); units > 0; --units) {
      if (ZulUnitBegin() != 0) _exit(4);
      for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes, ++serial) {
        Report r{};
        r.table = static_cast<char>(random() % kGroupTables);
        const ZulHandle table = h[static_cast<int>(r.table)];
        snprintf(r.payload, sizeof r.payload, "g%d-%u", round, serial);
        const int pick = static_cast<int>(random() % 100);
        TestRecord rec{};
        if (pick >= 50) {
          rec = MakeRecord(static_cast<uint32_t>(random() % ((round + 1) * 100000)), 0, "");
          if (ZulFindRecord(table, &rec, 0, kZulAtOrAfter) != 0 && ZulFindRecord(table, &rec, 0, kZulFirst) != 0) {
            continue;
          }
        }
        int rc;
        if (pick < 50) {
          r.op = 'A';
          r.id = r.newId = static_cast<uint32_t>(round * 100000 + serial + 1);
          rec = MakeRecord(r.id, static_cast<uint16_t>(random() % 5), "writer", r.payload);
          rc = ZulSaveRecord(table, &rec, kZulAdd);
        } else if (pick < 85) {
          r.op = 'R';
          r.id = rec.Id;
          r.newId = random() % 4 == 0 ? static_cast<uint32_t>(round * 100000 + 50000 + serial) : rec.Id;
          rec.Id = r.newId;
          rec.Group = static_cast<uint16_t>(random() % 5);
          strcpy(rec.Payload, r.payload);
          rc = ZulSaveRecord(table, &rec, kZulRewrite);
        } else {
          r.op = 'D';
          r.id = rec.Id;
          rc = ZulDeleteRecord(table);
        }
        if (rc != 0) _exit(5);
        r.done = 1;
        Send(fd, r);
      }
      Report end{};
      end.op = 'U';
      end.done = 1;
      end.id = random() % 5 != 0;
      if (ZulUnitEnd(static_cast<int>(end.id)) != 0) _exit(6);
      Send(fd, end);
    }
    Report commit{};
    commit.op = 'C';
    commit.id = ++checkpoint;
    Send(fd, commit);
    if (ZulGroupCommit(checkpoint, 0) != 0) _exit(7);
    commit.done = 1;
    Send(fd, commit);
  }
}

using Contents = std::map<uint32_t, std::string>;

void Apply(Contents& table, const Report& r) {
  table.erase(r.id);
  if (r.op != 'D') table[r.newId] = r.payload;
}

TEST(FaultInjection, KilledGroupWritersLeaveTheirLastCheckpoint) {
  TempFolder dir;
  const std::string bases[kGroupTables] = {dir / "chain", dir / "symptom"};
  for (int t = 0; t < kGroupTables; ++t) ASSERT_NE(ZulCreateTable(GroupKind(t), bases[t].c_str(), 1, 1), 0u);
  ZulCloseAllTables();  // the writers own the tables

  // Per table: the records and the number of its last checkpoint.
  Contents committed[kGroupTables];
  uint32_t checkpointOf[kGroupTables] = {0, 0};
  std::mt19937 random(2025);
  int commitKills = 0, splitCheckpoints = 0, stale = 0;
  for (int round = 1; round <= 40; ++round) {
    SCOPED_TRACE(round);
    const bool atCommit = round % 2 == 0;
    const int k = 1 + static_cast<int>(random() % (atCommit ? 8 : 40));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeFds[0]);
      GroupWriter(bases, round, atCommit, k, pipeFds[1]);
    }
    close(pipeFds[1]);

    Contents pending[kGroupTables] = {committed[0], committed[1]};
    std::vector<Report> unit;
    bool joined[kGroupTables] = {false, false};
    bool inFlight = false;
    uint32_t flightCheckpoint = 0;
    Report r{};
    while (Receive(pipeFds[0], r)) {
      if (r.op == 'U') {
        for (const Report& change : unit) {
          if (r.id) Apply(pending[static_cast<int>(change.table)], change);
        }
        unit.clear();
      } else if (r.op == 'C' && !r.done) {
        inFlight = true;
        flightCheckpoint = r.id;
      } else if (r.op == 'C') {
        inFlight = false;
        for (int t = 0; t < kGroupTables; ++t) {
          if (!joined[t]) continue;
          committed[t] = pending[t];
          checkpointOf[t] = r.id;
        }
      } else {
        joined[static_cast<int>(r.table)] = true;
        unit.push_back(r);
      }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHookExit)
        << "the writer ended otherwise: " << status;

    bool reached[kGroupTables] = {false, false};
    for (int t = 0; t < kGroupTables; ++t) {
      SCOPED_TRACE(bases[t]);
      ZulHandle h = ZulOpenTable(GroupKind(t), bases[t].c_str(), 0, 1);
      if (!h) {
        ASSERT_EQ(KovraError, kZulIndexStale);
        ++stale;
        ASSERT_EQ(ZulRebuildTable(GroupKind(t), bases[t].c_str()), 0);
        h = ZulOpenTable(GroupKind(t), bases[t].c_str(), 0, 1);
        ASSERT_NE(h, 0u);
      }
      ASSERT_EQ(ZulCheckTable(GroupKind(t), bases[t].c_str()), 0);
      Contents stored;
      TestRecord rec{};
      for (int rc = ZulFindRecord(h, &rec, 0, kZulFirst); rc == 0; rc = ZulFindRecord(h, &rec, 0, kZulNext)) {
        stored[rec.Id] = rec.Payload;
      }
      const uint32_t checkpoint = ZulTableCheckpoint(h);
      if (inFlight && joined[t] && checkpoint == flightCheckpoint) {
        reached[t] = true;
        EXPECT_EQ(stored, pending[t]) << "checkpoint in flight " << checkpoint;
        committed[t] = pending[t];
        checkpointOf[t] = checkpoint;
      } else {
        EXPECT_EQ(checkpoint, checkpointOf[t]);
        EXPECT_EQ(stored, committed[t]) << "checkpoint " << checkpoint;
      }
      ZulCloseAllTables();
    }
    // The symptom table commits last: it never runs ahead of the chain table.
    EXPECT_TRUE(reached[0] || !joined[0] || !reached[1]);
    if (inFlight) ++commitKills;
    if (joined[0] && joined[1] && reached[0] != reached[1]) ++splitCheckpoints;
  }
  // The rounds killed inside a commit reached both of its windows.
  EXPECT_GT(commitKills, 0);
  RecordProperty("commit_kills", commitKills);
  RecordProperty("split_checkpoints", splitCheckpoints);
  RecordProperty("stale_index_rounds", stale);
}

}  // namespace
