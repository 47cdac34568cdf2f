// The table engine: LMDB data and index files, handles and positions.
//
// Both files are opened with MDB_NOLOCK, so LMDB keeps no lock file beside
// the tables; instead one process at a time owns a table through an
// advisory flock on its data file, and inside the process every call runs
// its transactions to the end before returning (no reader is ever open
// while a writer commits). Handles therefore keep their positions as bytes,
// never as cursors.
#include <fcntl.h>
#include <lmdb.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "fields.h"
#include "table.h"
#include "win.h"

namespace {

constexpr size_t kDefaultMapSize = size_t{64} << 20;
size_t g_initialMapSize = kDefaultMapSize;
constexpr char kMetaKey[] = "meta";
constexpr uint32_t kMagic = 0x314C555A;  // "ZUL1" little-endian

int Set(int code) {
  KovraError = code;
  return code;
}

int MapMdb(int rc) {
  switch (rc) {
    case MDB_SUCCESS:
      return kZulOk;
    case MDB_NOTFOUND:
      return kZulEndOfTable;
    case MDB_KEYEXIST:
      return kZulDuplicateKey;
    case MDB_BAD_VALSIZE:
    case EINVAL:
      return kZulBadArgument;
    case MDB_CORRUPTED:
    case MDB_PAGE_NOTFOUND:
    case MDB_INVALID:
    case MDB_VERSION_MISMATCH:
    case MDB_INCOMPATIBLE:
      return kZulCorrupt;
    case ENOENT:
      return kZulFileMissing;
    default:
      return kZulIoError;
  }
}

struct BigEndian32 {
  explicit BigEndian32(uint32_t v)
      : b{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)} {}
  MDB_val val() { return MDB_val{4, b}; }
  uint8_t b[4];
};

bool ReadBigEndian32(const MDB_val& v, uint32_t& out) {
  if (v.mv_size != 4) return false;
  const auto* p = static_cast<const uint8_t*>(v.mv_data);
  out = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return true;
}

MDB_val ValOf(const std::string& s) { return MDB_val{s.size(), const_cast<char*>(s.data())}; }
bool Equal(const MDB_val& v, const std::string& s) {
  return v.mv_size == s.size() && memcmp(v.mv_data, s.data(), s.size()) == 0;
}
std::span<const uint8_t> SpanOf(const MDB_val& v) {
  return {static_cast<const uint8_t*>(v.mv_data), v.mv_size};
}

// The stamp shared by a data file and its index: a random id fixed when
// the table is made, and a generation counted up by every write.
struct Stamp {
  uint64_t tableId = 0;
  uint64_t generation = 0;
  uint32_t next = 0;  // data file: the next record number; index: key count
  bool operator==(const Stamp& o) const {
    return tableId == o.tableId && generation == o.generation;
  }
};

std::string PackStamp(const Stamp& s) {
  std::string out;
  ZulWriter w(out);
  w.U32(kMagic);
  w.U32(static_cast<uint32_t>(s.tableId));
  w.U32(static_cast<uint32_t>(s.tableId >> 32));
  w.U32(static_cast<uint32_t>(s.generation));
  w.U32(static_cast<uint32_t>(s.generation >> 32));
  w.U32(s.next);
  return out;
}

bool UnpackStamp(const MDB_val& v, Stamp& s) {
  ZulReader r(SpanOf(v));
  if (r.U32() != kMagic) return false;
  s.tableId = r.U32();
  s.tableId |= uint64_t{r.U32()} << 32;
  s.generation = r.U32();
  s.generation |= uint64_t{r.U32()} << 32;
  s.next = r.U32();
  return r.ok() && r.AtEnd();
}

uint64_t NewTableId() {
  std::random_device rd;
  return (uint64_t{rd()} << 32) ^ rd() ^ static_cast<uint64_t>(getpid());
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A record buffer of a kind, aligned for any field.
class Scratch {
 public:
  explicit Scratch(size_t size) : cells_((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1) {}
  void* data() { return cells_.data(); }

 private:
  std::vector<std::max_align_t> cells_;
};

// One LMDB environment with its named databases.
class Env {
 public:
  struct Db {
    std::string name;
    unsigned flags;
  };
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  ~Env() { Close(); }

  // Answers an MDB/errno code.
  int Open(const std::string& path, bool sync, const std::vector<Db>& dbs, bool create,
           size_t mapSize = 0) {
    Close();
    int rc = mdb_env_create(&env_);
    if (rc) return rc;
    struct stat st;
    const size_t fileSize = stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    mapSize_ = std::max({g_initialMapSize, fileSize * 2, mapSize});
    // One more than named: room for a data file's resources, opened on use.
    mdb_env_set_maxdbs(env_, static_cast<MDB_dbi>(dbs.size() + 1));
    mdb_env_set_mapsize(env_, mapSize_);
    rc = mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR | MDB_NOLOCK | (sync ? 0 : MDB_NOSYNC), 0644);
    if (rc) {
      Close();
      return rc;
    }
    MDB_envinfo info;
    if (mdb_env_info(env_, &info) == 0) mapSize_ = std::max(mapSize_, info.me_mapsize);
    MDB_txn* txn = nullptr;
    rc = mdb_txn_begin(env_, nullptr, create ? 0 : MDB_RDONLY, &txn);
    if (rc) {
      Close();
      return rc;
    }
    dbi.assign(dbs.size(), 0);
    for (size_t i = 0; i < dbs.size() && rc == 0; ++i) {
      rc = mdb_dbi_open(txn, dbs[i].name.c_str(), dbs[i].flags | (create ? MDB_CREATE : 0), &dbi[i]);
    }
    if (rc == 0) {
      rc = mdb_txn_commit(txn);
    } else {
      mdb_txn_abort(txn);
    }
    if (rc) {
      Close();
      // A named database that is not there: not a file of ours.
      return rc == MDB_NOTFOUND ? MDB_INVALID : rc;
    }
    return 0;
  }

  void Close() {
    if (spare_) mdb_txn_abort(spare_);
    spare_ = nullptr;
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }

  MDB_env* env() const { return env_; }

  int Grow() {
    mapSize_ *= 2;
    return mdb_env_set_mapsize(env_, mapSize_);
  }

  // Runs body in a write transaction, growing the map and starting over
  // when it is full. Answers an MDB code.
  template <class Body>
  int Write(Body&& body) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      MDB_txn* txn = nullptr;
      int rc = mdb_txn_begin(env_, nullptr, 0, &txn);
      if (rc) return rc;
      rc = body(txn);
      if (rc == 0) {
        rc = mdb_txn_commit(txn);
      } else {
        mdb_txn_abort(txn);
      }
      if (rc != MDB_MAP_FULL) return rc;
      rc = Grow();
      if (rc) return rc;
    }
    return MDB_MAP_FULL;
  }

  // Read transactions are reset and renewed rather than freed, which
  // saves an allocation per call.
  MDB_txn* BeginRead(int& rc) {
    MDB_txn* txn = spare_;
    spare_ = nullptr;
    if (txn) {
      rc = mdb_txn_renew(txn);
      if (rc == 0) return txn;
      mdb_txn_abort(txn);
    }
    rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn);
    return rc ? nullptr : txn;
  }
  void EndRead(MDB_txn* txn) {
    if (!txn) return;
    if (spare_) {
      mdb_txn_abort(txn);
      return;
    }
    mdb_txn_reset(txn);
    spare_ = txn;
  }

  std::vector<MDB_dbi> dbi;

 private:
  MDB_env* env_ = nullptr;
  MDB_txn* spare_ = nullptr;
  size_t mapSize_ = 0;
};

