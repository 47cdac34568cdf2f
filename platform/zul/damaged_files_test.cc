// Damaged tables answer codes, never a signal, through the library and
// through zultool; an index that may have lost writes is rebuilt on open.
// Calls that read damaged pages run in child processes, where a fault
// would end the child rather than the test.
#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "table.h"
#include "test_kind.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSignalled = 1000;

// What fn answers in a child process; kSignalled + the signal when a
// signal ends it.
int InChild(const std::function<int()>& fn) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(fn() & 0xFF);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled + WTERMSIG(status);
}

struct ToolRun {
  int exit;
  std::string out, err;
};

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Overwrites the page in the middle of a file with random bytes; the
// file's size stays.
void GarbleMiddlePage(const std::string& path) {
  const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = fs::file_size(path) / pageSize;
  std::mt19937 random(7);
  std::string bytes(pageSize, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(pages / 2 * pageSize));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CutToHalf(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }

class DamagedFilesTest : public ::testing::Test {
 protected:
  // A message table written in one go, so that every page of both files
  // is in use: a garbled page is always one the table reads.
  void SetUp() override {
    base_ = dir_ / "m";
    other_ = dir_ / "other";
    for (const std::string& base : {base_, other_}) {
      std::vector<std::string> packed;
      for (uint32_t id = 1; id <= 2000; ++id) {
        MessageRecord m{};
        m.Id = id;
        m.Language = 1;
        snprintf(m.Text, sizeof m.Text, "message %u of %s, long enough to fill a few pages", id, base.c_str());
        packed.emplace_back();
        ZulMessageKind().pack(&m, packed.back());
      }
      ASSERT_EQ(ZulWriteNewTable(ZulMessageKind(), base.c_str(), packed), 0);
    }
    ZulCloseAllTables();
    CopyFile(base_ + ".dat", dir_ / "keep.dat");
    CopyFile(base_ + ".idx", dir_ / "keep.idx");
  }
  void TearDown() override { ZulCloseAllTables(); }

  void Restore() {
    CopyFile(dir_ / "keep.dat", base_ + ".dat");
    CopyFile(dir_ / "keep.idx", base_ + ".idx");
  }

  ToolRun Zultool(const std::string& command) {
    const std::string out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string line = std::string(ZULTOOL_PATH) + " " + command + " message " + base_ + " </dev/null >" +
                             out + " 2>" + err;
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled, Read(out), Read(err)};
  }

  TempFolder dir_;
  std::string base_, other_;
};

TEST_F(DamagedFilesTest, EachDamageAnswersItsCode) {
  using Spoil = std::function<void(const std::string& dat, const std::string& idx)>;
  const std::string otherIdx = other_ + ".idx";
  constexpr int kAny = -1;  // a reader of damaged pages that the open does not walk
  struct Case {
    const char* what;
    Spoil spoil;
    // The library: check, an indexed open, rebuild.
    int check, open, rebuild;
    // zultool: check's code, and whether dump and rebuild succeed (else
    // they answer check's code).
    int toolCheck;
    bool dumps, rebuilds;
  } cases[] = {
      {"data cut to half", [](auto& dat, auto&) { CutToHalf(dat); }, kZulCorrupt, kZulCorrupt, kZulCorrupt,
       kZulCorrupt, false, false},
      {"data with a garbage page", [](auto& dat, auto&) { GarbleMiddlePage(dat); }, kZulCorrupt, kAny, kZulCorrupt,
       kZulCorrupt, false, false},
      {"data not an LMDB file",
       [](auto& dat, auto&) { std::ofstream(dat, std::ios::trunc) << std::string(20000, 'x'); }, kZulCorrupt,
       kZulCorrupt, kZulCorrupt, kZulCorrupt, false, false},
      {"index cut to half", [](auto&, auto& idx) { CutToHalf(idx); }, kZulIndexStale, 0, 0, kZulIndexStale, true,
       true},
      {"index with a garbage page", [](auto&, auto& idx) { GarbleMiddlePage(idx); }, kZulIndexStale, kAny, 0,
       kZulIndexStale, true, true},
      {"index of another table", [otherIdx](auto&, auto& idx) { CopyFile(otherIdx, idx); }, kZulIndexStale,
       kZulIndexStale, 0, kZulIndexStale, true, true},
  };
  const std::string dat = base_ + ".dat", idx = base_ + ".idx";
  const char* base = base_.c_str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Call {
      const char* name;
      int expected;
      std::function<int()> call;
    } calls[] = {
        {"check", c.check, [&] { return ZulCheckTable(ZulMessageKind(), base); }},
        {"open",
         c.open,
         [&] {
           MsgOpen(base, 1, 1);
           return KovraError;
         }},
        {"rebuild", c.rebuild, [&] { return ZulRebuildTable(ZulMessageKind(), base); }},
    };
    for (const Call& call : calls) {
      Restore();
      c.spoil(dat, idx);
      const int code = InChild(call.call);
      EXPECT_LT(code, kSignalled) << call.name << " ended by a signal";
      if (call.expected != kAny) {
        EXPECT_EQ(code, call.expected) << call.name;
      }
    }

    Restore();
    c.spoil(dat, idx);
    const ToolRun check = Zultool("check");
    EXPECT_EQ(check.exit, 1);
    EXPECT_EQ(check.out, std::to_string(c.toolCheck) + "\n");
    const std::string failed = "(code " + std::to_string(c.toolCheck) + ")";
    const ToolRun dump = Zultool("dump");
    EXPECT_EQ(dump.exit, c.dumps ? 0 : 1) << dump.err;
    if (!c.dumps) {
      EXPECT_NE(dump.err.find(failed), std::string::npos) << dump.err;
    }
    const ToolRun rebuild = Zultool("rebuild");
    EXPECT_EQ(rebuild.exit, c.rebuilds ? 0 : 1) << rebuild.err;
    if (c.rebuilds) {
      EXPECT_EQ(Zultool("check").exit, 0);
      EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 2000);
    } else {
      EXPECT_NE(rebuild.err.find(failed), std::string::npos) << rebuild.err;
    }
  }
}

