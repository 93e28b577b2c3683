#include "platform/recman/read_ahead.h"

#include <algorithm>

#include "platform/recman/status.h"

namespace recman {
namespace {

bool g_read_ahead = true;

uint32_t append(std::string* bytes, const void* p, int n) {
  const auto at = static_cast<uint32_t>(bytes->size());
  if (n > 0) bytes->append(static_cast<const char*>(p), static_cast<std::size_t>(n));
  return at;
}

// Appends the rows st gives to ra. Returns the last step's result.
int take_rows(const DataFile& f, sqlite3_stmt* st, int key, bool key_only, ReadAhead* ra) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ReadAhead::Row r;
    r.id = sqlite3_column_int64(st, 0);
    r.image_at = static_cast<uint32_t>(ra->bytes.size());
    f.column_image(st, 1, key, &ra->bytes);
    r.image_len = static_cast<uint32_t>(ra->bytes.size() - r.image_at);
    if (!key_only) {
      const void* rec = sqlite3_column_blob(st, 2);
      const int len = std::max(sqlite3_column_bytes(st, 2), 0);
      r.rec_at = append(&ra->bytes, rec, len);
      r.rec_len = static_cast<uint32_t>(len);
    }
    ra->rows.push_back(r);
  }
  sqlite3_reset(st);
  return rc;
}

}  // namespace

bool ReadAhead::continues(int on_key, bool forward, int64_t pos_id,
                          const std::string& pos_image) const {
  if (taken == 0 || key != on_key || next != forward) return false;
  const Row& last = rows[taken - 1];
  return last.id == pos_id && image(last) == pos_image;
}

bool ReadAhead::holds(const DataFile& f, bool key_only) const {
  if (taken >= rows.size() || changes != f.changes || (!records && !key_only)) return false;
  // In a transaction this process holds the file's write lock: nobody else
  // has written it since the rows were read (joining bumps the count).
  return f.in_transaction || std::chrono::steady_clock::now() - read_at < kReadAheadMaxAge;
}

std::size_t ReadAhead::next_count(uint16_t reclen) const {
  const std::size_t by_bytes =
      std::max<std::size_t>(1, kReadAheadBytes / std::max<uint16_t>(reclen, 1));
  return std::clamp<std::size_t>(2 * walked, 1, std::min(kReadAheadRows, by_bytes));
}

void ReadAhead::start(int on_key, bool forward, int64_t id, const std::string& image) {
  drop();
  key = on_key;
  next = forward;
  records = false;
  Row r;
  r.id = id;
  r.image_len = static_cast<uint32_t>(image.size());
  bytes = image;
  rows.push_back(r);
  taken = 1;
  walked = 1;
}

void ReadAhead::start_after_equal(const DataFile& f, sqlite3_stmt* st, int on_key, bool key_only,
                                  int64_t id, const std::string& image) {
  start(on_key, true, id, image);
  records = !key_only;
  changes = f.changes;
  read_at = std::chrono::steady_clock::now();
  // An error here only leaves the batch short; the next step meets it again.
  take_rows(f, st, on_key, key_only, this);
}

void ReadAhead::drop() {
  rows.clear();
  bytes.clear();
  taken = 0;
}

int16_t read_ahead(DataFile& f, int key, bool next, bool key_only, int64_t after_id,
                   const std::string& after_image, std::size_t n, ReadAhead* ra) {
  ra->drop();
  ra->key = key;
  ra->next = next;
  ra->records = !key_only;
  ra->changes = f.changes;
  ra->read_at = std::chrono::steady_clock::now();
  const auto image_len = static_cast<int>(after_image.size());
  int rc = SQLITE_DONE;
  // On a key with duplicates, the rest of the current value's run first: one
  // statement with a row-value comparison would walk the run from its start.
  if (key != f.rowid_key && f.spec.keys[key].duplicates()) {
    sqlite3_stmt* st = f.ahead_stmt(key, next, key_only, true);
    if (st == nullptr) return kIoError;
    rc = sqlite3_bind_blob(st, 1, after_image.data(), image_len, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, 2, after_id);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, 3, static_cast<int64_t>(n));
    rc = rc == SQLITE_OK ? take_rows(f, st, key, key_only, ra) : (sqlite3_reset(st), rc);
  }
  if (rc == SQLITE_DONE && ra->rows.size() < n) {
    sqlite3_stmt* st = f.ahead_stmt(key, next, key_only, false);
    if (st == nullptr) return ra->rows.empty() ? kIoError : kOk;
    if (key == f.rowid_key) {
      rc = sqlite3_bind_int64(st, 1, after_id);
    } else {
      rc = sqlite3_bind_blob(st, 1, after_image.data(), image_len, SQLITE_STATIC);
    }
    if (rc == SQLITE_OK) {
      rc = sqlite3_bind_int64(st, 2, static_cast<int64_t>(n - ra->rows.size()));
    }
    rc = rc == SQLITE_OK ? take_rows(f, st, key, key_only, ra) : (sqlite3_reset(st), rc);
  }
  // An error after some rows ends the batch there; the next read meets it.
  if (rc != SQLITE_DONE && ra->rows.empty()) return status_of(rc);
  return kOk;
}

void set_read_ahead(bool on) {
  g_read_ahead = on;
}

bool read_ahead_on() {
  return g_read_ahead;
}

}  // namespace recman
