// The table engine: LMDB data and index files, handles and positions.
//
// Both files are opened with MDB_NOLOCK, so LMDB keeps no lock file beside
// the tables; instead one process at a time owns a table through an
// advisory flock on its data file, and inside the process every call runs
// its write transactions to the end before returning, and no reader is
// open while a writer is. Handles therefore keep their positions as bytes;
// a cursor and its read transaction are kept between calls only until
// something is about to write to the file, so that a walk steps on from
// where it stood (Env::Reader). A write group is the exception: its write
// transactions outlive the calls, and every call on those files borrows
// them instead of beginning its own (see Env::Push and GroupWrite).
#include <fcntl.h>
#include <lmdb.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "fault_points.h"
#include "fields.h"
#include "lmdb_file.h"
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
    // A file is read for its header before it is mapped: a damaged file
    // answers MDB_CORRUPTED here rather than fault on its missing pages.
    switch (ZulLmdbFileShape(path)) {
      case ZulFileShape::kWhole:
        break;
      case ZulFileShape::kMissing:
        if (!create) return ENOENT;
        break;
      case ZulFileShape::kEmpty:
        if (!create) return MDB_CORRUPTED;
        break;
      case ZulFileShape::kDamaged:
        return MDB_CORRUPTED;
      case ZulFileShape::kUnreadable:
        return EIO;
    }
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
    DropReaders();
    AbortAll();
    if (spare_) mdb_txn_abort(spare_);
    spare_ = nullptr;
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }

  MDB_env* env() const { return env_; }

  int Grow() {
    mapSize_ = std::max(mapSize_ * 2, growTo_);
    growTo_ = 0;
    return mdb_env_set_mapsize(env_, mapSize_);
  }

  // Runs body in a write transaction, growing the map and starting over
  // when it is full. Answers an MDB code. Inside a group, body runs in the
  // innermost transaction (the write's own, see GroupWrite) and a full map
  // is only noted: the map grows when the group's transaction has ended.
  template <class Body>
  int Write(Body&& body) {
    DropReaders();
    if (grouped()) {
      const int rc = body(top());
      if (rc == MDB_MAP_FULL) full = growPending = true;
      return rc;
    }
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

  // The transaction reads go through: inside a group its innermost one;
  // else a read transaction kept open from call to call until something
  // is about to write to the file (DropReaders), so that a find costs no
  // begin and a walk's cursor can stay where it stood. MDB_NOLOCK leaves
  // it to us that no reader is open while a writer is: every write
  // transaction and every change of the group's transactions drops the
  // reader and its cursors first. The reader is reset and renewed rather
  // than freed, which saves an allocation per write.
  MDB_txn* Reader(int& rc) {
    rc = 0;
    if (grouped()) return top();
    if (live_) return live_;
    MDB_txn* txn = spare_;
    spare_ = nullptr;
    if (txn) {
      rc = mdb_txn_renew(txn);
      if (rc == 0) return live_ = txn;
      mdb_txn_abort(txn);
    }
    rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn);
    return rc ? nullptr : live_ = txn;
  }
  void DropReaders() {
    for (const Walker& w : walkers_) mdb_cursor_close(w.cursor);
    walkers_.clear();
    if (!live_) return;
    if (spare_) {
      mdb_txn_abort(live_);
    } else {
      mdb_txn_reset(live_);
      spare_ = live_;
    }
    live_ = nullptr;
  }

  // Cursors kept for the handles that walk this file, one per handle and
  // database, all in the transaction Reader answers; each with the serial
  // of the handle's position it stands on (0: none).

  // The kept cursor of owner on dbi when it stands on serial, else none.
  MDB_cursor* Standing(ZulHandle owner, MDB_dbi dbi, uint64_t serial) const {
    for (const Walker& w : walkers_) {
      if (w.owner == owner && w.dbi == dbi) return w.serial == serial && serial != 0 ? w.cursor : nullptr;
    }
    return nullptr;
  }
  // A cursor of owner on dbi in txn (Reader's), kept for the next find.
  MDB_cursor* CursorFor(ZulHandle owner, MDB_dbi dbi, MDB_txn* txn, int& rc) {
    rc = 0;
    for (Walker& w : walkers_) {
      if (w.owner == owner && w.dbi == dbi) {
        w.serial = 0;
        return w.cursor;
      }
    }
    // Walks of many handles at once are rare; the oldest goes first.
    if (walkers_.size() >= 16) {
      mdb_cursor_close(walkers_.front().cursor);
      walkers_.erase(walkers_.begin());
    }
    MDB_cursor* c = nullptr;
    if ((rc = mdb_cursor_open(txn, dbi, &c)) != 0) return nullptr;
    walkers_.push_back({owner, dbi, 0, c});
    return c;
  }
  void Stood(ZulHandle owner, MDB_dbi dbi, uint64_t serial) {
    for (Walker& w : walkers_) {
      if (w.owner == owner && w.dbi == dbi) w.serial = serial;
    }
  }
  void ForgetOwner(ZulHandle owner) {
    for (const Walker& w : walkers_) {
      if (w.owner == owner) mdb_cursor_close(w.cursor);
    }
    std::erase_if(walkers_, [&](const Walker& w) { return w.owner == owner; });
  }

  // A write group's transactions on this file, outermost first: the
  // group's own, a unit's, one write's. While there are any, every read
  // and write of the file goes through the innermost, and no read
  // transaction is begun (MDB_NOLOCK: one transaction per file at a time).
  bool grouped() const { return !stack_.empty(); }
  size_t depth() const { return stack_.size(); }
  MDB_txn* top() const { return stack_.back(); }
  int Push() {
    DropReaders();
    if (stack_.empty()) {
      // The map is sized before the group's transaction begins: room for
      // the file to double and more. A map is address space only; the
      // file grows by the pages written.
      MDB_envinfo info;
      MDB_stat st;
      if (mdb_env_info(env_, &info) == 0) basePages_ = info.me_last_pgno + 1;
      if (mdb_env_stat(env_, &st) == 0) pageSize_ = st.ms_psize;
      chargedPages_ = 0;
      const size_t wanted = basePages_ * pageSize_ * 2 + g_initialMapSize * 4;
      if (mapSize_ < wanted && mdb_env_set_mapsize(env_, wanted) == 0) mapSize_ = wanted;
    }
    MDB_txn* txn = nullptr;
    const int rc = mdb_txn_begin(env_, stack_.empty() ? nullptr : stack_.back(), 0, &txn);
    if (rc) return rc;
    stack_.push_back(txn);
    return 0;
  }
  // A group's transaction whose map fills cannot commit at all (LMDB
  // needs pages of its own to commit), so each write is charged the most
  // pages it can take (its value, and every tree copied and split from
  // root to leaf) before it starts; one that would leave too little room
  // for the commit is refused, and the map grows when the group's
  // transaction has ended.
  // touched: bit i for dbi[i], the trees the write changes.
  bool Charge(size_t bytes, uint64_t touched) {
    size_t pages = bytes / pageSize_ + 2;
    for (size_t i = 0; i < dbi.size() && i < 64; ++i) {
      MDB_stat st;
      if ((touched >> i & 1) && mdb_stat(top(), dbi[i], &st) == 0) pages += 2 * size_t{st.ms_depth} + 2;
    }
    const size_t charged = chargedPages_ + pages;
    const size_t need = basePages_ + charged + 8 + charged / 128;
    if (need * pageSize_ > mapSize_) {
      growTo_ = std::max(growTo_, need * pageSize_ * 2);
      growPending = true;
      return false;
    }
    chargedPages_ = charged;
    return true;
  }
  // Commits the innermost into its parent, or to the file when it is the
  // group's own; then grows a map that filled.
  int PopCommit() {
    DropReaders();
    MDB_txn* txn = stack_.back();
    stack_.pop_back();
    int rc = mdb_txn_commit(txn);
    if (rc == MDB_MAP_FULL) growPending = true;
    if (stack_.empty() && growPending) {
      growPending = false;
      if (int grown = Grow(); rc == 0) rc = grown;
    }
    return rc;
  }
  void PopAbort() {
    DropReaders();
    mdb_txn_abort(stack_.back());
    stack_.pop_back();
  }
  // Drops every group transaction of the file (children go with parents).
  void AbortAll() {
    if (stack_.empty()) return;
    DropReaders();
    mdb_txn_abort(stack_.front());
    stack_.clear();
    if (growPending) {
      growPending = false;
      Grow();
    }
  }
  bool full = false;         // the last grouped write met a full map
  bool growPending = false;  // the map grows once the group's txn ends

  std::vector<MDB_dbi> dbi;

 private:
  struct Walker {
    ZulHandle owner;
    MDB_dbi dbi;
    uint64_t serial;
    MDB_cursor* cursor;
  };
  MDB_env* env_ = nullptr;
  MDB_txn* live_ = nullptr;
  MDB_txn* spare_ = nullptr;
  std::vector<Walker> walkers_;
  size_t mapSize_ = 0;
  std::vector<MDB_txn*> stack_;
  size_t basePages_ = 0, chargedPages_ = 0, pageSize_ = 4096, growTo_ = 0;
};