class ReadTxn {
 public:
  explicit ReadTxn(Env& env) : env_(env), txn_(env.BeginRead(rc_)) {}
  ~ReadTxn() { env_.EndRead(txn_); }
  ReadTxn(const ReadTxn&) = delete;
  ReadTxn& operator=(const ReadTxn&) = delete;
  int rc() const { return rc_; }
  MDB_txn* get() const { return txn_; }

 private:
  Env& env_;
  int rc_ = 0;
  MDB_txn* txn_;
};

class Cursor {
 public:
  Cursor(MDB_txn* txn, MDB_dbi dbi) { rc_ = mdb_cursor_open(txn, dbi, &c_); }
  ~Cursor() {
    if (c_) mdb_cursor_close(c_);
  }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  int rc() const { return rc_; }
  int Get(MDB_val& k, MDB_val& d, MDB_cursor_op op) { return mdb_cursor_get(c_, &k, &d, op); }
  MDB_cursor* get() const { return c_; }

 private:
  MDB_cursor* c_ = nullptr;
  int rc_;
};

// Databases of the two files.
constexpr size_t kRecords = 0, kDataMeta = 1;

std::vector<Env::Db> DataDbs() { return {{"records", 0}, {"meta", 0}}; }
std::vector<Env::Db> IndexDbs(const ZulRecordKind& kind) {
  std::vector<Env::Db> dbs;
  for (size_t i = 0; i < kind.keys.size(); ++i) {
    // Appended, not "k" + ...: g++ 12 at -O3 sees a false overlap there.
    dbs.push_back({std::string("k").append(std::to_string(i)), kind.keys[i].unique ? 0u : unsigned{MDB_DUPSORT}});
  }
  dbs.push_back({"meta", 0});
  return dbs;
}

int ReadStamp(MDB_txn* txn, MDB_dbi dbi, Stamp& stamp) {
  MDB_val k{sizeof kMetaKey - 1, const_cast<char*>(kMetaKey)}, d;
  const int rc = mdb_get(txn, dbi, &k, &d);
  if (rc) return rc == MDB_NOTFOUND ? MDB_INVALID : rc;
  return UnpackStamp(d, stamp) ? 0 : MDB_INVALID;
}

int WriteStamp(MDB_txn* txn, MDB_dbi dbi, const Stamp& stamp) {
  MDB_val k{sizeof kMetaKey - 1, const_cast<char*>(kMetaKey)};
  std::string bytes = PackStamp(stamp);
  MDB_val d = ValOf(bytes);
  return mdb_put(txn, dbi, &k, &d, 0);
}

// One table as this process has it open: shared by its handles.
struct Table {
  std::string dataPath, indexPath;
  const ZulRecordKind* kind = nullptr;
  int lockFd = -1;
  pid_t owner = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  Env data;
  std::unique_ptr<Env> index;  // attached only while it matches the data file
  // The data file's resources database, once it is known to be there.
  MDB_dbi resources = 0;
  bool hasResources = false;

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() {
    index.reset();
    data.Close();
    if (lockFd >= 0) close(lockFd);  // releases the flock
  }
  size_t indexMeta() const { return kind->keys.size(); }
};

struct Position {
  bool valid = false;
  uint32_t recno = 0;
  std::vector<std::string> keys;
};

struct Handle {
  std::shared_ptr<Table> table;
  const ZulRecordKind* kind = nullptr;
  bool indexed = false;
  Position pos;
  std::unique_ptr<Scratch> scratch;
};

std::map<std::string, std::weak_ptr<Table>>& Tables() {
  static auto* tables = new std::map<std::string, std::weak_ptr<Table>>;
  return *tables;
}
std::map<ZulHandle, Handle>& Handles() {
  static auto* handles = new std::map<ZulHandle, Handle>;
  return *handles;
}
ZulHandle g_nextHandle = 1;