TEST_F(DamagedFilesTest, ToolReportsTheHealingOpen) {
  CutToHalf(base_ + ".idx");
  const ToolRun dump = Zultool("dump");
  EXPECT_EQ(dump.exit, 0);
  EXPECT_EQ(dump.err, "zultool: " + base_ + ".dat: the index was damaged; the index has been rebuilt.\n");
  EXPECT_EQ(Zultool("check").exit, 0);
}

// An index entry whose record holds another key: finds answer 14, and a
// walk under that key ends instead of meeting the entry again.
TEST_F(DamagedFilesTest, EntryOfAnotherKeyAnswersStale) {
  // Record 1 (message 1) moved under the key of message 1500 and a half:
  // between 1500 and 1501, so a walk from 1500 meets it, reads key 1 and
  // would go on from there.
  std::string from, to;
  MessageRecord m{1, 1, ""};
  ZulMessageKind().keys[0].build(&m, from);
  m.Id = 1500;
  m.Language = 2;
  ZulMessageKind().keys[0].build(&m, to);
  {
    MDB_env* env = nullptr;
    ASSERT_EQ(mdb_env_create(&env), 0);
    mdb_env_set_maxdbs(env, 4);
    ASSERT_EQ(mdb_env_open(env, (base_ + ".idx").c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0644), 0);
    MDB_txn* txn = nullptr;
    ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
    MDB_dbi dbi;
    ASSERT_EQ(mdb_dbi_open(txn, "k0", 0, &dbi), 0);
    MDB_val k{from.size(), from.data()}, d;
    ASSERT_EQ(mdb_get(txn, dbi, &k, &d), 0);
    const std::string recno(static_cast<const char*>(d.mv_data), d.mv_size);
    ASSERT_EQ(mdb_del(txn, dbi, &k, nullptr), 0);
    MDB_val nk{to.size(), to.data()}, nd{recno.size(), const_cast<char*>(recno.data())};
    ASSERT_EQ(mdb_put(txn, dbi, &nk, &nd, 0), 0);
    ASSERT_EQ(mdb_txn_commit(txn), 0);
    mdb_env_close(env);
  }
  const int walked = InChild([&] {
    const ZulHandle h = MsgOpen(base_.c_str(), 1, 1);
    if (!h) return 100 + KovraError;
    MessageRecord r{1500, 1, ""};
    if (ZulFindRecord(h, &r, 0, kZulEqual) != 0) return 99;
    int rc, steps = 0;
    while ((rc = ZulFindRecord(h, &r, 0, kZulNext)) == 0) {
      if (++steps > 2000) return 98;  // walked round
    }
    return rc;
  });
  EXPECT_EQ(walked, kZulIndexStale);
  EXPECT_EQ(ZulCheckTable(ZulMessageKind(), base_.c_str()), kZulIndexStale);
  EXPECT_EQ(ZulRebuildTable(ZulMessageKind(), base_.c_str()), 0);
  EXPECT_EQ(ZulCheckTable(ZulMessageKind(), base_.c_str()), 0);
}

// The data file's dirty mark: set by the first change after the index was
// synced, cleared when it is synced again. A writer in a child process
// ends without closing, as a crash would; the next open rebuilds only when
// the mark is dirty from another boot.
TEST_F(DamagedFilesTest, DirtyMarkOfAnotherBootRebuilds) {
  struct Case {
    const char* what;
    const char* writerBoot;  // nullptr: this machine's
    bool syncs, closes, rebuilt;
  } cases[] = {
      {"dirty from another boot", "an-earlier-boot", false, false, true},
      {"dirty from this boot", nullptr, false, false, false},
      {"synced at the end of the run", "an-earlier-boot", true, false, false},
      {"closed", "an-earlier-boot", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    const int written = InChild([&] {
      if (c.writerBoot) ZulSetBootIdForTests(c.writerBoot);
      const ZulHandle h = MsgOpen(base_.c_str(), 1, 1);
      MessageRecord m{5000, 1, "added"};
      if (!h || ZulSaveRecord(h, &m, kZulAdd) != 0) return 1;
      if (c.syncs) ZulSyncIndexes();
      if (c.closes) DbCloseFile(h);
      return 0;  // _exit: no destructor runs
    });
    ASSERT_EQ(written, 0);
    ReportCapture reports;
    const ZulHandle h = MsgOpen(base_.c_str(), 1, 1);
    ASSERT_NE(h, 0u);
    if (c.rebuilt) {
      ASSERT_EQ(ReportCapture::Lines().size(), 1u);
      EXPECT_EQ(ReportCapture::Lines()[0],
                base_ + ".dat: the table was changed before the machine restarted and its index may have lost "
                        "writes; the index has been rebuilt.");
    } else {
      EXPECT_EQ(ReportCapture::Lines().size(), 0u);
    }
    MessageRecord m{5000, 1, ""};
    EXPECT_EQ(ZulFindRecord(h, &m, 0, kZulEqual), 0);
    EXPECT_STREQ(m.Text, "added");
    DbCloseFile(h);
    // Clean after the rebuild or the close: the next open rebuilds nothing.
    ReportCapture again;
    ZulCloseAllTables();
    DbCloseFile(MsgOpen(base_.c_str(), 1, 1));
    EXPECT_TRUE(ReportCapture::Lines().empty());
  }
}

}  // namespace
