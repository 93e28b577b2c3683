#include "platform/recman/recman.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/le.h"
#include "platform/recman/datafile.h"
#include "platform/recman/keydef.h"
#include "platform/recman/packing.h"
#include "platform/recman/read_ahead.h"

namespace recman {
namespace {

// Position block: OFFSET SIZE DESCRIPTION
//                      0    4 "RMOP" while the block names an open
//                      4    4 handle of the open in this process
constexpr char kBlockMagic[4] = {'R', 'M', 'O', 'P'};
constexpr int kDefaultBusyTimeoutMs = 5000;
// Lock biases (+100 ... +400) are accepted and ignored: every write is
// serialised by SQLite's own file lock.
constexpr int kLockBiasStep = 100;

struct Open {
  std::shared_ptr<DataFile> file;
  int key_path = -1;
  bool has_position = false;  // pos_image / pos_id hold a place on key_path
  bool has_current = false;   // that place is a record read or written, not deleted
  int64_t pos_id = 0;
  std::string pos_image;
  ReadAhead ahead;  // rows following the place, for Get Next / Previous
};

struct Engine {
  pid_t pid = 0;
  uint32_t next_handle = 1;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
  std::unordered_map<uint32_t, Open> opens;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<DataFile>> files;
  bool in_transaction = false;
  std::vector<std::shared_ptr<DataFile>> transaction_files;
  // Scratch, kept to spare allocations on the hot path.
  std::string image;
  std::vector<std::string> images;
  std::string packed;
};

std::mutex g_mutex;
Engine* g_engine = nullptr;

void shutdown_engine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_engine && g_engine->pid == ::getpid()) {
    delete g_engine;
    g_engine = nullptr;
  }
}

// Set in a child of fork: the child must neither use nor close its parent's
// connections, so it leaves them as they are and starts with no opens.
bool g_forked = false;

void after_fork_in_child() {
  g_forked = true;
}

Engine& engine() {
  if (g_engine == nullptr || g_forked) {
    const int timeout = g_engine ? g_engine->busy_timeout_ms : kDefaultBusyTimeoutMs;
    const bool first = g_engine == nullptr;
    g_engine = new Engine;
    g_engine->pid = ::getpid();
    g_engine->busy_timeout_ms = timeout;
    g_forked = false;
    if (first) {
      // Every SQLite call of the process is made here under g_mutex, so
      // SQLite's own count of its memory (a lock taken on every allocation,
      // several per record) is not needed. Refused, harmlessly, when SQLite
      // was started before.
      sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
      std::atexit(shutdown_engine);
      ::pthread_atfork(nullptr, nullptr, after_fork_in_child);
    }
  }
  return *g_engine;
}

uint32_t get_u32(const uint8_t* p) {
  return base::get_le32(p);
}
void put_u32(uint8_t* p, uint32_t v) {
  base::put_le32(p, v);
}

Open* find_open(Engine& e, void* pos_blk, uint32_t* handle_out = nullptr) {
  if (pos_blk == nullptr) return nullptr;
  const auto* p = static_cast<const uint8_t*>(pos_blk);
  if (std::memcmp(p, kBlockMagic, sizeof kBlockMagic) != 0) return nullptr;
  const uint32_t handle = get_u32(p + 4);
  auto it = e.opens.find(handle);
  if (it == e.opens.end()) return nullptr;
  if (handle_out) *handle_out = handle;
  return &it->second;
}

// The NUL-terminated path in a 255-byte key buffer, or false.
bool path_of(const void* key_buf, std::string* path) {
  if (key_buf == nullptr) return false;
  const auto* p = static_cast<const char*>(key_buf);
  const void* nul = std::memchr(p, 0, kKeyBufferSize);
  if (nul == nullptr || nul == p) return false;
  path->assign(p, static_cast<const char*>(nul));
  return true;
}

// Steps a statement that returns no row, then resets it.
int run(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc;
}