std::string DataPath(const ZulRecordKind& kind, const char* base) {
  return WinNativePath(std::string(base) + kind.dataExt);
}
std::string IndexPath(const ZulRecordKind& kind, const char* base) {
  return WinNativePath(std::string(base) + kind.indexExt);
}

// The table of base, shared when this process has it open already;
// nullptr with code set when it cannot be had.
std::shared_ptr<Table> AcquireTable(const ZulRecordKind& kind, const char* base, int& code) {
  const std::string dataPath = DataPath(kind, base);
  struct stat st;
  if (stat(dataPath.c_str(), &st) != 0) {
    code = errno == ENOENT || errno == ENOTDIR ? kZulFileMissing : kZulIoError;
    return nullptr;
  }
  auto& tables = Tables();
  if (auto it = tables.find(dataPath); it != tables.end()) {
    // A table inherited across fork belongs to the parent, and a file
    // replaced since it was opened is another table.
    if (auto t = it->second.lock(); t && t->owner == getpid() && t->dev == st.st_dev && t->ino == st.st_ino) {
      return t;
    }
  }
  auto t = std::make_shared<Table>();
  t->dataPath = dataPath;
  t->indexPath = IndexPath(kind, base);
  t->kind = &kind;
  t->owner = getpid();
  t->lockFd = open(dataPath.c_str(), O_RDWR | O_CLOEXEC);
  if (t->lockFd < 0) {
    code = errno == ENOENT ? kZulFileMissing : kZulIoError;
    return nullptr;
  }
  if (flock(t->lockFd, LOCK_EX | LOCK_NB) != 0) {
    code = errno == EWOULDBLOCK ? kZulInUse : kZulIoError;
    return nullptr;
  }
  struct stat locked;
  fstat(t->lockFd, &locked);
  t->dev = locked.st_dev;
  t->ino = locked.st_ino;
  const int rc = t->data.Open(dataPath, true, DataDbs(), false);
  if (rc) {
    code = rc == ENOENT ? kZulFileMissing : MapMdb(rc) == kZulBadArgument ? kZulCorrupt : MapMdb(rc);
    return nullptr;
  }
  {
    ReadTxn txn(t->data);
    Stamp stamp;
    if (txn.rc() || ReadStamp(txn.get(), t->data.dbi[kDataMeta], stamp)) {
      code = kZulCorrupt;
      return nullptr;
    }
  }
  tables[dataPath] = t;
  code = kZulOk;
  return t;
}

int ReadDataStamp(Table& t, Stamp& stamp) {
  ReadTxn txn(t.data);
  if (txn.rc()) return MapMdb(txn.rc());
  return ReadStamp(txn.get(), t.data.dbi[kDataMeta], stamp) ? kZulCorrupt : kZulOk;
}

// Attaches the index file when it matches the data file: 0, 12 or 14.
int AttachIndex(Table& t) {
  Stamp dataStamp;
  if (int code = ReadDataStamp(t, dataStamp)) return code;
  if (!t.index) {
    if (!FileExists(t.indexPath)) return kZulFileMissing;
    auto env = std::make_unique<Env>();
    if (env->Open(t.indexPath, false, IndexDbs(*t.kind), false)) return kZulIndexStale;
    t.index = std::move(env);
  }
  Stamp indexStamp;
  {
    ReadTxn txn(*t.index);
    if (txn.rc() || ReadStamp(txn.get(), t.index->dbi[t.indexMeta()], indexStamp)) {
      indexStamp = Stamp{};
    }
  }
  if (!(indexStamp == dataStamp) || indexStamp.next != t.kind->keys.size()) {
    t.index.reset();
    return kZulIndexStale;
  }
  return kZulOk;
}

Handle* Lookup(ZulHandle h) {
  auto& handles = Handles();
  auto it = handles.find(h);
  return it == handles.end() ? nullptr : &it->second;
}

ZulHandle NewHandle(std::shared_ptr<Table> t, const ZulRecordKind& kind, bool indexed) {
  const ZulHandle id = g_nextHandle++;
  Handle h;
  h.table = std::move(t);
  h.kind = &kind;
  h.indexed = indexed;
  h.scratch = std::make_unique<Scratch>(kind.recordSize);
  Handles().emplace(id, std::move(h));
  return id;
}

std::vector<std::string> BuildKeys(const ZulRecordKind& kind, const void* record) {
  std::vector<std::string> keys(kind.keys.size());
  for (size_t i = 0; i < keys.size(); ++i) kind.keys[i].build(record, keys[i]);
  return keys;
}

// Reads record recno into the scratch record; 0, 9 (no such record), 25.
int LoadRecord(Table& t, MDB_txn* txn, uint32_t recno, void* out) {
  BigEndian32 key(recno);
  MDB_val k = key.val(), d;
  const int rc = mdb_get(txn, t.data.dbi[kRecords], &k, &d);
  if (rc) return MapMdb(rc);
  return t.kind->unpack(SpanOf(d), out) ? kZulOk : kZulCorrupt;
}

