// Kills a writer process at random moments and checks what it leaves: the
// table opens (or answers 14 and is whole after a rebuild), and every
// change the writer reported done is there. The moment is counted in the
// writer's own reports, never in time, so every round checks something
// however loaded the machine is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <random>

#include "table.h"
#include "test_kind.h"

namespace {

// One report of the writer, small enough to reach the pipe whole.
struct Report {
  char op;      // 'A' add, 'R' rewrite, 'D' delete, 'B' rebuild
  char done;    // 0 about to start, 1 returned 0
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

}  // namespace