// Inside a transaction, the first touch of a file takes its write lock, so that
// the file's reads and writes up to End see one state and cannot be refused
// later for a stale snapshot.
int16_t join_transaction(Engine& e, const std::shared_ptr<DataFile>& f) {
  if (!e.in_transaction || f->in_transaction) return kOk;
  const int rc = run(f->begin_stmt);
  // A file this process may only read stays outside; its reads need no lock.
  if ((rc & 0xFF) == SQLITE_READONLY) return kOk;
  if (rc != SQLITE_DONE) return status_of(rc);
  // Rows read ahead before the lock may miss another process's writes.
  ++f->changes;
  f->in_transaction = true;
  e.transaction_files.push_back(f);
  return kOk;
}

void rollback_all(Engine& e) {
  for (auto& f : e.transaction_files) {
    if (!sqlite3_get_autocommit(f->db)) run(f->rollback_stmt);
    ++f->changes;
    f->in_transaction = false;
  }
  e.transaction_files.clear();
  e.in_transaction = false;
}

int16_t end_transaction(Engine& e) {
  if (!e.in_transaction) return kEndTransactionError;
  // A statement error that made SQLite drop a file's transaction would leave
  // the group torn; then nothing of it is committed.
  for (auto& f : e.transaction_files) {
    if (sqlite3_get_autocommit(f->db)) {
      rollback_all(e);
      return kTransactionError;
    }
  }
  // In the caller's order (the message base: texts before headers before areas, so a
  // crash between two commits leaves at worst texts that no header names). Ranked
  // here, not at open, so the order may be set at any time before the commit.
  std::stable_sort(e.transaction_files.begin(), e.transaction_files.end(),
                   [](const auto& a, const auto& b) {
                     return commit_rank_of(a->path) < commit_rank_of(b->path);
                   });
  int16_t status = kOk;
  for (auto& f : e.transaction_files) {
    if (status == kOk) {
      const int rc = run(f->commit_stmt);
      if (rc != SQLITE_DONE) status = status_of(rc);
    }
    if (!sqlite3_get_autocommit(f->db)) run(f->rollback_stmt);
    // A failed commit may have undone any of the file's writes.
    if (status != kOk) ++f->changes;
    f->in_transaction = false;
  }
  e.transaction_files.clear();
  e.in_transaction = false;
  return status;
}

bool valid_key(const DataFile& f, int key_num) {
  return key_num >= 0 && static_cast<std::size_t>(key_num) < f.spec.keys.size();
}

// Stored length of a record: without trailing zeros when the file is compressed.
int stored_length(const FileSpec& spec, const uint8_t* rec) {
  std::size_t n = spec.record_length;
  if (!spec.compressed()) return static_cast<int>(n);
  // A text record is mostly zeros behind a short text: skip them 32 bytes at a
  // time, then 8, then byte by byte.
  auto word = [rec](std::size_t at) {
    uint64_t w;
    std::memcpy(&w, rec + at, sizeof w);
    return w;
  };
  while (n >= 32 && (word(n - 32) | word(n - 24) | word(n - 16) | word(n - 8)) == 0) n -= 32;
  while (n >= 8 && word(n - 8) == 0) n -= 8;
  while (n > 0 && rec[n - 1] == 0) --n;
  return static_cast<int>(n);
}

// Copies a stored record into the caller's buffer at full length; false for a
// packed record that does not unpack (the buffer is then zeros).
bool give_record(const DataFile& f, const void* blob, int n, uint8_t* data, uint16_t* data_len) {
  const FileSpec& spec = f.spec;
  *data_len = spec.record_length;
  if (f.packed) {
    return unpack_record(static_cast<const uint8_t*>(blob),
                         static_cast<std::size_t>(std::max(n, 0)), data, spec.record_length);
  }
  const int len = std::min<int>(std::max(n, 0), spec.record_length);
  if (len > 0) std::memcpy(data, blob, len);
  std::memset(data + len, 0, spec.record_length - len);
  return true;
}