// Moves the cursor strictly after (key, recno) in (key, record number)
// order.
int StepAfter(Cursor& c, bool dup, const std::string& key, uint32_t recno, MDB_val& k, MDB_val& d) {
  int rc;
  if (dup) {
    if (recno != UINT32_MAX) {
      BigEndian32 after(recno + 1);
      k = ValOf(key);
      d = after.val();
      rc = c.Get(k, d, MDB_GET_BOTH_RANGE);
      if (rc != MDB_NOTFOUND) return rc;
    }
    k = ValOf(key);
    rc = c.Get(k, d, MDB_SET_RANGE);
    if (rc == 0 && Equal(k, key)) rc = c.Get(k, d, MDB_NEXT_NODUP);
    return rc;
  }
  k = ValOf(key);
  rc = c.Get(k, d, MDB_SET_RANGE);
  uint32_t found;
  if (rc == 0 && Equal(k, key) && ReadBigEndian32(d, found) && found <= recno) rc = c.Get(k, d, MDB_NEXT);
  return rc;
}

// Moves the cursor strictly before (key, recno).
int StepBefore(Cursor& c, bool dup, const std::string& key, uint32_t recno, MDB_val& k, MDB_val& d) {
  int rc;
  if (dup) {
    BigEndian32 at(recno);
    k = ValOf(key);
    d = at.val();
    rc = c.Get(k, d, MDB_GET_BOTH_RANGE);
    if (rc == 0) return c.Get(k, d, MDB_PREV);
    if (rc != MDB_NOTFOUND) return rc;
    k = ValOf(key);
    rc = c.Get(k, d, MDB_SET_RANGE);
    if (rc == MDB_NOTFOUND) return c.Get(k, d, MDB_LAST);
    if (rc) return rc;
    return c.Get(k, d, Equal(k, key) ? MDB_LAST_DUP : MDB_PREV);
  }
  k = ValOf(key);
  rc = c.Get(k, d, MDB_SET_RANGE);
  if (rc == MDB_NOTFOUND) return c.Get(k, d, MDB_LAST);
  if (rc) return rc;
  uint32_t found;
  if (Equal(k, key) && ReadBigEndian32(d, found) && found < recno) return 0;
  return c.Get(k, d, MDB_PREV);
}

// Finds through key's index: the record number of the entry, or a code.
int LocateIndexed(Handle& h, const void* record, int key, int mode, uint32_t& recno) {
  Table& t = *h.table;
  if (!t.index) return kZulIndexStale;
  const bool dup = !h.kind->keys[key].unique;
  std::string target;
  if (mode == kZulEqual || mode == kZulAtOrAfter) h.kind->keys[key].build(record, target);
  if (mode == kZulNext && !h.pos.valid) mode = kZulFirst;
  if (mode == kZulPrevious && !h.pos.valid) mode = kZulLast;
  ReadTxn txn(*t.index);
  if (txn.rc()) return MapMdb(txn.rc());
  Cursor c(txn.get(), t.index->dbi[key]);
  if (c.rc()) return MapMdb(c.rc());
  MDB_val k{0, nullptr}, d{0, nullptr};
  int rc = 0;
  switch (mode) {
    case kZulFirst:
      rc = c.Get(k, d, MDB_FIRST);
      break;
    case kZulLast:
      rc = c.Get(k, d, MDB_LAST);
      break;
    case kZulEqual:
      k = ValOf(target);
      rc = c.Get(k, d, MDB_SET_KEY);
      break;
    case kZulAtOrAfter:
      k = ValOf(target);
      rc = target.empty() ? c.Get(k, d, MDB_FIRST) : c.Get(k, d, MDB_SET_RANGE);
      break;
    case kZulNext:
      rc = StepAfter(c, dup, h.pos.keys[key], h.pos.recno, k, d);
      break;
    case kZulPrevious:
      rc = StepBefore(c, dup, h.pos.keys[key], h.pos.recno, k, d);
      break;
  }
  if (rc) return MapMdb(rc);
  return ReadBigEndian32(d, recno) ? kZulOk : kZulIndexStale;
}

// Finds in record-number order, modes 4 and 5 by comparing every record.
int LocatePlain(Handle& h, const void* record, int key, int mode, uint32_t& recno) {
  Table& t = *h.table;
  if (mode == kZulNext && !h.pos.valid) mode = kZulFirst;
  if (mode == kZulPrevious && !h.pos.valid) mode = kZulLast;
  ReadTxn txn(t.data);
  if (txn.rc()) return MapMdb(txn.rc());
  Cursor c(txn.get(), t.data.dbi[kRecords]);
  if (c.rc()) return MapMdb(c.rc());
  MDB_val k{0, nullptr}, d{0, nullptr};
  int rc = 0;
  if (mode == kZulEqual || mode == kZulAtOrAfter) {
    std::string target;
    h.kind->keys[key].build(record, target);
    Scratch scratch(h.kind->recordSize);
    std::string best, candidate;
    bool found = false;
    for (rc = c.Get(k, d, MDB_FIRST); rc == 0; rc = c.Get(k, d, MDB_NEXT)) {
      uint32_t n;
      if (!ReadBigEndian32(k, n)) continue;
      if (!h.kind->unpack(SpanOf(d), scratch.data())) return kZulCorrupt;
      candidate.clear();
      h.kind->keys[key].build(scratch.data(), candidate);
      if (mode == kZulEqual ? candidate == target
                            : candidate >= target && (!found || candidate < best)) {
        best = candidate;
        recno = n;
        found = true;
        if (mode == kZulEqual) break;
      }
    }
    if (rc != 0 && rc != MDB_NOTFOUND) return MapMdb(rc);
    return found ? kZulOk : kZulEndOfTable;
  }
  switch (mode) {
    case kZulFirst:
      rc = c.Get(k, d, MDB_FIRST);
      break;
    case kZulLast:
      rc = c.Get(k, d, MDB_LAST);
      break;
    case kZulNext: {
      if (h.pos.recno == UINT32_MAX) return kZulEndOfTable;
      BigEndian32 after(h.pos.recno + 1);
      k = after.val();
      rc = c.Get(k, d, MDB_SET_RANGE);
      break;
    }
    case kZulPrevious: {
      BigEndian32 at(h.pos.recno);
      k = at.val();
      rc = c.Get(k, d, MDB_SET_RANGE);
      rc = rc == MDB_NOTFOUND ? c.Get(k, d, MDB_LAST) : rc == 0 ? c.Get(k, d, MDB_PREV) : rc;
      break;
    }
  }
  if (rc) return MapMdb(rc);
  return ReadBigEndian32(k, recno) ? kZulOk : kZulCorrupt;
}

