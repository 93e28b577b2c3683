#include "platform/recman/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/recman/packing.h"
#include "platform/recman/status.h"

namespace recman {
namespace {

// The map covers the file as it stands plus room to grow, within these bounds.
constexpr int64_t kMinMmap = 8LL << 20;
constexpr int64_t kMaxMmap = 1LL << 30;
// The log is copied back into the file when a commit leaves it longer than
// this, and at close: a run of any length keeps a bounded log, and a toss of
// ordinary size pays for one copy at its end instead of one per few
// thousand pages.
constexpr int64_t kCheckpointBytes = 128LL << 20;
// With synchronous=NORMAL only a checkpoint syncs the log; between
// checkpoints it is synced at a commit at most this long after the last sync,
// so a power loss takes at most about the last second's commits (as it may
// take the forwarded copies of that second).
constexpr auto kSyncInterval = std::chrono::seconds(1);
// The log is handed to the kernel's writeback after this many bytes of records.
constexpr std::size_t kWritebackKick = 8u << 20;
// Files whose records are longer than this get large pages (below).
constexpr int kLargeRecord = 2048;
constexpr int kLargePageSize = 16384;

const char* const kSeekWhere[] = {
    "WHERE k%1$d = ?1 ORDER BY k%1$d, id",
    "WHERE k%1$d > ?1 ORDER BY k%1$d, id",
    "WHERE k%1$d >= ?1 ORDER BY k%1$d, id",
    "WHERE k%1$d < ?1 ORDER BY k%1$d DESC, id DESC",
    "WHERE k%1$d <= ?1 ORDER BY k%1$d DESC, id DESC",
    "ORDER BY k%1$d, id",
    "ORDER BY k%1$d DESC, id DESC",
    "WHERE k%1$d > ?1 ORDER BY k%1$d, id",
    "WHERE k%1$d < ?1 ORDER BY k%1$d DESC, id DESC",
};
static_assert(std::size(kSeekWhere) == static_cast<std::size_t>(Seek::kCount));

// The same seeks on the rowid key: ?1 and ?2 the first and last id of the
// value; ?1 the current id for Next and Previous.
const char* const kRowidWhere[] = {
    "WHERE id BETWEEN ?1 AND ?2 ORDER BY id",
    "WHERE id > ?2 ORDER BY id",
    "WHERE id >= ?1 ORDER BY id",
    "WHERE id < ?1 ORDER BY id DESC",
    "WHERE id <= ?2 ORDER BY id DESC",
    "ORDER BY id",
    "ORDER BY id DESC",
    "WHERE id > ?1 ORDER BY id",
    "WHERE id < ?1 ORDER BY id DESC",
};
static_assert(std::size(kRowidWhere) == static_cast<std::size_t>(Seek::kCount));

// PRAGMA user_version of a file in the rowid layout.
constexpr int64_t kRowidLayout = 1;
// The place among duplicates takes the low bits of the id.
constexpr int kDuplicateShift = 31;

bool g_rowid_layout = true;

// prefix and n, as "k3" or "?5".
std::string numbered(const char* prefix, std::size_t n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

std::string column_of(int key, int rowid_key) {
  return key == rowid_key ? std::string("id") : numbered("k", static_cast<std::size_t>(key));
}

int exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

int64_t pragma_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = 0;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    v = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return v;
}

int shift_of(const FileSpec& spec, int rowid_key) {
  return rowid_key >= 0 && spec.keys[rowid_key].duplicates() ? kDuplicateShift : 0;
}

// The records table (named table) of spec and its indexes.
std::string records_table(const FileSpec& spec, int rowid_key, const std::string& table) {
  std::string sql = "CREATE TABLE " + table + "(id INTEGER PRIMARY KEY" +
                    (rowid_key < 0 ? " AUTOINCREMENT" : "") + ", rec BLOB NOT NULL";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    if (static_cast<int>(k) != rowid_key) sql += ", " + numbered("k", k) + " BLOB NOT NULL";
  }
  return sql + ");";
}

std::string records_indexes(const FileSpec& spec, int rowid_key) {
  std::string sql;
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    if (static_cast<int>(k) == rowid_key) continue;
    const std::string ks = std::to_string(k);
    if (spec.keys[k].duplicates()) {
      sql += "CREATE INDEX records_k" + ks + " ON records(k" + ks + ", id);";
    } else {
      sql += "CREATE UNIQUE INDEX records_k" + ks + " ON records(k" + ks + ");";
    }
  }
  return sql;
}