void compute_images(Engine& e, const FileSpec& spec, const uint8_t* rec) {
  e.images.resize(std::max(e.images.size(), spec.keys.size()));
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    e.images[k].clear();
    image_from_record(spec.keys[k], rec, &e.images[k]);
  }
}

// Binds the record and its keys' images (see open_data_file for the numbers).
int16_t bind_record(Engine& e, sqlite3_stmt* st, const DataFile& f, const uint8_t* rec) {
  const FileSpec& spec = f.spec;
  int rc;
  if (f.packed) {
    pack_record(rec, spec.record_length, &e.packed);
    rc =
        sqlite3_bind_blob(st, 1, e.packed.data(), static_cast<int>(e.packed.size()), SQLITE_STATIC);
  } else {
    rc = sqlite3_bind_blob(st, 1, rec, stored_length(spec, rec), SQLITE_STATIC);
  }
  for (std::size_t k = 0; rc == SQLITE_OK && k < spec.keys.size(); ++k) {
    const int param = static_cast<int>(k) + 2;
    if (static_cast<int>(k) != f.rowid_key) {
      rc = sqlite3_bind_blob(st, param, e.images[k].data(), static_cast<int>(e.images[k].size()),
                             SQLITE_STATIC);
      continue;
    }
    const int64_t first = f.first_id(e.images[k]);
    rc = sqlite3_bind_int64(st, param, first);
    const int last_param = static_cast<int>(spec.keys.size()) + 3;
    if (rc == SQLITE_OK && sqlite3_bind_parameter_count(st) >= last_param) {
      rc = sqlite3_bind_int64(st, last_param, f.last_id(first));
    }
  }
  return rc == SQLITE_OK ? int16_t{kOk} : status_of(rc);
}

// Gives the next row read ahead (read_ahead.h) as do_get's own query would.
int16_t give_ahead(Open& o, bool key_only, uint8_t* data, uint16_t* data_len, uint8_t* key,
                   int key_num) {
  const DataFile& f = *o.file;
  ReadAhead& ra = o.ahead;
  const ReadAhead::Row& r = ra.rows[ra.taken];
  const std::string_view image = ra.image(r);
  const KeyDef& kd = f.spec.keys[key_num];
  bool ok;
  if (key_only) {
    ok = key_from_image(kd, reinterpret_cast<const uint8_t*>(image.data()), image.size(), key);
  } else {
    ok = give_record(f, ra.record(r), static_cast<int>(r.rec_len), data, data_len);
    if (ok) key_from_record(kd, data, key);
  }
  if (!ok) {
    // The place stays; the next call reads the row again, as do_get would.
    ra.drop();
    return kIoError;
  }
  o.pos_id = r.id;
  o.pos_image.assign(image);
  o.key_path = key_num;
  o.has_position = true;
  o.has_current = !key_only;
  ++ra.taken;
  ++ra.walked;
  return kOk;
}