int Find(Handle& h, void* record, int key, int mode) {
  if (!record || mode < kZulFirst || mode > kZulAtOrAfter || key < 0 ||
      static_cast<size_t>(key) >= h.kind->keys.size()) {
    return kZulBadArgument;
  }
  uint32_t recno = 0;
  int code = h.indexed ? LocateIndexed(h, record, key, mode, recno) : LocatePlain(h, record, key, mode, recno);
  if (code) return code;
  {
    ReadTxn txn(h.table->data);
    if (txn.rc()) return MapMdb(txn.rc());
    code = LoadRecord(*h.table, txn.get(), recno, h.scratch->data());
  }
  // An index entry without its record: the index is not this data's.
  if (code == kZulEndOfTable) return kZulIndexStale;
  if (code) return code;
  memcpy(record, h.scratch->data(), h.kind->recordSize);
  h.pos.valid = true;
  h.pos.recno = recno;
  h.pos.keys = BuildKeys(*h.kind, h.scratch->data());
  return kZulOk;
}

// Is a unique key taken by a record other than self? Without an index,
// by reading every record.
int KeyTaken(Table& t, int key, const std::string& bytes, uint32_t self, bool& taken) {
  taken = false;
  if (t.index) {
    ReadTxn txn(*t.index);
    if (txn.rc()) return MapMdb(txn.rc());
    MDB_val k = ValOf(bytes), d;
    const int rc = mdb_get(txn.get(), t.index->dbi[key], &k, &d);
    uint32_t owner = 0;
    if (rc == 0) taken = !ReadBigEndian32(d, owner) || owner != self;
    return rc == 0 || rc == MDB_NOTFOUND ? kZulOk : MapMdb(rc);
  }
  ReadTxn txn(t.data);
  if (txn.rc()) return MapMdb(txn.rc());
  Cursor c(txn.get(), t.data.dbi[kRecords]);
  Scratch scratch(t.kind->recordSize);
  MDB_val k, d;
  std::string candidate;
  int rc;
  for (rc = c.Get(k, d, MDB_FIRST); rc == 0; rc = c.Get(k, d, MDB_NEXT)) {
    uint32_t n;
    if (!ReadBigEndian32(k, n) || n == self) continue;
    if (!t.kind->unpack(SpanOf(d), scratch.data())) return kZulCorrupt;
    candidate.clear();
    t.kind->keys[key].build(scratch.data(), candidate);
    if (candidate == bytes) {
      taken = true;
      break;
    }
  }
  return rc == 0 || rc == MDB_NOTFOUND ? kZulOk : MapMdb(rc);
}

// The data part of a write: the record (empty bytes: deleted) and the new
// generation, synced. recno 0 takes the next record number.
int CommitData(Table& t, uint32_t& recno, const std::string* bytes, Stamp& stamp) {
  uint32_t written = 0;  // set by the body; kept only once the commit holds
  const int rc = t.data.Write([&](MDB_txn* txn) {
    int rc = ReadStamp(txn, t.data.dbi[kDataMeta], stamp);
    if (rc) return rc;
    uint32_t number = recno;
    if (number == 0) {
      if (stamp.next == 0 || stamp.next == UINT32_MAX) return EOVERFLOW;
      number = stamp.next++;
    }
    BigEndian32 key(number);
    MDB_val k = key.val();
    if (bytes) {
      MDB_val d = ValOf(*bytes);
      rc = mdb_put(txn, t.data.dbi[kRecords], &k, &d, 0);
    } else {
      rc = mdb_del(txn, t.data.dbi[kRecords], &k, nullptr);
    }
    if (rc) return rc;
    ++stamp.generation;
    rc = WriteStamp(txn, t.data.dbi[kDataMeta], stamp);
    written = number;
    return rc;
  });
  if (rc == 0) recno = written;
  return rc == 0 ? kZulOk : MapMdb(rc);
}

// The index part: removes the old keys, adds the new ones, stamps. An
// index that cannot follow is dropped, so it answers 14 until rebuilt.
int CommitIndex(Table& t, uint32_t recno, const std::vector<std::string>* oldKeys,
                const std::vector<std::string>* newKeys, const Stamp& dataStamp) {
  if (!t.index) return kZulOk;
  Env& env = *t.index;
  const int rc = env.Write([&](MDB_txn* txn) {
    BigEndian32 number(recno);
    for (size_t i = 0; i < t.kind->keys.size(); ++i) {
      if (oldKeys && newKeys && (*oldKeys)[i] == (*newKeys)[i]) continue;
      int rc = 0;
      if (oldKeys) {
        MDB_val k = ValOf((*oldKeys)[i]), d = number.val();
        rc = mdb_del(txn, env.dbi[i], &k, &d);
        if (rc == MDB_NOTFOUND) rc = 0;
      }
      if (rc == 0 && newKeys) {
        MDB_val k = ValOf((*newKeys)[i]), d = number.val();
        rc = mdb_put(txn, env.dbi[i], &k, &d, 0);
      }
      if (rc) return rc;
    }
    Stamp stamp = dataStamp;
    stamp.next = static_cast<uint32_t>(t.kind->keys.size());
    return WriteStamp(txn, env.dbi[t.indexMeta()], stamp);
  });
  if (rc) {
    t.index.reset();
    return MapMdb(rc) == kZulBadArgument ? kZulBadArgument : kZulIoError;
  }
  return kZulOk;
}