// rm_rowid(image, place): the id of a record in the rowid layout, from the sort
// image of its rowid key in the first layout.
void rowid_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* f = static_cast<const DataFile*>(sqlite3_user_data(ctx));
  const KeyDef& kd = f->spec.keys[f->rowid_key];
  if (sqlite3_value_bytes(argv[0]) != kd.length) {
    sqlite3_result_error(ctx, "key image of a wrong length", -1);
    return;
  }
  std::string image(static_cast<const char*>(sqlite3_value_blob(argv[0])), kd.length);
  sqlite3_result_int64(ctx, f->first_id(image) + sqlite3_value_int64(argv[1]));
}

// rm_pack(rec): a record of the first layout (trailing zeros dropped) in its
// packed form.
void pack_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::string packed;
  pack_record(static_cast<const uint8_t*>(sqlite3_value_blob(argv[0])),
              static_cast<std::size_t>(sqlite3_value_bytes(argv[0])), &packed);
  sqlite3_result_blob(ctx, packed.data(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
}

// Rewrites a file of the first layout into the rowid layout of f->rowid_key
// in one transaction: a crash before its commit leaves the file as it was.
int16_t convert_layout(DataFile* f) {
  const int r = f->rowid_key;
  const std::string k = numbered("k", static_cast<std::size_t>(r));
  if (sqlite3_create_function(f->db, "rm_rowid", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, f,
                              rowid_function, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function(f->db, "rm_pack", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                              pack_function, nullptr, nullptr) != SQLITE_OK) {
    return kIoError;
  }
  int rc = exec(f->db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return status_of(rc);
  // Another process may have converted it while this one waited for the lock.
  if (pragma_int(f->db, "PRAGMA user_version") >= kRowidLayout) {
    return status_of(exec(f->db, "COMMIT"));
  }
  std::string cols = "rec";
  for (std::size_t n = 0; n < f->spec.keys.size(); ++n) {
    if (static_cast<int>(n) != r) cols += ", " + numbered("k", n);
  }
  const std::string place =
      f->rowid_shift == 0 ? "0" : "row_number() OVER (PARTITION BY " + k + " ORDER BY id) - 1";
  // A compressed file's records are packed on the way.
  std::string from = cols;
  if (f->spec.compressed()) from.replace(0, 3, "rm_pack(rec)");
  const std::string sql = records_table(f->spec, r, "records_rowid") +
                          "INSERT INTO records_rowid(id, " + cols + ") SELECT rm_rowid(" + k +
                          ", " + place + "), " + from +
                          " FROM records;"
                          "DROP TABLE records;"
                          "ALTER TABLE records_rowid RENAME TO records;" +
                          records_indexes(f->spec, r) +
                          "PRAGMA user_version = " + std::to_string(kRowidLayout) + ";COMMIT;";
  rc = exec(f->db, sql);
  if (rc != SQLITE_OK) {
    exec(f->db, "ROLLBACK");
    return status_of(rc);
  }
  return kOk;
}

// Reads the file-layout tables; false when they are missing or inconsistent.
bool read_spec(sqlite3* db, FileSpec* spec) {
  sqlite3_stmt* st = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(db, "SELECT record_length, page_size, file_flags FROM spec", -1, &st,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    const int64_t reclen = sqlite3_column_int64(st, 0);
    ok = reclen > 0 && reclen <= 0xFFFF;
    spec->record_length = static_cast<uint16_t>(reclen);
    spec->page_size = static_cast<uint16_t>(sqlite3_column_int64(st, 1));
    spec->file_flags = static_cast<uint16_t>(sqlite3_column_int64(st, 2));
  }
  sqlite3_finalize(st);
  if (!ok) return false;
  st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT key, segment, position, length, flags, type FROM segments "
                         "ORDER BY key, segment",
                         -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const int64_t key = sqlite3_column_int64(st, 0);
    const int64_t segment = sqlite3_column_int64(st, 1);
    const int64_t position = sqlite3_column_int64(st, 2);
    const int64_t length = sqlite3_column_int64(st, 3);
    if (key != static_cast<int64_t>(spec->keys.size()) - 1) {
      if (key != static_cast<int64_t>(spec->keys.size()) || segment != 0) break;
      spec->keys.emplace_back();
    }
    KeyDef& kd = spec->keys.back();
    if (segment != static_cast<int64_t>(kd.segments.size()) || position < 1 || length < 1 ||
        position - 1 + length > spec->record_length ||
        kd.length + length > static_cast<int64_t>(kMaxKeyLength)) {
      break;
    }
    Segment seg;
    seg.offset = static_cast<uint16_t>(position - 1);
    seg.length = static_cast<uint16_t>(length);
    seg.flags = static_cast<uint16_t>(sqlite3_column_int64(st, 4));
    seg.type = static_cast<uint8_t>(sqlite3_column_int64(st, 5));
    classify_segment(&seg);
    if (kd.segments.empty()) kd.flags = seg.flags;
    kd.length = static_cast<uint16_t>(kd.length + seg.length);
    kd.segments.push_back(seg);
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE && spec->keys.size() <= kMaxKeys;
}

// SQLite's commit hook for the log (in place of its own automatic
// checkpoint): a long log is copied back, else a log not synced for a while
// is synced.
int after_commit(void* arg, sqlite3* db, const char* name, int pages) {
  auto* f = static_cast<DataFile*>(arg);
  const auto now = std::chrono::steady_clock::now();
  if (pages >= f->checkpoint_pages) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    f->last_sync = now;
    return SQLITE_OK;
  }
  if (now - f->last_sync < kSyncInterval) return SQLITE_OK;
  f->last_sync = now;
  if (f->wal_fd < 0) f->wal_fd = ::open((f->path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
  // A failed sync loses nothing now; the next checkpoint syncs the log again.
  if (f->wal_fd >= 0) ::fdatasync(f->wal_fd);
  return SQLITE_OK;
}

}  // namespace

DataFile::~DataFile() {
  for (auto& stmts : get_stmts) {
    for (sqlite3_stmt* st : stmts) sqlite3_finalize(st);
  }
  for (auto& stmts : ahead_stmts) {
    for (sqlite3_stmt* st : stmts) sqlite3_finalize(st);
  }
  for (auto& stmts : equal_ahead_stmts) {
    for (sqlite3_stmt* st : stmts) sqlite3_finalize(st);
  }
  for (sqlite3_stmt* st : {insert_stmt, update_stmt, delete_stmt, by_id_stmt, begin_stmt,
                           commit_stmt, rollback_stmt}) {
    sqlite3_finalize(st);
  }
  if (db) {
    if (in_transaction) exec(db, "ROLLBACK");
    // PASSIVE: a reader still on an old snapshot only makes the copy partial,
    // never holds up this close.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(db);
  }
  if (wal_fd >= 0) ::close(wal_fd);
}

void DataFile::wrote(std::size_t bytes) {
  unkicked += bytes;
  if (unkicked < kWritebackKick) return;
  unkicked = 0;
  if (wal_fd < 0) wal_fd = ::open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
  if (wal_fd >= 0) ::sync_file_range(wal_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

sqlite3_stmt* DataFile::prepare(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  return st;
}

int64_t DataFile::first_id(const std::string& image) const {
  const int64_t value =
      value_from_image(spec.keys[rowid_key], reinterpret_cast<const uint8_t*>(image.data()));
  return value * (int64_t{1} << rowid_shift);
}

int64_t DataFile::last_id(int64_t first) const {
  return first + (int64_t{1} << rowid_shift) - 1;
}

void DataFile::column_image(sqlite3_stmt* st, int col, int key, std::string* out) const {
  if (key == rowid_key) {
    // Arithmetic shift: the value of a negative id rounds down, as it was made.
    image_from_value(spec.keys[key], sqlite3_column_int64(st, col) >> rowid_shift, out);
  } else {
    out->append(static_cast<const char*>(sqlite3_column_blob(st, col)),
                static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
  }
}

bool DataFile::position_of(int64_t id, uint32_t* position) const {
  // A signed unique key gives its value, negative ones as two's complement.
  const bool is_signed = rowid_key >= 0 && rowid_shift == 0 &&
                         spec.keys[rowid_key].segments[0].kind == SegmentKind::kSigned;
  const int64_t low = is_signed ? INT32_MIN : 0;
  const int64_t high = is_signed ? INT32_MAX : int64_t{UINT32_MAX};
  if (id < low || id > high) return false;
  *position = static_cast<uint32_t>(id);
  return true;
}

int64_t DataFile::id_of(uint32_t position) const {
  const bool is_signed = rowid_key >= 0 && rowid_shift == 0 &&
                         spec.keys[rowid_key].segments[0].kind == SegmentKind::kSigned;
  return is_signed ? int64_t{static_cast<int32_t>(position)} : int64_t{position};
}

std::string DataFile::get_sql(int key, Seek seek, bool key_only) const {
  if (key == rowid_key) {
    return std::string("SELECT id, id") + (key_only ? "" : ", rec") + " FROM records " +
           kRowidWhere[static_cast<int>(seek)] + " LIMIT 1";
  }
  std::string k = "k";
  k += std::to_string(key);
  const std::string cols = "SELECT id, " + k + (key_only ? "" : ", rec") + " FROM records ";
  char where[160];
  std::snprintf(where, sizeof where, kSeekWhere[static_cast<int>(seek)], key);
  const bool moves = seek == Seek::kNext || seek == Seek::kPrevious;
  if (!moves || !spec.keys[key].duplicates()) return cols + where + " LIMIT 1";
  // Along a key with duplicates the next record is the next one of the same
  // value, else the first of the next value: two seeks on (k, id), where a
  // row-value comparison would scan the whole run of duplicates.
  const bool next = seek == Seek::kNext;
  return "SELECT * FROM (" + cols + "WHERE " + k + " = ?1 AND id " + (next ? ">" : "<") +
         " ?2 ORDER BY id" + (next ? "" : " DESC") + " LIMIT 1) UNION ALL SELECT * FROM (" + cols +
         where + " LIMIT 1) LIMIT 1";
}

std::string DataFile::ahead_sql(int key, bool next, bool key_only, bool same_value) const {
  const int seek = static_cast<int>(next ? Seek::kNext : Seek::kPrevious);
  if (key == rowid_key) {
    return std::string("SELECT id, id") + (key_only ? "" : ", rec") + " FROM records " +
           kRowidWhere[seek] + " LIMIT ?2";
  }
  const std::string k = numbered("k", static_cast<std::size_t>(key));
  const std::string cols = "SELECT id, " + k + (key_only ? "" : ", rec") + " FROM records ";
  if (same_value) {
    return cols + "WHERE " + k + " = ?1 AND id " +
           (next ? "> ?2 ORDER BY id" : "< ?2 ORDER BY id DESC") + " LIMIT ?3";
  }
  char where[160];
  std::snprintf(where, sizeof where, kSeekWhere[seek], key);
  return cols + where + " LIMIT ?2";
}

sqlite3_stmt* DataFile::equal_ahead_stmt(int key, bool key_only) {
  sqlite3_stmt*& slot = equal_ahead_stmts[key][key_only ? 1 : 0];
  if (slot != nullptr) return slot;
  const std::string rec = key_only ? "" : ", rec";
  if (key == rowid_key) {
    slot = prepare("SELECT id, id" + rec + " FROM records WHERE id >= ?1 ORDER BY id LIMIT 2");
  } else {
    const std::string k = numbered("k", static_cast<std::size_t>(key));
    slot = prepare("SELECT id, " + k + rec + " FROM records WHERE " + k + " >= ?1 ORDER BY " + k +
                   ", id LIMIT 2");
  }
  return slot;
}

sqlite3_stmt* DataFile::get_stmt(int key, Seek seek, bool key_only) {
  sqlite3_stmt*& slot =
      get_stmts[key][static_cast<int>(seek) + (key_only ? static_cast<int>(Seek::kCount) : 0)];
  if (slot == nullptr) slot = prepare(get_sql(key, seek, key_only));
  return slot;
}

sqlite3_stmt* DataFile::ahead_stmt(int key, bool next, bool key_only, bool same_value) {
  sqlite3_stmt*& slot =
      ahead_stmts[key][(next ? 0 : 1) + (key_only ? 2 : 0) + (same_value ? 4 : 0)];
  if (slot == nullptr) slot = prepare(ahead_sql(key, next, key_only, same_value));
  return slot;
}

void set_rowid_layout(bool on) {
  g_rowid_layout = on;
}

int16_t status_of(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kFileLocked;
    case SQLITE_CONSTRAINT:
      return kDuplicateKey;
    case SQLITE_FULL:
      return kDiskFull;
    case SQLITE_NOTADB:
      return kNotRecordManagerFile;
    case SQLITE_CANTOPEN:
      return kFileNotFound;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
      return kPermissionError;
    default:
      return kIoError;
  }
}

namespace {

// What the file's own header says: ours (an SQLite database with our
// application id), not ours, or unsettled while a log may hold the header.
enum class Header { kOurs, kNotOurs, kUnsettled };

Header peek_header(const std::string& path, int fd, const struct stat& sb) {
  uint8_t head[100];
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  const auto be = [&](int at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | head[at + i];
    return v;
  };
  static constexpr char kMagic[] = "SQLite format 3";
  bool ours = n == static_cast<ssize_t>(sizeof head) &&
              std::memcmp(head, kMagic, sizeof kMagic) == 0 &&
              static_cast<int32_t>(be(68, 4)) == kApplicationId;
  if (ours) {
    // A file cut short of the pages its header counts is damaged.
    const uint32_t page_size = be(16, 2) == 1 ? 65536 : be(16, 2);
    const bool counted = be(92, 4) == be(24, 4);
    ours = sb.st_size >= page_size &&
           (!counted || static_cast<uint64_t>(sb.st_size) >= uint64_t{be(28, 4)} * page_size);
  }
  if (ours) return Header::kOurs;
  struct stat wal;
  return ::stat((path + "-wal").c_str(), &wal) == 0 ? Header::kUnsettled : Header::kNotOurs;
}

}  // namespace

int16_t open_data_file(const std::string& path, int busy_timeout_ms,
                       std::unique_ptr<DataFile>* out) {
  // One descriptor answers existence, kind, permission and header alike; not
  // blocking, so a FIFO in the file's place cannot hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return kPermissionError;
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP) {
      return kFileNotFound;
    }
    return kIoError;  // out of descriptors, or the disk failed
  }
  struct stat sb;
  Header head = Header::kNotOurs;
  if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) head = peek_header(path, fd, sb);
  ::close(fd);
  if (head == Header::kNotOurs) return kNotRecordManagerFile;

  auto f = std::make_unique<DataFile>();
  f->path = path;
  f->busy_timeout_ms = busy_timeout_ms;
  if (head == Header::kUnsettled) {
    if (int16_t s = connect_data_file(f.get()); s != kOk) return s;
  }
  *out = std::move(f);
  return kOk;
}

namespace {

void disconnect(DataFile* f) {
  for (auto& stmts : f->get_stmts) {
    for (sqlite3_stmt*& st : stmts) st = (sqlite3_finalize(st), nullptr);
  }
  f->get_stmts.clear();
  for (auto& stmts : f->ahead_stmts) {
    for (sqlite3_stmt*& st : stmts) st = (sqlite3_finalize(st), nullptr);
  }
  f->ahead_stmts.clear();
  for (auto& stmts : f->equal_ahead_stmts) {
    for (sqlite3_stmt*& st : stmts) st = (sqlite3_finalize(st), nullptr);
  }
  f->equal_ahead_stmts.clear();
  for (sqlite3_stmt** st : {&f->insert_stmt, &f->update_stmt, &f->delete_stmt, &f->by_id_stmt,
                            &f->begin_stmt, &f->commit_stmt, &f->rollback_stmt}) {
    *st = (sqlite3_finalize(*st), nullptr);
  }
  sqlite3_close(f->db);
  f->db = nullptr;
  f->spec = FileSpec{};
  f->all_keys_modifiable = true;
  f->rowid_key = -1;
  f->rowid_shift = 0;
  f->packed = false;
}

int16_t connect_in_place(DataFile* f) {
  struct stat sb;
  if (::stat(f->path.c_str(), &sb) != 0) {
    return errno == EACCES ? kPermissionError : kFileNotFound;
  }
  int rc = sqlite3_open_v2(f->path.c_str(), &f->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return status_of(rc);
  sqlite3_busy_timeout(f->db, f->busy_timeout_ms);

  // Anything SQLite cannot read, or a database that is not ours, is status 30.
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(f->db, "PRAGMA application_id", -1, &st, nullptr);
  int64_t app_id = 0;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) app_id = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return kFileLocked;
  if (rc != SQLITE_ROW || app_id != kApplicationId) return kNotRecordManagerFile;
  if (!read_spec(f->db, &f->spec)) return kNotRecordManagerFile;
  exec(f->db, "PRAGMA synchronous=NORMAL");
  // Reads straight from the kernel's cache, without a system call and a copy
  // per page (a scan walks every header and text): the whole file and a
  // quarter more for what this run adds.
  const int64_t map = std::clamp<int64_t>(sb.st_size + sb.st_size / 4, kMinMmap, kMaxMmap);
  exec(f->db, "PRAGMA mmap_size=" + std::to_string(map));
  int64_t page_size = 4096;
  if (sqlite3_prepare_v2(f->db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    page_size = std::max<int64_t>(sqlite3_column_int64(st, 0), 512);
  }
  sqlite3_finalize(st);
  st = nullptr;
  f->checkpoint_pages = kCheckpointBytes / page_size;
  sqlite3_wal_hook(f->db, after_commit, f);
  // A log emptied by a checkpoint is cut back, not left at its longest.
  exec(f->db, "PRAGMA journal_size_limit=" + std::to_string(kCheckpointBytes));

  int r = rowid_key_of(f->spec);
  if (r >= 0 && pragma_int(f->db, "PRAGMA user_version") < kRowidLayout &&
      (!g_rowid_layout || sqlite3_db_readonly(f->db, "main") == 1)) {
    r = -1;
  }
  f->rowid_key = r;
  f->rowid_shift = shift_of(f->spec, r);
  if (r >= 0 && pragma_int(f->db, "PRAGMA user_version") < kRowidLayout) {
    if (int16_t s = convert_layout(f); s != kOk) return s;
  }
  f->packed = f->spec.compressed() && pragma_int(f->db, "PRAGMA user_version") >= kRowidLayout;

  const std::size_t nkeys = f->spec.keys.size();
  for (const KeyDef& k : f->spec.keys) f->all_keys_modifiable &= k.modifiable();
  f->get_stmts.assign(nkeys, {});
  f->ahead_stmts.assign(nkeys, {});
  f->equal_ahead_stmts.assign(nkeys, {});
  // Parameters: ?1 the record, ?2... the keys' images (the first id of the
  // value for the rowid key), ?n+2 the id of the row to update, ?n+3 the
  // last id of the rowid key's value.
  const std::string id_param = numbered("?", nkeys + 2);
  const std::string last_param = numbered("?", nkeys + 3);
  std::string cols = "rec";
  std::string qs = "?1";
  std::string sets = "rec = ?1";
  std::string all = "rec";
  for (std::size_t k = 0; k < nkeys; ++k) {
    const std::string col = column_of(static_cast<int>(k), r);
    const std::string q = numbered("?", k + 2);
    all += ", " + col;
    if (static_cast<int>(k) == r) continue;
    cols += ", " + col;
    qs += ", " + q;
    sets += ", " + col + " = " + q;
  }
  if (r >= 0) {
    const std::string first = numbered("?", static_cast<std::size_t>(r) + 2);
    // The next place among the value's duplicates (none: its first id).
    const std::string next_place = "coalesce((SELECT max(id) FROM records WHERE id BETWEEN " +
                                   first + " AND " + last_param + ") + 1, " + first + ")";
    cols += ", id";
    if (f->rowid_shift == 0) {
      qs += ", " + first;
      sets += ", id = " + first;
    } else {
      qs += ", " + next_place;
      // A record that keeps its value keeps its place; one given a new value
      // comes after that value's duplicates, as if inserted now.
      sets += ", id = CASE WHEN id BETWEEN " + first + " AND " + last_param + " THEN id ELSE " +
              next_place + " END";
    }
  }
  f->insert_stmt = f->prepare("INSERT INTO records(" + cols + ") VALUES(" + qs + ")");
  f->update_stmt =
      f->prepare("UPDATE records SET " + sets + " WHERE id = " + id_param + " RETURNING id");
  f->delete_stmt = f->prepare("DELETE FROM records WHERE id = ?1");
  f->by_id_stmt = f->prepare("SELECT " + all + " FROM records WHERE id = ?1");
  f->begin_stmt = f->prepare("BEGIN IMMEDIATE");
  f->commit_stmt = f->prepare("COMMIT");
  f->rollback_stmt = f->prepare("ROLLBACK");
  if (!f->insert_stmt || !f->update_stmt || !f->delete_stmt || !f->by_id_stmt || !f->begin_stmt ||
      !f->commit_stmt || !f->rollback_stmt) {
    return kNotRecordManagerFile;
  }
  return kOk;
}

}  // namespace

int16_t connect_data_file(DataFile* file) {
  if (file->db != nullptr) return kOk;
  // Whole or not at all: a failed connect leaves the file as it was opened,
  // to be tried again by the next operation.
  const int16_t s = connect_in_place(file);
  if (s != kOk) disconnect(file);
  return s;
}

int16_t create_data_file(const std::string& path, const FileSpec& spec) {
  // Built under a temporary name and renamed into place, so a failed Create
  // leaves no half-made file and a reader never sees one.
  const std::string tmp = path + ".rmtmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  bool ok = rc == SQLITE_OK;
  const std::size_t nkeys = spec.keys.size();
  const int rowid_key = g_rowid_layout ? rowid_key_of(spec) : -1;
  if (ok) {
    // The file is private until it is renamed into place: no syncs while it
    // is built, one fsync before the rename.
    // Several of the longest records fit one large page: fewer pages, index
    // levels and log frames per message text. Others keep SQLite's default.
    const std::string page_size = spec.record_length > kLargeRecord
                                      ? "PRAGMA page_size = " + std::to_string(kLargePageSize) + ";"
                                      : std::string();
    std::string sql = page_size +
                      "PRAGMA synchronous = OFF; PRAGMA journal_mode = WAL;"
                      "BEGIN;"
                      "PRAGMA application_id = " +
                      std::to_string(kApplicationId) +
                      ";"
                      "CREATE TABLE spec(record_length INTEGER NOT NULL, page_size INTEGER, "
                      "file_flags INTEGER NOT NULL);"
                      "CREATE TABLE segments(key INTEGER, segment INTEGER, position INTEGER, "
                      "length INTEGER, flags INTEGER, type INTEGER, PRIMARY KEY(key, segment));" +
                      records_table(spec, rowid_key, "records") + records_indexes(spec, rowid_key);
    if (g_rowid_layout) sql += "PRAGMA user_version = " + std::to_string(kRowidLayout) + ";";
    sql += "INSERT INTO spec VALUES(" + std::to_string(spec.record_length) + ", " +
           std::to_string(spec.page_size) + ", " + std::to_string(spec.file_flags) + ");";
    for (std::size_t k = 0; k < nkeys; ++k) {
      const KeyDef& kd = spec.keys[k];
      for (std::size_t s = 0; s < kd.segments.size(); ++s) {
        const Segment& seg = kd.segments[s];
        sql += "INSERT INTO segments VALUES(" + std::to_string(k) + ", " + std::to_string(s) +
               ", " + std::to_string(seg.offset + 1) + ", " + std::to_string(seg.length) + ", " +
               std::to_string(seg.flags) + ", " + std::to_string(seg.type) + ");";
      }
    }
    sql += "COMMIT;";
    ok = exec(db, sql) == SQLITE_OK;
  }
  if (db) ok = sqlite3_close(db) == SQLITE_OK && ok;
  if (ok) {
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (ok) {
    // A log left by the replaced file must not be replayed into the new one.
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    ::unlink((tmp + "-wal").c_str());
    ::unlink((tmp + "-shm").c_str());
    return kCreateFailed;
  }
  return kOk;
}

}  // namespace recman