int16_t do_get(Engine& e, Open& o, int op, uint8_t* data, uint16_t* data_len, uint8_t* key,
               int key_num) {
  const bool key_only = op >= kKeyOnlyBias;
  const int base = key_only ? op - kKeyOnlyBias : op;
  Seek seek;
  switch (base) {
    case kGetEqual:
      seek = Seek::kEqual;
      break;
    case kGetNext:
      seek = Seek::kNext;
      break;
    case kGetPrevious:
      seek = Seek::kPrevious;
      break;
    case kGetGreater:
      seek = Seek::kGreater;
      break;
    case kGetGreaterOrEqual:
      seek = Seek::kGreaterOrEqual;
      break;
    case kGetLessThan:
      seek = Seek::kLess;
      break;
    case kGetLessOrEqual:
      seek = Seek::kLessOrEqual;
      break;
    case kGetFirst:
      seek = Seek::kFirst;
      break;
    case kGetLast:
      seek = Seek::kLast;
      break;
    default:
      return kInvalidOperation;
  }
  DataFile& f = *o.file;
  const FileSpec& spec = f.spec;
  if (!valid_key(f, key_num)) return kInvalidKeyNumber;
  const bool moves = seek == Seek::kNext || seek == Seek::kPrevious;
  if (moves && !o.has_position) return kInvalidPositioning;
  if (moves && key_num != o.key_path) return kDifferentKeyNumber;
  if (key == nullptr) return kKeyBufferTooShort;
  if (!key_only && (data == nullptr || data_len == nullptr || *data_len < spec.record_length)) {
    return kDataBufferTooShort;
  }
  if (int16_t s = join_transaction(e, o.file); s != kOk) return s;
  const bool ahead = moves && read_ahead_on();
  const bool next = seek == Seek::kNext;
  if (ahead && o.ahead.continues(key_num, next, o.pos_id, o.pos_image)) {
    ReadAhead& ra = o.ahead;
    if (ra.taken == ra.rows.size()) {
      // The walk goes on past its rows: the next ones, more the longer it goes.
      if (int16_t s = read_ahead(f, key_num, next, key_only, o.pos_id, o.pos_image,
                                 ra.next_count(spec.record_length), &ra);
          s != kOk) {
        return s;
      }
      if (ra.rows.empty()) return kEndOfFile;
    }
    if (ra.holds(f, key_only)) return give_ahead(o, key_only, data, data_len, key, key_num);
    // Rows left behind by a change of the file (or read key only): the walk
    // starts again from a step of its own.
  }
  // A Get Equal reads the row after its own as well: a walk from it (the
  // pieces of a message text) then starts without a query of its own.
  const bool equal_ahead = seek == Seek::kEqual && read_ahead_on();
  sqlite3_stmt* st =
      equal_ahead ? f.equal_ahead_stmt(key_num, key_only) : f.get_stmt(key_num, seek, key_only);
  if (st == nullptr) return kIoError;
  const KeyDef& kd = spec.keys[key_num];
  int rc = SQLITE_OK;
  const bool on_rowid = key_num == f.rowid_key;
  int64_t first = 0;
  if (moves && on_rowid) {
    rc = sqlite3_bind_int64(st, 1, o.pos_id);
  } else if (moves) {
    rc = sqlite3_bind_blob(st, 1, o.pos_image.data(), static_cast<int>(o.pos_image.size()),
                           SQLITE_STATIC);
    if (rc == SQLITE_OK && sqlite3_bind_parameter_count(st) >= 2) {
      rc = sqlite3_bind_int64(st, 2, o.pos_id);
    }
  } else if (seek != Seek::kFirst && seek != Seek::kLast) {
    e.image.clear();
    image_from_key(kd, key, &e.image);
    if (on_rowid) {
      first = f.first_id(e.image);
      rc = sqlite3_bind_int64(st, 1, first);
      if (rc == SQLITE_OK && sqlite3_bind_parameter_count(st) >= 2) {
        rc = sqlite3_bind_int64(st, 2, f.last_id(first));
      }
    } else {
      rc =
          sqlite3_bind_blob(st, 1, e.image.data(), static_cast<int>(e.image.size()), SQLITE_STATIC);
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_reset(st);
    return status_of(rc);
  }
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW && equal_ahead) {
    // The first row from the value on: found only when it has the value.
    bool same;
    if (on_rowid) {
      same = sqlite3_column_int64(st, 0) <= f.last_id(first);
    } else {
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
      same = n == e.image.size() &&
             (n == 0 || std::memcmp(sqlite3_column_blob(st, 1), e.image.data(), n) == 0);
    }
    if (!same) rc = SQLITE_DONE;
  }
  int16_t status = kOk;
  if (rc == SQLITE_ROW) {
    e.image.clear();
    f.column_image(st, 1, key_num, &e.image);
    if (key_only) {
      if (!key_from_image(kd, reinterpret_cast<const uint8_t*>(e.image.data()), e.image.size(),
                          key)) {
        status = kIoError;
      }
    } else {
      if (give_record(f, sqlite3_column_blob(st, 2), sqlite3_column_bytes(st, 2), data, data_len)) {
        key_from_record(kd, data, key);
      } else {
        status = kIoError;
      }
    }
    if (status == kOk) {
      o.pos_id = sqlite3_column_int64(st, 0);
      o.pos_image = e.image;
      o.key_path = key_num;
      o.has_position = true;
      o.has_current = !key_only;
      // A first step reads its one row; a walk reads ahead from its second.
      if (ahead) o.ahead.start(key_num, next, o.pos_id, o.pos_image);
      if (equal_ahead) {
        o.ahead.start_after_equal(f, st, key_num, key_only, o.pos_id, o.pos_image);
      }
    }
  } else if (rc == SQLITE_DONE) {
    status = seek == Seek::kEqual ? kKeyNotFound : kEndOfFile;
  } else {
    status = status_of(rc);
  }
  sqlite3_reset(st);
  return status;
}