// The record found last by h, as stored now, and its keys.
int CurrentRecord(Handle& h, std::vector<std::string>& keys) {
  if (!h.pos.valid) return kZulNoCurrent;
  ReadTxn txn(h.table->data);
  if (txn.rc()) return MapMdb(txn.rc());
  Scratch scratch(h.kind->recordSize);
  const int code = LoadRecord(*h.table, txn.get(), h.pos.recno, scratch.data());
  if (code == kZulEndOfTable) return kZulNoCurrent;
  if (code) return code;
  keys = BuildKeys(*h.kind, scratch.data());
  return kZulOk;
}

int Save(Handle& h, const void* record, int mode) {
  if (!record || (mode != kZulAdd && mode != kZulRewrite)) return kZulBadArgument;
  Table& t = *h.table;
  // A handle without index still keeps a matching index up to date.
  if (!t.index) AttachIndex(t);
  std::vector<std::string> oldKeys;
  uint32_t recno = 0;
  if (mode == kZulRewrite) {
    if (int code = CurrentRecord(h, oldKeys)) return code;
    recno = h.pos.recno;
  }
  const std::vector<std::string> newKeys = BuildKeys(*h.kind, record);
  for (size_t i = 0; i < newKeys.size(); ++i) {
    if (!h.kind->keys[i].unique || (mode == kZulRewrite && oldKeys[i] == newKeys[i])) continue;
    bool taken = false;
    if (int code = KeyTaken(t, static_cast<int>(i), newKeys[i], recno, taken)) return code;
    if (taken) return kZulDuplicateKey;
  }
  std::string bytes;
  h.kind->pack(record, bytes);
  Stamp stamp;
  if (int code = CommitData(t, recno, &bytes, stamp)) return code;
  return CommitIndex(t, recno, mode == kZulRewrite ? &oldKeys : nullptr, &newKeys, stamp);
}

int Delete(Handle& h) {
  Table& t = *h.table;
  if (!t.index) AttachIndex(t);
  std::vector<std::string> oldKeys;
  if (int code = CurrentRecord(h, oldKeys)) return code;
  uint32_t recno = h.pos.recno;
  Stamp stamp;
  if (int code = CommitData(t, recno, nullptr, stamp)) return code;
  return CommitIndex(t, recno, &oldKeys, nullptr, stamp);
}

// Writes a fresh index file beside the data file from its records alone,
// then renames it into place: a kill leaves the old index or the new.
int BuildIndex(Table& t) {
  const ZulRecordKind& kind = *t.kind;
  using Entry = std::pair<std::string, uint32_t>;
  std::vector<std::vector<Entry>> entries(kind.keys.size());
  Stamp stamp;
  {
    ReadTxn txn(t.data);
    if (txn.rc()) return MapMdb(txn.rc());
    if (ReadStamp(txn.get(), t.data.dbi[kDataMeta], stamp)) return kZulCorrupt;
    MDB_stat st;
    mdb_stat(txn.get(), t.data.dbi[kRecords], &st);
    for (auto& e : entries) e.reserve(st.ms_entries);
    Cursor c(txn.get(), t.data.dbi[kRecords]);
    if (c.rc()) return MapMdb(c.rc());
    Scratch scratch(kind.recordSize);
    MDB_val k, d;
    int rc;
    for (rc = c.Get(k, d, MDB_FIRST); rc == 0; rc = c.Get(k, d, MDB_NEXT)) {
      uint32_t recno;
      if (!ReadBigEndian32(k, recno) || !kind.unpack(SpanOf(d), scratch.data())) return kZulCorrupt;
      for (size_t i = 0; i < entries.size(); ++i) {
        std::string bytes;
        kind.keys[i].build(scratch.data(), bytes);
        entries[i].emplace_back(std::move(bytes), recno);
      }
    }
    if (rc != MDB_NOTFOUND) return MapMdb(rc);
  }
  size_t bytes = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::sort(entries[i].begin(), entries[i].end());
    for (size_t j = 1; kind.keys[i].unique && j < entries[i].size(); ++j) {
      if (entries[i][j].first == entries[i][j - 1].first) return kZulDuplicateKey;
    }
    for (const auto& e : entries[i]) bytes += e.first.size() + 24;
  }
  const std::string temp = t.indexPath + ".tmp";
  unlink(temp.c_str());
  auto env = std::make_unique<Env>();
  int rc = env->Open(temp, false, IndexDbs(kind), true, bytes * 2);
  if (rc == 0) {
    rc = env->Write([&](MDB_txn* txn) {
      for (size_t i = 0; i < entries.size(); ++i) {
        Cursor c(txn, env->dbi[i]);
        if (c.rc()) return c.rc();
        const std::string* previous = nullptr;
        for (const auto& [key, recno] : entries[i]) {
          BigEndian32 number(recno);
          MDB_val k = ValOf(key), d = number.val();
          const bool sameKey = previous && *previous == key;
          const int put = mdb_cursor_put(c.get(), &k, &d, sameKey ? MDB_APPENDDUP : MDB_APPEND);
          if (put) return put;
          previous = &key;
        }
      }
      Stamp indexStamp = stamp;
      indexStamp.next = static_cast<uint32_t>(kind.keys.size());
      return WriteStamp(txn, env->dbi[kind.keys.size()], indexStamp);
    });
  }
  if (rc == 0) rc = mdb_env_sync(env->env(), 1);
  env.reset();
  if (rc) {
    unlink(temp.c_str());
    return MapMdb(rc);
  }
  t.index.reset();
  if (rename(temp.c_str(), t.indexPath.c_str()) != 0) {
    unlink(temp.c_str());
    return kZulIoError;
  }
  return AttachIndex(t);
}