// The file's reader for one call (see Env::Reader): it stays open after
// the call, so nothing may write to the file while one is in scope.
class ReadTxn {
 public:
  explicit ReadTxn(Env& env) : txn_(env.Reader(rc_)) {}
  ReadTxn(const ReadTxn&) = delete;
  ReadTxn& operator=(const ReadTxn&) = delete;
  int rc() const { return rc_; }
  MDB_txn* get() const { return txn_; }

 private:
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

// The dirty mark of a data file: beside the stamp, the boot id of the
// machine that changed the table after its index was last synced; no
// entry when clean. Index commits are not synced, so an index can lose
// writes in a power loss while its stamp came through: the mark of
// another boot tells an open to rebuild it.
constexpr char kMarkKey[] = "dirty";

std::string& BootIdForTests() {
  static auto* id = new std::string;
  return *id;
}

const std::string& BootId() {
  static const std::string machine = [] {
    std::string id;
    if (FILE* f = fopen("/proc/sys/kernel/random/boot_id", "re")) {
      char line[64] = "";
      if (fgets(line, sizeof line, f)) id = line;
      fclose(f);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    // Without one, every open of a dirty table after a restart rebuilds.
    return id.empty() ? std::string("unknown") : id;
  }();
  return BootIdForTests().empty() ? machine : BootIdForTests();
}

std::string ReadMark(MDB_txn* txn, MDB_dbi dbi) {
  MDB_val k{sizeof kMarkKey - 1, const_cast<char*>(kMarkKey)}, d;
  if (mdb_get(txn, dbi, &k, &d) != 0) return {};
  return std::string(static_cast<const char*>(d.mv_data), d.mv_size);
}

// Sets the mark to boot, or clears it when boot is empty.
int PutMark(MDB_txn* txn, MDB_dbi dbi, const std::string& boot) {
  MDB_val k{sizeof kMarkKey - 1, const_cast<char*>(kMarkKey)};
  if (boot.empty()) {
    const int rc = mdb_del(txn, dbi, &k, nullptr);
    return rc == MDB_NOTFOUND ? 0 : rc;
  }
  MDB_val d = ValOf(boot);
  return mdb_put(txn, dbi, &k, &d, 0);
}

struct Table;
void SyncIndexAndCleanMark(Table& t);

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
  // That database handle came from a group transaction not yet committed:
  // it is gone if that transaction is dropped.
  bool resourcesFresh = false;
  // The dirty mark as the data file holds it (empty: clean), and whether
  // an open has looked at it yet.
  std::string markBoot;
  bool markChecked = false;

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() {
    SyncIndexAndCleanMark(*this);
    index.reset();
    data.Close();
    if (lockFd >= 0) close(lockFd);  // releases the flock
  }
  size_t indexMeta() const { return kind->keys.size(); }
};

// A position is the record as found, by number; its keys are built from
// the copy kept, when a step has to search from one of them.
struct Position {
  bool valid = false;
  uint32_t recno = 0;
  std::unique_ptr<Scratch> record;  // as found
  std::vector<std::string> keys;    // key i is built when bit i of built is set
  uint64_t built = 0;
};

struct Handle {
  ZulHandle id = 0;
  std::shared_ptr<Table> table;
  const ZulRecordKind* kind = nullptr;
  bool indexed = false;
  Position pos;
  // Names pos: a kept cursor that stood on this serial stands on pos.
  uint64_t serial = 0;
  std::unique_ptr<Scratch> scratch;
  std::string entryKey;  // the index entry the last indexed find stood on
  std::string spareKey;
};

// Key key of the handle's position.
const std::string& PositionKey(Handle& h, int key) {
  Position& pos = h.pos;
  const size_t i = static_cast<size_t>(key);
  if (pos.keys.size() != h.kind->keys.size()) pos.keys.resize(h.kind->keys.size());
  if (i >= 64 || !(pos.built >> i & 1)) {
    pos.keys[i].clear();
    h.kind->keys[i].build(pos.record->data(), pos.keys[i]);
    if (i < 64) pos.built |= uint64_t{1} << i;
  }
  return pos.keys[i];
}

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
    t->markBoot = ReadMark(txn.get(), t->data.dbi[kDataMeta]);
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

// How an index file stands to its data file. Only an index behind its
// data file (same table, older generation: a kill between the two
// commits) or a damaged one is rebuilt by an open; one ahead of its data
// file (an older data file put back) or of another table is not ours to
// overwrite and answers 14.
enum class IndexState { kMatches, kMissing, kDamaged, kForeign, kBehind, kAhead };

// Attaches the index file when it matches the data file: 0, 12 or 14.
int AttachIndex(Table& t, IndexState* state = nullptr) {
  IndexState ignored;
  IndexState& s = state ? *state : ignored;
  s = IndexState::kForeign;
  Stamp dataStamp;
  if (int code = ReadDataStamp(t, dataStamp)) return code;
  if (!t.index) {
    if (!FileExists(t.indexPath)) {
      s = IndexState::kMissing;
      return kZulFileMissing;
    }
    auto env = std::make_unique<Env>();
    if (const int rc = env->Open(t.indexPath, false, IndexDbs(*t.kind), false)) {
      if (rc == MDB_CORRUPTED) s = IndexState::kDamaged;
      return kZulIndexStale;
    }
    t.index = std::move(env);
  }
  Stamp indexStamp;
  bool readable;
  {
    ReadTxn txn(*t.index);
    readable = txn.rc() == 0 && ReadStamp(txn.get(), t.index->dbi[t.indexMeta()], indexStamp) == 0;
  }
  if (!readable || !(indexStamp == dataStamp) || indexStamp.next != t.kind->keys.size()) {
    if (!readable) {
      s = IndexState::kDamaged;
    } else if (indexStamp.tableId == dataStamp.tableId && indexStamp.next == t.kind->keys.size()) {
      s = indexStamp.generation < dataStamp.generation ? IndexState::kBehind : IndexState::kAhead;
    }
    t.index.reset();
    return kZulIndexStale;
  }
  s = IndexState::kMatches;
  return kZulOk;
}

// The mark goes dirty in the data commit that first changes the table
// after its index was synced (call inside that commit's transaction, then
// MarkedDirty once it has committed). The transaction's own mark decides,
// not the table's memory of it, which a dropped group would leave wrong.
int MarkDirty(Table& t, MDB_txn* txn) {
  return ReadMark(txn, t.data.dbi[kDataMeta]).empty() ? PutMark(txn, t.data.dbi[kDataMeta], BootId()) : 0;
}
void MarkedDirty(Table& t) {
  if (t.markBoot.empty()) t.markBoot = BootId();
}

// Syncs the index and then clears the mark, in a synced data commit that
// leaves the generation alone. An index that does not attach is stale or
// missing, which its stamp tells an open anyway.
void SyncIndexAndCleanMark(Table& t) {
  if (t.markBoot.empty() || t.owner != getpid() || !t.data.env()) return;
  // A group's writes are not committed yet: its commit syncs them.
  if (t.data.grouped() || (t.index && t.index->grouped())) return;
  if (!t.index) AttachIndex(t);
  if (t.index && mdb_env_sync(t.index->env(), 1) != 0) return;
  if (t.data.Write([&](MDB_txn* txn) { return PutMark(txn, t.data.dbi[kDataMeta], ""); }) == 0) {
    t.markBoot.clear();
  }
}

Handle* Lookup(ZulHandle h) {
  auto& handles = Handles();
  auto it = handles.find(h);
  return it == handles.end() ? nullptr : &it->second;
}

ZulHandle NewHandle(std::shared_ptr<Table> t, const ZulRecordKind& kind, bool indexed) {
  const ZulHandle id = g_nextHandle++;
  Handle h;
  h.id = id;
  h.table = std::move(t);
  h.kind = &kind;
  h.indexed = indexed;
  h.scratch = std::make_unique<Scratch>(kind.recordSize);
  h.pos.record = std::make_unique<Scratch>(kind.recordSize);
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
int StepAfter(MDB_cursor* c, bool dup, const std::string& key, uint32_t recno, MDB_val& k, MDB_val& d) {
  int rc;
  if (dup) {
    if (recno != UINT32_MAX) {
      BigEndian32 after(recno + 1);
      k = ValOf(key);
      d = after.val();
      rc = mdb_cursor_get(c, &k, &d, MDB_GET_BOTH_RANGE);
      if (rc != MDB_NOTFOUND) return rc;
    }
    k = ValOf(key);
    rc = mdb_cursor_get(c, &k, &d, MDB_SET_RANGE);
    if (rc == 0 && Equal(k, key)) rc = mdb_cursor_get(c, &k, &d, MDB_NEXT_NODUP);
    return rc;
  }
  k = ValOf(key);
  rc = mdb_cursor_get(c, &k, &d, MDB_SET_RANGE);
  uint32_t found;
  if (rc == 0 && Equal(k, key) && ReadBigEndian32(d, found) && found <= recno) {
    rc = mdb_cursor_get(c, &k, &d, MDB_NEXT);
  }
  return rc;
}

// Moves the cursor strictly before (key, recno).
int StepBefore(MDB_cursor* c, bool dup, const std::string& key, uint32_t recno, MDB_val& k, MDB_val& d) {
  int rc;
  if (dup) {
    BigEndian32 at(recno);
    k = ValOf(key);
    d = at.val();
    rc = mdb_cursor_get(c, &k, &d, MDB_GET_BOTH_RANGE);
    if (rc == 0) return mdb_cursor_get(c, &k, &d, MDB_PREV);
    if (rc != MDB_NOTFOUND) return rc;
    k = ValOf(key);
    rc = mdb_cursor_get(c, &k, &d, MDB_SET_RANGE);
    if (rc == MDB_NOTFOUND) return mdb_cursor_get(c, &k, &d, MDB_LAST);
    if (rc) return rc;
    return mdb_cursor_get(c, &k, &d, Equal(k, key) ? MDB_LAST_DUP : MDB_PREV);
  }
  k = ValOf(key);
  rc = mdb_cursor_get(c, &k, &d, MDB_SET_RANGE);
  if (rc == MDB_NOTFOUND) return mdb_cursor_get(c, &k, &d, MDB_LAST);
  if (rc) return rc;
  uint32_t found;
  if (Equal(k, key) && ReadBigEndian32(d, found) && found < recno) return 0;
  return mdb_cursor_get(c, &k, &d, MDB_PREV);
}

// The cursor a find went through, kept standing on what it found.
struct Walked {
  Env* env = nullptr;
  MDB_dbi dbi = 0;
};

// The handle's kept cursor on env's dbi when it stands on the handle's
// position and the find steps from there: nothing has written to the file
// since (that drops the cursors), so one cursor step finds what a search
// from the stored key would.
MDB_cursor* StandingCursor(const Handle& h, const Env& env, MDB_dbi dbi, int mode) {
  if ((mode != kZulNext && mode != kZulPrevious) || !h.pos.valid) return nullptr;
  return env.Standing(h.id, dbi, h.serial);
}

// A next or previous without a position starts the walk at an end.
int WalkMode(const Handle& h, int mode) {
  if (mode == kZulNext && !h.pos.valid) return kZulFirst;
  if (mode == kZulPrevious && !h.pos.valid) return kZulLast;
  return mode;
}

// The steps both orders take alike: one step from where the kept cursor
// stands, or the first or the last entry. false for a mode the caller
// steps itself.
bool CommonStep(MDB_cursor* c, bool standing, int mode, MDB_val& k, MDB_val& d, int& rc) {
  if (standing) {
    rc = mdb_cursor_get(c, &k, &d, mode == kZulNext ? MDB_NEXT : MDB_PREV);
  } else if (mode == kZulFirst || mode == kZulLast) {
    rc = mdb_cursor_get(c, &k, &d, mode == kZulFirst ? MDB_FIRST : MDB_LAST);
  } else {
    return false;
  }
  return true;
}

// Finds through key's index: the record number of the entry, or a code.
int LocateIndexed(Handle& h, const void* record, int key, int mode, uint32_t& recno, Walked& walked) {
  Table& t = *h.table;
  if (!t.index) return kZulIndexStale;
  Env& env = *t.index;
  const MDB_dbi dbi = env.dbi[key];
  const bool dup = !h.kind->keys[key].unique;
  std::string target;
  if (mode == kZulEqual || mode == kZulAtOrAfter) h.kind->keys[key].build(record, target);
  const bool standing = StandingCursor(h, env, dbi, mode) != nullptr;
  mode = WalkMode(h, mode);
  ReadTxn txn(env);
  if (txn.rc()) return MapMdb(txn.rc());
  int rc = 0;
  MDB_cursor* c = env.CursorFor(h.id, dbi, txn.get(), rc);
  if (!c) return MapMdb(rc);
  walked = {&env, dbi};
  MDB_val k{0, nullptr}, d{0, nullptr};
  if (!CommonStep(c, standing, mode, k, d, rc)) {
    switch (mode) {
      case kZulEqual:
        k = ValOf(target);
        rc = mdb_cursor_get(c, &k, &d, MDB_SET_KEY);
        break;
      case kZulAtOrAfter:
        k = ValOf(target);
        rc = mdb_cursor_get(c, &k, &d, target.empty() ? MDB_FIRST : MDB_SET_RANGE);
        break;
      case kZulNext:
        rc = StepAfter(c, dup, PositionKey(h, key), h.pos.recno, k, d);
        break;
      case kZulPrevious:
        rc = StepBefore(c, dup, PositionKey(h, key), h.pos.recno, k, d);
        break;
    }
  }
  if (rc) return MapMdb(rc);
  h.entryKey.assign(static_cast<const char*>(k.mv_data), k.mv_size);
  return ReadBigEndian32(d, recno) ? kZulOk : kZulIndexStale;
}

// Finds in record-number order, modes 4 and 5 by comparing every record.
int LocatePlain(Handle& h, const void* record, int key, int mode, uint32_t& recno, Walked& walked) {
  Table& t = *h.table;
  Env& env = t.data;
  const MDB_dbi dbi = env.dbi[kRecords];
  const bool standing = StandingCursor(h, env, dbi, mode) != nullptr;
  mode = WalkMode(h, mode);
  ReadTxn txn(env);
  if (txn.rc()) return MapMdb(txn.rc());
  int rc = 0;
  MDB_cursor* c = env.CursorFor(h.id, dbi, txn.get(), rc);
  if (!c) return MapMdb(rc);
  MDB_val k{0, nullptr}, d{0, nullptr};
  if (mode == kZulEqual || mode == kZulAtOrAfter) {
    // The cursor ends where the comparing ended, not at the record found.
    std::string target;
    h.kind->keys[key].build(record, target);
    Scratch scratch(h.kind->recordSize);
    std::string best, candidate;
    bool found = false;
    for (rc = mdb_cursor_get(c, &k, &d, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &k, &d, MDB_NEXT)) {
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
  walked = {&env, dbi};
  if (!CommonStep(c, standing, mode, k, d, rc)) {
    switch (mode) {
      case kZulNext: {
        if (h.pos.recno == UINT32_MAX) return kZulEndOfTable;
        BigEndian32 after(h.pos.recno + 1);
        k = after.val();
        rc = mdb_cursor_get(c, &k, &d, MDB_SET_RANGE);
        break;
      }
      case kZulPrevious: {
        BigEndian32 at(h.pos.recno);
        k = at.val();
        rc = mdb_cursor_get(c, &k, &d, MDB_SET_RANGE);
        rc = rc == MDB_NOTFOUND ? mdb_cursor_get(c, &k, &d, MDB_LAST)
             : rc == 0          ? mdb_cursor_get(c, &k, &d, MDB_PREV)
                                : rc;
        break;
      }
    }
  }
  if (rc) return MapMdb(rc);
  return ReadBigEndian32(k, recno) ? kZulOk : kZulCorrupt;
}

uint64_t g_positionSerial = 0;

// Key number -1 is the stored order on every handle: a table whose index
// is broken is read that way, and it has no key to search by (modes 4, 5).
int Find(Handle& h, void* record, int key, int mode) {
  const bool stored = key == kZulStoredOrder;
  if (!record || mode < kZulFirst || mode > kZulAtOrAfter ||
      (stored ? mode > kZulLast : key < 0 || static_cast<size_t>(key) >= h.kind->keys.size())) {
    return kZulBadArgument;
  }
  const bool byIndex = h.indexed && !stored;
  uint32_t recno = 0;
  Walked walked;
  int code = byIndex ? LocateIndexed(h, record, key, mode, recno, walked)
                     : LocatePlain(h, record, key, mode, recno, walked);
  if (code) return code;
  {
    ReadTxn txn(h.table->data);
    if (txn.rc()) return MapMdb(txn.rc());
    code = LoadRecord(*h.table, txn.get(), recno, h.scratch->data());
  }
  // An index entry without its record: the index is not this data's.
  if (code == kZulEndOfTable) return kZulIndexStale;
  if (code) return code;
  // So is an entry whose record holds another key; a walk on from that
  // record's key could meet the entry again and never end. The key built
  // for that check is the position's; the others are built when needed.
  std::string& found = h.spareKey;
  if (byIndex) {
    found.clear();
    h.kind->keys[key].build(h.scratch->data(), found);
    if (found != h.entryKey) return kZulIndexStale;
  }
  memcpy(record, h.scratch->data(), h.kind->recordSize);
  h.pos.valid = true;
  h.pos.recno = recno;
  h.pos.record.swap(h.scratch);
  h.pos.built = 0;
  if (byIndex && key < 64) {
    if (h.pos.keys.size() != h.kind->keys.size()) h.pos.keys.resize(h.kind->keys.size());
    h.pos.keys[key].swap(found);
    h.pos.built = uint64_t{1} << key;
  }
  h.serial = ++g_positionSerial;
  if (walked.env) walked.env->Stood(h.id, walked.dbi, h.serial);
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

// ---- write groups
// The open group: the tables it touched (held open until it ends) and its
// unit. Each file of a touched table keeps its transactions on its Env.
struct Group {
  bool open = false;
  bool own = false;        // opened by ZulUnitBegin, ended by ZulUnitEnd
  int unitDepth = 0;       // units begun inside a unit join it
  bool unitUndone = false; // an inner ZulUnitEnd(0) undoes the whole unit
  bool redoAsked = false;  // a write of the open unit answered kZulRedo
  std::vector<std::shared_ptr<Table>> tables;
};
Group g_group;

bool FaultFailsWrite(const Table& t) {
  return g_zulFaultPoints && g_zulFaultPoints->failWrite && g_zulFaultPoints->failWrite(t.dataPath);
}

Env* GroupedIndex(Table& t) { return t.index && t.index->grouped() ? t.index.get() : nullptr; }

// A database handle opened by a dropped group transaction is gone.
void ForgetFreshResources(Table& t) {
  if (!t.resourcesFresh) return;
  t.resourcesFresh = false;
  t.hasResources = false;
}

// Drops the table's index from the group: it can no longer follow the
// data file, so it answers 14 until rebuilt.
void DropGroupedIndex(Table& t) {
  if (!t.index) return;
  t.index->AbortAll();
  t.index.reset();
}

// The group's transaction on env, and the unit's inside it when a unit is
// open: a file joins at the group's first write to it.
int JoinFile(Env& env) {
  if (env.grouped()) return 0;
  int rc = env.Push();
  if (rc == 0 && g_group.unitDepth > 0 && (rc = env.Push()) != 0) env.AbortAll();
  return rc;
}

int JoinGroup(const std::shared_ptr<Table>& tp) {
  Table& t = *tp;
  if (std::find(g_group.tables.begin(), g_group.tables.end(), tp) == g_group.tables.end()) {
    g_group.tables.push_back(tp);
  }
  int rc = JoinFile(t.data);
  if (rc == 0 && t.index) rc = JoinFile(*t.index);
  return MapMdb(rc);
}

// One write inside the group: body runs in a nested transaction on each
// file of the table, and both go into the group's or neither does. A full
// map answers kZulRedo, a failure its code; either way nothing changed.
template <class Body>
int GroupWrite(const std::shared_ptr<Table>& tp, size_t bytes, uint64_t indexTrees, Body&& body) {
  Table& t = *tp;
  if (int code = JoinGroup(tp)) return code;
  Env* index = GroupedIndex(t);
  const uint64_t stamp = uint64_t{1} << std::min<size_t>(t.indexMeta(), 63);
  const bool dataFits = t.data.Charge(bytes, ~uint64_t{0});  // both, so both maps grow
  if (!(index ? index->Charge(0, indexTrees | stamp) : true) || !dataFits) {
    g_group.redoAsked = true;
    return kZulRedo;
  }
  if (int rc = t.data.Push()) return MapMdb(rc);
  if (index) {
    if (int rc = index->Push()) {
      t.data.PopAbort();
      return MapMdb(rc);
    }
  }
  t.data.full = false;
  if (index) index->full = false;
  int code = body();
  if (code == kZulOk && index) {
    if (int rc = index->PopCommit()) {
      t.data.PopAbort();
      return MapMdb(rc);
    }
    index = nullptr;
  }
  if (code == kZulOk) {
    // The index holds the write already: without its data it must go.
    if (int rc = t.data.PopCommit()) {
      ForgetFreshResources(t);
      DropGroupedIndex(t);
      return MapMdb(rc);
    }
  } else {
    const bool full = t.data.full || (index && index->full);
    if (index) index->PopAbort();
    t.data.PopAbort();
    return full ? kZulRedo : code;
  }
  if (g_zulFaultPoints && g_zulFaultPoints->groupWriteDone) g_zulFaultPoints->groupWriteDone();
  return kZulOk;
}

// A table's writes go into the open group, else each commits at once.
// bytes: about what the write stores in the data file; indexTrees: bit k
// for each key whose entries it changes.
template <class Body>
int WriteChange(const std::shared_ptr<Table>& tp, size_t bytes, uint64_t indexTrees, Body&& body) {
  if (FaultFailsWrite(*tp)) return kZulIoError;
  return g_group.open ? GroupWrite(tp, bytes, indexTrees, body) : body();
}

constexpr char kCheckpointKey[] = "checkpoint";

int WriteCheckpoint(Table& t, uint32_t checkpoint) {
  MDB_val k{sizeof kCheckpointKey - 1, const_cast<char*>(kCheckpointKey)};
  BigEndian32 number(checkpoint);
  MDB_val d = number.val();
  return mdb_put(t.data.top(), t.data.dbi[kDataMeta], &k, &d, 0);
}

uint32_t ReadCheckpoint(Table& t, int& code) {
  ReadTxn txn(t.data);
  if (txn.rc()) return code = MapMdb(txn.rc()), 0;
  MDB_val k{sizeof kCheckpointKey - 1, const_cast<char*>(kCheckpointKey)}, d;
  const int rc = mdb_get(txn.get(), t.data.dbi[kDataMeta], &k, &d);
  uint32_t checkpoint = 0;
  code = rc == MDB_NOTFOUND ? kZulOk : rc ? MapMdb(rc) : ReadBigEndian32(d, checkpoint) ? kZulOk : kZulCorrupt;
  return checkpoint;
}

// Commits the group's own transaction of one file; an MDB code.
int CommitGroupFile(Env& env) {
  if (g_zulFaultPoints && g_zulFaultPoints->failFileCommit && g_zulFaultPoints->failFileCommit()) {
    env.AbortAll();
    return EIO;
  }
  const int rc = env.PopCommit();
  if (rc == 0 && g_zulFaultPoints && g_zulFaultPoints->fileCommitted) g_zulFaultPoints->fileCommitted();
  return rc;
}

// Every data file, synced, the symptom tables last; then the indexes. On
// a failure every transaction left is dropped: a table whose data file
// committed and whose index did not loses that index (14).
int CommitGroupFiles(uint32_t checkpoint) {
  std::vector<Table*> order;
  for (bool symptoms : {false, true}) {
    for (const auto& t : g_group.tables) {
      if ((std::string_view(t->kind->name) == "symptom") == symptoms) order.push_back(t.get());
    }
  }
  int rc = 0;
  std::vector<Table*> committed;
  for (Table* t : order) {
    if (!t->data.grouped()) {
      if (checkpoint == 0) continue;
      if ((rc = t->data.Push()) != 0) break;
    }
    if (checkpoint != 0 && (rc = WriteCheckpoint(*t, checkpoint)) != 0) break;
    if ((rc = CommitGroupFile(t->data)) != 0) break;
    t->resourcesFresh = false;
    committed.push_back(t);
  }
  for (Table* t : order) {
    if (rc != 0) break;
    Env* index = GroupedIndex(*t);
    if (index && (rc = CommitGroupFile(*index)) != 0) t->index.reset();
  }
  if (rc == 0) return kZulOk;
  for (Table* t : order) {
    t->data.AbortAll();
    ForgetFreshResources(*t);
    if (!GroupedIndex(*t)) continue;
    if (std::find(committed.begin(), committed.end(), t) != committed.end()) {
      DropGroupedIndex(*t);
    } else {
      t->index->AbortAll();
    }
  }
  return MapMdb(rc) == kZulOk ? kZulIoError : MapMdb(rc);
}

void EndGroup() {
  const auto tables = std::move(g_group.tables);  // released last
  g_group = Group{};
}

void AbortGroup() {
  for (const auto& t : g_group.tables) {
    t->data.AbortAll();
    ForgetFreshResources(*t);
    if (t->index) t->index->AbortAll();
  }
  EndGroup();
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
    if (rc == 0) rc = MarkDirty(t, txn);
    written = number;
    return rc;
  });
  if (rc == 0) recno = written;
  if (rc == 0) MarkedDirty(t);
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
    // Inside a group the write's own transaction is dropped instead.
    if (!env.grouped()) t.index.reset();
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
  uint64_t changed = 0;
  for (size_t i = 0; i < newKeys.size() && i < 64; ++i) {
    if (mode != kZulRewrite || oldKeys[i] != newKeys[i]) changed |= uint64_t{1} << i;
  }
  return WriteChange(h.table, bytes.size(), changed, [&] {
    Stamp stamp;
    if (int code = CommitData(t, recno, &bytes, stamp)) return code;
    return CommitIndex(t, recno, mode == kZulRewrite ? &oldKeys : nullptr, &newKeys, stamp);
  });
}

int Delete(Handle& h) {
  Table& t = *h.table;
  if (!t.index) AttachIndex(t);
  std::vector<std::string> oldKeys;
  if (int code = CurrentRecord(h, oldKeys)) return code;
  uint32_t recno = h.pos.recno;
  return WriteChange(h.table, 0, ~uint64_t{0}, [&] {
    Stamp stamp;
    if (int code = CommitData(t, recno, nullptr, stamp)) return code;
    return CommitIndex(t, recno, &oldKeys, nullptr, stamp);
  });
}

// Runs body in a child process and answers what it returns. body gets a
// callback naming the code that a fault (a signal ending the child)
// answers from then on: reading damaged pages of a mapped file faults,
// and only the child ends of it.
template <class Body>
int InChildProcess(Body&& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return kZulIoError;
  fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return kZulIoError;
  }
  if (pid == 0) {
    // The child ends with its caller and holds none of its tables' locks,
    // so a caller killed meanwhile leaves its tables free at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kZulIoError);
    for (const auto& [path, weak] : Tables()) {
      if (const auto table = weak.lock(); table && table->lockFd >= 0) close(table->lockFd);
    }
    close(pipeFds[0]);
    auto onFault = [&](int code) {
      const unsigned char byte = static_cast<unsigned char>(code);
      if (write(pipeFds[1], &byte, 1) != 1) _exit(kZulIoError);
    };
    _exit(body(onFault) & 0xFF);
  }
  close(pipeFds[1]);
  int faultCode = kZulIoError;
  unsigned char byte;
  ssize_t n;
  while ((n = read(pipeFds[0], &byte, 1)) != 0) {
    if (n == 1) {
      faultCode = byte;
    } else if (errno != EINTR) {
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kZulIoError;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : faultCode;
}

// The child's part of BuildIndex: reads the records through a map of its
// own and writes the index file at temp, synced. The child ends right
// after, so its keys are left to the exit rather than freed one by one
// (tens of milliseconds at 200,000 records).
int WriteIndexFile(Table& t, const std::string& temp) {
  if (const int rc = t.data.Open(t.dataPath, true, DataDbs(), false)) return MapMdb(rc);
  const ZulRecordKind& kind = *t.kind;
  using Entry = std::pair<std::string, uint32_t>;
  auto& entries = *new std::vector<std::vector<Entry>>(kind.keys.size());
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
  return MapMdb(rc);
}

// Writes a fresh index file beside the data file from its records alone,
// then renames it into place: a kill leaves the old index or the new. The
// records are read in a child process, so a damaged data file answers 25.
int BuildIndex(Table& t) {
  // Not from a group's uncommitted view: should the group be dropped, the
  // data file could reach that generation again with other records.
  if (t.data.grouped()) return kZulIndexStale;
  const std::string temp = t.indexPath + ".tmp";
  unlink(temp.c_str());
  const int code = InChildProcess([&](auto&& onFault) {
    onFault(kZulCorrupt);
    return WriteIndexFile(t, temp);
  });
  if (code) {
    unlink(temp.c_str());
    return code == kZulEndOfTable ? kZulCorrupt : code;
  }
  t.index.reset();
  if (rename(temp.c_str(), t.indexPath.c_str()) != 0) {
    unlink(temp.c_str());
    return kZulIoError;
  }
  if (const int attached = AttachIndex(t)) return attached;
  // The new index is synced already; the data file's mark may go clean.
  SyncIndexAndCleanMark(t);
  return kZulOk;
}

// The child's side of WalkInChild; toIndex() before the index is read.
// A damaged page may point a value past the file's end: reading it faults,
// which the parent turns into the file's code.
template <class ToIndex>
int WalkFiles(const Table& t, bool withIndex, ToIndex&& toIndex) {
  const ZulRecordKind& kind = *t.kind;
  Env data;
  if (data.Open(t.dataPath, true, DataDbs(), false)) return kZulCorrupt;
  ReadTxn dataTxn(data);
  if (dataTxn.rc()) return kZulCorrupt;
  Scratch scratch(kind.recordSize);
  size_t records = 0;
  {
    Cursor c(dataTxn.get(), data.dbi[kRecords]);
    if (c.rc()) return kZulCorrupt;
    MDB_val k, d;
    int rc;
    uint32_t recno;
    for (rc = c.Get(k, d, MDB_FIRST); rc == 0; rc = c.Get(k, d, MDB_NEXT)) {
      if (!ReadBigEndian32(k, recno) || !kind.unpack(SpanOf(d), scratch.data())) return kZulCorrupt;
      ++records;
    }
    if (rc != MDB_NOTFOUND) return kZulCorrupt;
  }
  if (!withIndex) return kZulOk;
  toIndex();
  Env index;
  if (index.Open(t.indexPath, false, IndexDbs(kind), false)) return kZulIndexStale;
  ReadTxn indexTxn(index);
  if (indexTxn.rc()) return kZulIndexStale;
  std::string built;
  for (size_t i = 0; i < kind.keys.size(); ++i) {
    Cursor c(indexTxn.get(), index.dbi[i]);
    if (c.rc()) return kZulIndexStale;
    size_t entries = 0;
    MDB_val k, d;
    int rc;
    for (rc = c.Get(k, d, MDB_FIRST); rc == 0; rc = c.Get(k, d, MDB_NEXT)) {
      uint32_t recno;
      if (!ReadBigEndian32(d, recno)) return kZulIndexStale;
      BigEndian32 number(recno);
      MDB_val rk = number.val(), rd;
      // The data file came through whole above: what fails here is the
      // index's doing.
      if (mdb_get(dataTxn.get(), data.dbi[kRecords], &rk, &rd) != 0 ||
          !kind.unpack(SpanOf(rd), scratch.data())) {
        return kZulIndexStale;
      }
      built.clear();
      kind.keys[i].build(scratch.data(), built);
      if (!Equal(k, built)) return kZulIndexStale;
      ++entries;
    }
    if (rc != MDB_NOTFOUND || entries != records) return kZulIndexStale;
  }
  return kZulOk;
}

// Reads every record of the data file and, with index, every entry of the
// index (its record there and holding its key, one entry per record under
// every key), in a child process with its own maps of the files: a fault
// there answers the code of the file being read (25 data, 14 index).
int WalkInChild(const Table& t, bool index) {
  return InChildProcess([&](auto&& onFault) {
    onFault(kZulCorrupt);
    return WalkFiles(t, index, [&] { onFault(kZulIndexStale); });
  });
}

// Brings the index of a table into line with its data file where that is
// safe, under the table's lock: an index behind its data file, a damaged
// one, or one that may have lost writes to a power loss (a dirty mark of
// another boot). Reports what it did through the report hook. Any other
// index is left for the indexed open to refuse (12, 14).
int HealIndex(Table& t) {
  if (t.markChecked && t.index) return kZulOk;
  const bool firstLook = !t.markChecked;
  t.markChecked = true;
  if (!FileExists(t.indexPath)) return kZulOk;
  const char* why = nullptr;
  if (firstLook && !t.markBoot.empty() && t.markBoot != BootId()) {
    why = "the table was changed before the machine restarted and its index may have lost writes";
  } else {
    IndexState state;
    if (AttachIndex(t, &state) == kZulOk) return kZulOk;
    if (state == IndexState::kBehind) {
      why = "the index was behind its data file";
    } else if (state == IndexState::kDamaged) {
      why = "the index was damaged";
    } else {
      return kZulOk;
    }
  }
  if (int code = BuildIndex(t)) return code;
  ZulReport(t.dataPath + ": " + why + "; the index has been rebuilt.");
  return kZulOk;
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
  if (!t.hasResources && t.data.grouped()) {
    if (int rc = mdb_dbi_open(t.data.top(), kResourcesDb, 0, &t.resources)) return MapMdb(rc);
    t.hasResources = t.resourcesFresh = true;
  }
  if (!t.hasResources) {
    // A transaction of its own, which commits the database handle: the
    // kept reader goes first, as before a write.
    t.data.DropReaders();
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

int PutResource(const std::shared_ptr<Table>& tp, uint32_t id, uint32_t subId, std::string_view bytes) {
  Table& t = *tp;
  MDB_dbi opened = 0;
  const std::string key = ResourceKey(id, subId);
  // The resources tree is none of the data file's named ones: charged as
  // both of them.
  const int code = WriteChange(tp, bytes.size() + key.size(), 0, [&] {
    const int rc = t.data.Write([&](MDB_txn* txn) {
      int rc = mdb_dbi_open(txn, kResourcesDb, MDB_CREATE, &opened);
      if (rc) return rc;
      MDB_val k = ValOf(key), d{bytes.size(), const_cast<char*>(bytes.data())};
      return mdb_put(txn, opened, &k, &d, 0);
    });
    return MapMdb(rc);
  });
  if (code) return code;
  if (!t.hasResources && t.data.grouped()) t.resourcesFresh = true;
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
  if ((code = HealIndex(*t)) != kZulOk) return Set(code), 0;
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
  // A table the open group writes to is rebuilt after the group.
  if (t->data.grouped()) return Set(kZulBadArgument);
  return Set(BuildIndex(*t));
}

int ZulCheckTable(const ZulRecordKind& kind, const char* base) {
  if (!base) return Set(kZulBadArgument);
  int code = kZulOk;
  auto t = AcquireTable(kind, base, code);
  if (!t) return Set(code);
  if (!FileExists(t->indexPath)) return Set(kZulFileMissing);
  if ((code = AttachIndex(*t)) != kZulOk) return Set(code);
  return Set(WalkInChild(*t, true));
}

int ZulCheckTableData(const ZulRecordKind& kind, const char* base) {
  if (!base) return Set(kZulBadArgument);
  int code = kZulOk;
  auto t = AcquireTable(kind, base, code);
  if (!t) return Set(code);
  return Set(WalkInChild(*t, false));
}

void ZulSyncIndexes() {
  for (const auto& [path, weak] : Tables()) {
    if (const auto table = weak.lock()) SyncIndexAndCleanMark(*table);
  }
}

void ZulSetBootIdForTests(std::string_view id) { BootIdForTests() = id; }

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
  return Set(h ? PutResource(h->table, id, subId, bytes) : kZulBadHandle);
}

const ZulRecordKind* ZulHandleKind(ZulHandle table) {
  Handle* h = Lookup(table);
  return h ? h->kind : nullptr;
}

void DbCloseFile(ZulHandle handle) {
  if (Handle* h = Lookup(handle)) {
    h->table->data.ForgetOwner(handle);
    if (h->table->index) h->table->index->ForgetOwner(handle);
  }
  Handles().erase(handle);
}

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
  AbortGroup();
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

const ZulFaultPoints* g_zulFaultPoints = nullptr;

int ZulGroupBegin() {
  if (g_group.open) return Set(kZulBadArgument);
  g_group.open = true;
  return Set(kZulOk);
}

bool ZulGroupOpen() { return g_group.open; }

int ZulGroupCommit(uint32_t checkpoint, int end) {
  if (!g_group.open || g_group.unitDepth > 0) return Set(kZulBadArgument);
  const int code = CommitGroupFiles(checkpoint);
  if (code || end) EndGroup();
  return Set(code);
}

void ZulGroupAbort() { AbortGroup(); }

int ZulUnitBegin() {
  if (!g_group.open) {
    if (int code = ZulGroupBegin()) return code;
    g_group.own = true;
  }
  if (g_group.unitDepth++ > 0) return Set(kZulOk);
  g_group.unitUndone = false;
  g_group.redoAsked = false;
  // Files that join later open their unit level as they join.
  for (const auto& t : g_group.tables) {
    int rc = t->data.grouped() ? t->data.Push() : 0;
    if (rc == 0 && GroupedIndex(*t)) rc = t->index->Push();
    if (rc) {
      AbortGroup();
      return Set(MapMdb(rc));
    }
  }
  return Set(kZulOk);
}

int ZulUnitEnd(int keep) {
  if (g_group.unitDepth == 0) return Set(kZulBadArgument);
  if (--g_group.unitDepth > 0) {
    if (!keep) g_group.unitUndone = true;
    return Set(kZulOk);
  }
  const bool undo = !keep || g_group.unitUndone;
  int code = kZulOk;
  for (const auto& t : g_group.tables) {
    Env* index = GroupedIndex(*t);
    if (index && index->depth() < 2) index = nullptr;
    const bool data = t->data.depth() >= 2;
    if (undo) {
      if (index) index->PopAbort();
      if (data) t->data.PopAbort();
      ForgetFreshResources(*t);
      continue;
    }
    int rc = index ? index->PopCommit() : 0;
    if (rc == 0 && data) rc = t->data.PopCommit();
    if (rc) {
      // A unit is whole or not at all: drop the group rather than keep
      // part of it.
      AbortGroup();
      return Set(MapMdb(rc));
    }
  }
  if (g_group.own) {
    if (undo) {
      AbortGroup();
    } else {
      code = CommitGroupFiles(0);
      EndGroup();
    }
  }
  if (code == kZulOk && keep && undo) code = kZulBadArgument;  // an inner end undid it
  return Set(code);
}

bool ZulUnitRedoAsked() { return g_group.open && g_group.redoAsked; }

int ZulGroupJoin(ZulHandle table) {
  if (!g_group.open) return Set(kZulBadArgument);
  Handle* h = Lookup(table);
  if (!h) return Set(kZulBadHandle);
  if (std::find(g_group.tables.begin(), g_group.tables.end(), h->table) == g_group.tables.end()) {
    g_group.tables.push_back(h->table);
  }
  return Set(kZulOk);
}

uint32_t ZulTableCheckpoint(ZulHandle table) {
  Handle* h = Lookup(table);
  if (!h) return Set(kZulBadHandle), 0;
  int code = kZulOk;
  const uint32_t checkpoint = ReadCheckpoint(*h->table, code);
  Set(code);
  return checkpoint;
}