int16_t do_insert(Engine& e, Open& o, const uint8_t* data, const uint16_t* data_len, uint8_t* key,
                  int key_num) {
  DataFile& f = *o.file;
  const FileSpec& spec = f.spec;
  if (data == nullptr || data_len == nullptr || *data_len < spec.record_length) {
    return kDataBufferTooShort;
  }
  const bool has_keys = !spec.keys.empty();
  if (has_keys && !valid_key(f, key_num)) return kInvalidKeyNumber;
  if (int16_t s = join_transaction(e, o.file); s != kOk) return s;
  compute_images(e, spec, data);
  sqlite3_stmt* st = f.insert_stmt;
  if (int16_t s = bind_record(e, st, f, data); s != kOk) {
    sqlite3_reset(st);
    return s;
  }
  ++f.changes;
  const int rc = run(st);
  if (rc != SQLITE_DONE) return status_of(rc);
  f.wrote(spec.record_length);
  o.pos_id = sqlite3_last_insert_rowid(f.db);
  o.has_current = true;
  if (has_keys) {
    o.key_path = key_num;
    o.pos_image = e.images[key_num];
    o.has_position = true;
    if (key) key_from_record(spec.keys[key_num], data, key);
  }
  return kOk;
}

// Whether an open of f has rows read ahead that it may still give.
bool ahead_in(const Engine& e, const DataFile& f) {
  for (const auto& [handle, o] : e.opens) {
    if (o.file.get() == &f && o.ahead.taken < o.ahead.rows.size() && o.ahead.changes == f.changes) {
      return true;
    }
  }
  return false;
}

// Drops the rows read ahead in f that hold the record id, still to be given.
void drop_ahead_holding(Engine& e, const DataFile& f, int64_t id) {
  for (auto& [handle, o] : e.opens) {
    if (o.file.get() != &f) continue;
    ReadAhead& ra = o.ahead;
    for (std::size_t i = ra.taken; i < ra.rows.size(); ++i) {
      if (ra.rows[i].id == id) {
        ra.drop();
        break;
      }
    }
  }
}