// Makes an empty data file and index at their places, through temporary
// files renamed into place.
int MakeEmptyPair(const ZulRecordKind& kind, const std::string& dataPath, const std::string& indexPath,
                  const std::vector<std::string>* records) {
  Stamp stamp{NewTableId(), 1, 1};
  const std::string dataTemp = dataPath + ".tmp", indexTemp = indexPath + ".tmp";
  unlink(dataTemp.c_str());
  unlink(indexTemp.c_str());
  int rc;
  {
    Env data;
    size_t bytes = 0;
    if (records) {
      for (const auto& r : *records) bytes += r.size() + 64;
    }
    rc = data.Open(dataTemp, true, DataDbs(), true, bytes * 2);
    if (rc == 0) {
      rc = data.Write([&](MDB_txn* txn) {
        Stamp s = stamp;
        if (records) {
          Cursor c(txn, data.dbi[kRecords]);
          for (const auto& r : *records) {
            BigEndian32 number(s.next++);
            MDB_val k = number.val(), d = ValOf(r);
            if (int put = mdb_cursor_put(c.get(), &k, &d, MDB_APPEND)) return put;
          }
        }
        return WriteStamp(txn, data.dbi[kDataMeta], s);
      });
    }
  }
  if (rc == 0 && !records) {
    Env index;
    rc = index.Open(indexTemp, true, IndexDbs(kind), true);
    if (rc == 0) {
      rc = index.Write([&](MDB_txn* txn) {
        Stamp s = stamp;
        s.next = static_cast<uint32_t>(kind.keys.size());
        return WriteStamp(txn, index.dbi[kind.keys.size()], s);
      });
    }
  }
  // The index goes first: until the data file lands, the table is missing.
  if (rc == 0 && !records && rename(indexTemp.c_str(), indexPath.c_str()) != 0) rc = EIO;
  if (rc == 0 && rename(dataTemp.c_str(), dataPath.c_str()) != 0) rc = EIO;
  if (rc) {
    unlink(dataTemp.c_str());
    unlink(indexTemp.c_str());
    return rc == ENOENT ? kZulFileMissing : MapMdb(rc) == kZulOk ? kZulIoError : MapMdb(rc);
  }
  return kZulOk;
}

std::map<std::string, ZulRecordKind, std::less<>>& KindRegistry() {
  static auto* kinds = [] {
    auto* m = new std::map<std::string, ZulRecordKind, std::less<>>;
    for (const ZulRecordKind* k : ZulBuiltinKinds()) (*m)[k->name] = *k;
    return m;
  }();
  return *kinds;
}

// Resources live in a named database of the data file, made by the first
// put. They are not records: writing one leaves the generation alone, so
// the index stays valid, and an index rebuild never reads them.
constexpr char kResourcesDb[] = "resources";

std::string ResourceKey(uint32_t id, uint32_t subId) {
  std::string key;
  ZulKeyBuilder k(key);
  k.U32(id);
  k.U32(subId);
  return key;
}

int GetResource(Table& t, uint32_t id, uint32_t subId, std::string& bytes) {
  if (!t.hasResources) {
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(t.data.env(), nullptr, MDB_RDONLY, &txn);
    if (rc) return MapMdb(rc);
    MDB_dbi dbi = 0;
    rc = mdb_dbi_open(txn, kResourcesDb, 0, &dbi);
    if (rc) {
      mdb_txn_abort(txn);
      return MapMdb(rc);  // MDB_NOTFOUND: no resource was ever put
    }
    // A committed read transaction keeps the database handle open.
    if ((rc = mdb_txn_commit(txn)) != 0) return MapMdb(rc);
    t.resources = dbi;
    t.hasResources = true;
  }
  ReadTxn txn(t.data);
  if (txn.rc()) return MapMdb(txn.rc());
  const std::string key = ResourceKey(id, subId);
  MDB_val k = ValOf(key), d;
  const int rc = mdb_get(txn.get(), t.resources, &k, &d);
  if (rc) return MapMdb(rc);
  bytes.assign(static_cast<const char*>(d.mv_data), d.mv_size);
  return kZulOk;
}

int PutResource(Table& t, uint32_t id, uint32_t subId, std::string_view bytes) {
  MDB_dbi opened = 0;
  const std::string key = ResourceKey(id, subId);
  const int rc = t.data.Write([&](MDB_txn* txn) {
    int rc = mdb_dbi_open(txn, kResourcesDb, MDB_CREATE, &opened);
    if (rc) return rc;
    MDB_val k = ValOf(key), d{bytes.size(), const_cast<char*>(bytes.data())};
    return mdb_put(txn, opened, &k, &d, 0);
  });
  if (rc) return MapMdb(rc);
  t.resources = opened;
  t.hasResources = true;
  return kZulOk;
}

}  // namespace

void ZulRegisterKind(const ZulRecordKind& kind) { KindRegistry()[kind.name] = kind; }

const ZulRecordKind* ZulKindByName(std::string_view name) {
  auto& kinds = KindRegistry();
  auto it = kinds.find(name);
  return it == kinds.end() ? nullptr : &it->second;
}

std::vector<const ZulRecordKind*> ZulKinds() {
  std::vector<const ZulRecordKind*> out;
  for (const auto& [name, kind] : KindRegistry()) out.push_back(&kind);
  return out;
}