int16_t do_update(Engine& e, Open& o, const uint8_t* data, const uint16_t* data_len, uint8_t* key) {
  DataFile& f = *o.file;
  const FileSpec& spec = f.spec;
  if (!o.has_current) return kInvalidPositioning;
  if (data == nullptr || data_len == nullptr || *data_len < spec.record_length) {
    return kDataBufferTooShort;
  }
  if (int16_t s = join_transaction(e, o.file); s != kOk) return s;
  compute_images(e, spec, data);
  // With rows read ahead in the file, every key is compared: a record whose
  // keys all keep their images keeps its place in every order, so only the
  // batches holding it go stale.
  const bool ahead = ahead_in(e, f);
  bool keys_kept = true;
  if (!f.all_keys_modifiable || ahead) {
    sqlite3_stmt* st = f.by_id_stmt;
    sqlite3_bind_int64(st, 1, o.pos_id);
    int rc = sqlite3_step(st);
    int16_t status = kOk;
    if (rc == SQLITE_ROW) {
      for (std::size_t k = 0; k < spec.keys.size() && status == kOk; ++k) {
        if (spec.keys[k].modifiable() && !ahead) continue;
        e.image.clear();
        f.column_image(st, static_cast<int>(k) + 1, static_cast<int>(k), &e.image);
        if (e.image == e.images[k]) continue;
        keys_kept = false;
        if (!spec.keys[k].modifiable()) status = kModifiableKeyError;
      }
    } else {
      status = rc == SQLITE_DONE ? int16_t{kInvalidPositioning} : status_of(rc);
    }
    sqlite3_reset(st);
    if (status != kOk) return status;
  }
  sqlite3_stmt* st = f.update_stmt;
  int16_t status = bind_record(e, st, f, data);
  if (status == kOk) {
    status = status_of(sqlite3_bind_int64(st, static_cast<int>(spec.keys.size()) + 2, o.pos_id));
  }
  if (status != kOk) {
    sqlite3_reset(st);
    return status;
  }
  if (!keys_kept) {
    ++f.changes;
  } else if (ahead) {
    drop_ahead_holding(e, f, o.pos_id);
  }
  // The row's id comes back: in the rowid layout a new value of that key
  // moves the record.
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) o.pos_id = sqlite3_column_int64(st, 0);
  const int done = rc == SQLITE_ROW ? sqlite3_step(st) : rc;
  sqlite3_reset(st);
  // A failed statement may have undone the transaction's earlier writes.
  if (done != SQLITE_DONE) ++f.changes;
  if (rc == SQLITE_DONE) return kInvalidPositioning;
  if (done != SQLITE_DONE) return status_of(done);
  if (o.key_path >= 0) {
    o.pos_image = e.images[o.key_path];
    if (key) key_from_record(spec.keys[o.key_path], data, key);
  }
  return kOk;
}

int16_t do_delete(Engine& e, Open& o) {
  DataFile& f = *o.file;
  if (!o.has_current) return kInvalidPositioning;
  if (int16_t s = join_transaction(e, o.file); s != kOk) return s;
  ++f.changes;
  sqlite3_bind_int64(f.delete_stmt, 1, o.pos_id);
  const int rc = run(f.delete_stmt);
  if (rc != SQLITE_DONE) return status_of(rc);
  if (sqlite3_changes(f.db) == 0) return kInvalidPositioning;
  // The place stays, so Get Next / Get Previous continue from the deleted record.
  o.has_current = false;
  return kOk;
}

int16_t do_get_position(Open& o, uint8_t* data, uint16_t* data_len) {
  if (!o.has_current) return kInvalidPositioning;
  if (data == nullptr || data_len == nullptr || *data_len < 4) return kDataBufferTooShort;
  uint32_t position = 0;
  if (!o.file->position_of(o.pos_id, &position)) return kInvalidRecordAddress;
  put_u32(data, position);
  *data_len = 4;
  return kOk;
}

int16_t do_stat(Engine& e, Open& o, uint8_t* data, uint16_t* data_len) {
  if (data == nullptr || data_len == nullptr || *data_len < 10) return kDataBufferTooShort;
  if (int16_t s = join_transaction(e, o.file); s != kOk) return s;
  DataFile& f = *o.file;
  sqlite3_stmt* st = f.prepare("SELECT count(*) FROM records");
  if (st == nullptr) return kIoError;
  const int rc = sqlite3_step(st);
  const int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW) return status_of(rc);
  base::put_le16(data, f.spec.record_length);
  base::put_le16(data + 2, f.spec.page_size);
  base::put_le16(data + 4, static_cast<uint16_t>(f.spec.keys.size()));
  put_u32(data + 6, static_cast<uint32_t>(std::min<int64_t>(n, 0xFFFFFFFFLL)));
  *data_len = 10;
  return kOk;
}

int16_t do_get_direct(Engine& e, Open& o, uint8_t* data, uint16_t* data_len, uint8_t* key,
                      int key_num) {
  DataFile& f = *o.file;
  const FileSpec& spec = f.spec;
  if (data == nullptr || data_len == nullptr || *data_len < 4 || *data_len < spec.record_length) {
    return kDataBufferTooShort;
  }
  if (!valid_key(f, key_num)) return kInvalidKeyNumber;
  if (key == nullptr) return kKeyBufferTooShort;
  if (int16_t s = join_transaction(e, o.file); s != kOk) return s;
  const int64_t id = f.id_of(get_u32(data));
  sqlite3_stmt* st = f.by_id_stmt;
  sqlite3_bind_int64(st, 1, id);
  const int rc = sqlite3_step(st);
  int16_t status = kOk;
  if (rc == SQLITE_ROW) {
    o.pos_image.clear();
    f.column_image(st, key_num + 1, key_num, &o.pos_image);
    if (!give_record(f, sqlite3_column_blob(st, 0), sqlite3_column_bytes(st, 0), data, data_len)) {
      sqlite3_reset(st);
      return kIoError;
    }
    key_from_record(spec.keys[key_num], data, key);
    o.pos_id = id;
    o.key_path = key_num;
    o.has_position = true;
    o.has_current = true;
  } else {
    status = rc == SQLITE_DONE ? int16_t{kInvalidRecordAddress} : status_of(rc);
  }
  sqlite3_reset(st);
  return status;
}

bool same_blind(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return a[i] == '\0' && i == b.size();
}

// File names were case-blind where these files come from, so an Open finds
// "files.cv" when asked for "FILES.CV". The exact name wins; without it, a name
// that two files match when case is ignored is taken as missing rather than
// opening one of them by chance. On success *path is the spelling on disk and
// *sb its status; false (errno from the name as asked) when there is none.
bool find_existing_spelling(std::string* path, struct stat* sb) {
  if (::stat(path->c_str(), sb) == 0) return true;
  const int asked_errno = errno;
  const std::size_t slash = path->rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path->substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
  int matches = 0;
  std::string found;
  if (DIR* d = name.empty() ? nullptr : ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* ent = ::readdir(d)) {
      if (same_blind(ent->d_name, name) && ++matches == 1) found = ent->d_name;
    }
    ::closedir(d);
  }
  if (matches == 1 && ::stat((dir + found).c_str(), sb) == 0) {
    *path = dir + found;
    return true;
  }
  errno = asked_errno;
  return false;
}

int16_t do_open(Engine& e, void* pos_blk, const void* key_buf) {
  std::string path;
  if (!path_of(key_buf, &path)) return kInvalidFileName;
  if (pos_blk == nullptr) return kFileNotOpen;
  struct stat sb;
  if (!find_existing_spelling(&path, &sb)) {
    return errno == EACCES ? kPermissionError : kFileNotFound;
  }
  const auto id = std::make_pair(sb.st_dev, sb.st_ino);
  std::shared_ptr<DataFile> file;
  if (auto it = e.files.find(id); it != e.files.end()) file = it->second.lock();
  if (!file) {
    std::unique_ptr<DataFile> made;
    if (int16_t s = open_data_file(path, e.busy_timeout_ms, &made); s != kOk) return s;
    file = std::move(made);
    e.files[id] = file;
  }
  const uint32_t handle = e.next_handle++;
  Open o;
  o.file = std::move(file);
  e.opens.emplace(handle, std::move(o));
  auto* p = static_cast<uint8_t*>(pos_blk);
  std::memcpy(p, kBlockMagic, sizeof kBlockMagic);
  put_u32(p + 4, handle);
  return kOk;
}