ZulHandle ZulOpenTable(const ZulRecordKind& kind, const char* base, int /*access*/, int indexed) {
  if (!base) return Set(kZulBadArgument), 0;
  int code = kZulOk;
  auto t = AcquireTable(kind, base, code);
  if (!t) return Set(code), 0;
  if (indexed && !FileExists(t->indexPath)) return Set(kZulFileMissing), 0;
  if (indexed && (code = AttachIndex(*t)) != kZulOk) return Set(code), 0;
  Set(kZulOk);
  return NewHandle(std::move(t), kind, indexed != 0);
}

ZulHandle ZulCreateTable(const ZulRecordKind& kind, const char* base, int access, int indexed) {
  if (!base) return Set(kZulBadArgument), 0;
  const std::string dataPath = DataPath(kind, base);
  if (FileExists(dataPath)) {
    int code = kZulOk;
    auto t = AcquireTable(kind, base, code);
    if (!t) return Set(code), 0;
    if (AttachIndex(*t) != kZulOk && (code = BuildIndex(*t)) != kZulOk) return Set(code), 0;
  } else if (int code = MakeEmptyPair(kind, dataPath, IndexPath(kind, base), nullptr)) {
    return Set(code), 0;
  }
  return ZulOpenTable(kind, base, access, indexed);
}

int16_t ZulFindRecord(ZulHandle table, void* record, int key, int mode) {
  Handle* h = Lookup(table);
  return static_cast<int16_t>(Set(h ? Find(*h, record, key, mode) : kZulBadHandle));
}

int16_t ZulSaveRecord(ZulHandle table, const void* record, int mode) {
  Handle* h = Lookup(table);
  return static_cast<int16_t>(Set(h ? Save(*h, record, mode) : kZulBadHandle));
}

int16_t ZulDeleteRecord(ZulHandle table) {
  Handle* h = Lookup(table);
  return static_cast<int16_t>(Set(h ? Delete(*h) : kZulBadHandle));
}

int ZulRebuildTable(const ZulRecordKind& kind, const char* base) {
  if (!base) return Set(kZulBadArgument);
  int code = kZulOk;
  auto t = AcquireTable(kind, base, code);
  if (!t) return Set(code);
  return Set(BuildIndex(*t));
}

int ZulCheckTable(const ZulRecordKind& kind, const char* base) {
  if (!base) return Set(kZulBadArgument);
  int code = kZulOk;
  auto t = AcquireTable(kind, base, code);
  if (!t) return Set(code);
  if (!FileExists(t->indexPath)) return Set(kZulFileMissing);
  if ((code = AttachIndex(*t)) != kZulOk) return Set(code);
  MDB_stat st;
  size_t records;
  {
    ReadTxn txn(t->data);
    if (txn.rc() || mdb_stat(txn.get(), t->data.dbi[kRecords], &st)) return Set(kZulCorrupt);
    records = st.ms_entries;
  }
  ReadTxn txn(*t->index);
  if (txn.rc()) return Set(kZulIndexStale);
  for (size_t i = 0; i < kind.keys.size(); ++i) {
    if (mdb_stat(txn.get(), t->index->dbi[i], &st) || st.ms_entries != records) return Set(kZulIndexStale);
  }
  return Set(kZulOk);
}

int ZulWriteNewTable(const ZulRecordKind& kind, const char* base, std::span<const std::string> packedRecords) {
  if (!base) return Set(kZulBadArgument);
  const std::string dataPath = DataPath(kind, base);
  if (FileExists(dataPath)) return Set(kZulBadArgument);
  const std::vector<std::string> records(packedRecords.begin(), packedRecords.end());
  if (int code = MakeEmptyPair(kind, dataPath, IndexPath(kind, base), &records)) return Set(code);
  int code = kZulOk;
  auto t = AcquireTable(kind, base, code);
  if (t) code = BuildIndex(*t);
  if (code) {
    t.reset();
    unlink(dataPath.c_str());
    unlink(IndexPath(kind, base).c_str());
  }
  return Set(code);
}

int ZulGetTableResource(ZulHandle table, uint32_t id, uint32_t subId, std::string& bytes) {
  Handle* h = Lookup(table);
  return Set(h ? GetResource(*h->table, id, subId, bytes) : kZulBadHandle);
}

int ZulPutTableResource(ZulHandle table, uint32_t id, uint32_t subId, std::string_view bytes) {
  Handle* h = Lookup(table);
  return Set(h ? PutResource(*h->table, id, subId, bytes) : kZulBadHandle);
}

const ZulRecordKind* ZulHandleKind(ZulHandle table) {
  Handle* h = Lookup(table);
  return h ? h->kind : nullptr;
}

void DbCloseFile(ZulHandle handle) { Handles().erase(handle); }

long DbCountEntries(ZulHandle handle) {
  Handle* h = Lookup(handle);
  if (!h) return Set(kZulBadHandle), 0;
  ReadTxn txn(h->table->data);
  MDB_stat st;
  if (txn.rc() || mdb_stat(txn.get(), h->table->data.dbi[kRecords], &st)) return Set(kZulIoError), 0;
  Set(kZulOk);
  return static_cast<long>(st.ms_entries);
}

void ZulCloseAllTables() {
  Handles().clear();
  Tables().clear();
}

std::vector<std::string> ZulOpenTableFiles() {
  std::vector<std::string> files;
  for (const auto& [path, weak] : Tables()) {
    const auto table = weak.lock();
    if (!table || table->owner != getpid()) continue;
    files.push_back(table->dataPath);
    files.push_back(table->indexPath);
  }
  return files;
}

void ZulSetInitialMapSize(size_t bytes) { g_initialMapSize = bytes ? bytes : kDefaultMapSize; }