int16_t do_close(Engine& e, void* pos_blk) {
  uint32_t handle = 0;
  if (find_open(e, pos_blk, &handle) == nullptr) return kFileNotOpen;
  // A file with writes in an open transaction stays connected until End or Abort.
  e.opens.erase(handle);
  std::memset(pos_blk, 0, 8);
  for (auto it = e.files.begin(); it != e.files.end();) {
    it = it->second.expired() ? e.files.erase(it) : std::next(it);
  }
  return kOk;
}

int16_t do_create(const uint8_t* data, const uint16_t* data_len, const void* key_buf, int key_num) {
  std::string path;
  if (!path_of(key_buf, &path)) return kInvalidFileName;
  if (data_len == nullptr) return kDataBufferTooShort;
  FileSpec spec;
  if (int16_t s = parse_create_block(data, *data_len, &spec); s != kOk) return s;
  struct stat sb;
  if (key_num == -1 && ::stat(path.c_str(), &sb) == 0) return kFileExists;
  return create_data_file(path, spec);
}

int16_t do_version(uint8_t* data, uint16_t* data_len) {
  if (data == nullptr || data_len == nullptr || *data_len < 5) return kDataBufferTooShort;
  // Major 6 (u16), minor 0 (u16), 'N': a local engine of the version-6 kind.
  const uint8_t version[5] = {6, 0, 0, 0, 'N'};
  std::memcpy(data, version, sizeof version);
  *data_len = sizeof version;
  return kOk;
}

}  // namespace

void set_busy_timeout(int milliseconds) {
  std::lock_guard<std::mutex> lock(g_mutex);
  engine().busy_timeout_ms = std::max(0, milliseconds);
}

int16_t call(int op, void* pos_blk, void* data_buf, uint16_t* data_len, void* key_buf,
             int key_num) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Engine& e = engine();
  auto* data = static_cast<uint8_t*>(data_buf);
  auto* key = static_cast<uint8_t*>(key_buf);
  if (op < 0) return kInvalidOperation;
  if (op >= kLockBiasStep && op < 5 * kLockBiasStep) op %= kLockBiasStep;

  switch (op) {
    case kOpen:
      return do_open(e, pos_blk, key_buf);
    case kCreate:
      return do_create(data, data_len, key_buf, key_num);
    case kVersion:
      return do_version(data, data_len);
    case kBeginTransaction:
      if (e.in_transaction) return kTransactionActive;
      e.in_transaction = true;
      return kOk;
    case kEndTransaction:
      return end_transaction(e);
    case kAbortTransaction:
      if (!e.in_transaction) return kEndTransactionError;
      rollback_all(e);
      return kOk;
    case kReset:
      if (e.in_transaction) rollback_all(e);
      e.opens.clear();
      e.files.clear();
      return kOk;
    case kClose:
      return do_close(e, pos_blk);
    default:
      break;
  }

  Open* o = find_open(e, pos_blk);
  if (o == nullptr) {
    const bool known = op == kInsert || op == kUpdate || op == kDelete || op == kGetPosition ||
                       op == kStat || op == kGetDirect || (op >= kGetEqual && op <= kGetLast) ||
                       (op >= kGetEqual + kKeyOnlyBias && op <= kGetLastKeyOnly);
    return known ? kFileNotOpen : kInvalidOperation;
  }
  if (int16_t s = connect_data_file(o->file.get()); s != kOk) return s;
  switch (op) {
    case kInsert:
      return do_insert(e, *o, data, data_len, key, key_num);
    case kUpdate:
      return do_update(e, *o, data, data_len, key);
    case kDelete:
      return do_delete(e, *o);
    case kGetPosition:
      return do_get_position(*o, data, data_len);
    case kGetDirect:
      return do_get_direct(e, *o, data, data_len, key, key_num);
    case kStat:
      return do_stat(e, *o, data, data_len);
    default:
      if ((op >= kGetEqual && op <= kGetLast) ||
          (op >= kGetEqual + kKeyOnlyBias && op <= kGetLastKeyOnly)) {
        return do_get(e, *o, op, data, data_len, key, key_num);
      }
      return kInvalidOperation;
  }
}

}  // namespace recman
