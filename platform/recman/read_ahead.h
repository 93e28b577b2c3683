// Rows read ahead along a key: the first Get Next or Get Previous of a walk
// runs its own query for one row; the next reads the rows that follow in one
// statement (two on a key with duplicates: the rest of the current value's
// run, then the following values), more at a time as the walk goes on, and
// the calls after it on the same open are answered from them, as long as
// they are the rows a query per call would find.
//
// A batch belongs to one open and stands right after that open's place: it
// is given from only while the open's place is the row last given from it,
// on the same key and in the same direction (any other move of the open
// leaves it behind), while the file's count of changes (DataFile::changes)
// is the one it was read at, and, unless the file is in this process's
// transaction, for at most kReadAheadMaxAge after it was read. A batch read
// key only has no records and answers key-only Gets alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recman/datafile.h"

namespace recman {

// Outside a transaction another process may write the file: rows read ahead
// are then given for this long at most, so that a reader that waits between
// its calls sees the file as it stands.
inline constexpr std::chrono::milliseconds kReadAheadMaxAge{50};
// Bounds of one batch: rows, and bytes of records (texts are 3.5 KiB each).
inline constexpr std::size_t kReadAheadRows = 32;
inline constexpr std::size_t kReadAheadBytes = 64 * 1024;

struct ReadAhead {
  struct Row {
    int64_t id = 0;
    uint32_t image_at = 0;
    uint32_t image_len = 0;
    uint32_t rec_at = 0;  // the record as stored (packed or trailing zeros dropped)
    uint32_t rec_len = 0;
  };

  int key = -1;
  bool next = true;
  bool records = false;  // false: read key only
  uint64_t changes = 0;
  std::chrono::steady_clock::time_point read_at;
  std::vector<Row> rows;
  std::size_t taken = 0;  // rows given so far
  std::string bytes;      // the rows' images and records
  // Rows given along the present walk: a walk reads more at a time the
  // longer it goes, so a single step pays for no more than one row.
  std::size_t walked = 0;

  std::string_view image(const Row& r) const { return {bytes.data() + r.image_at, r.image_len}; }
  const uint8_t* record(const Row& r) const {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + r.rec_at;
  }
  // Whether the open's place (pos_id, pos_image) is the row last given, on key
  // in that direction: the walk goes on.
  bool continues(int on_key, bool forward, int64_t pos_id, const std::string& pos_image) const;
  // Whether the next row may be given now to a Get of that kind that continues.
  bool holds(const DataFile& f, bool key_only) const;
  // How many rows the next read of this walk takes, for records of reclen bytes.
  std::size_t next_count(uint16_t reclen) const;
  // Starts a walk at the row (id, image) a Get on key in direction forward
  // has just given by a query of its own: the row stands as the one given.
  void start(int on_key, bool forward, int64_t id, const std::string& image);
  // Starts a forward walk at the row (id, image) a Get Equal has just given
  // from st, taking the row st still holds after it as read ahead: the look
  // past the last piece of a message text costs no query of its own.
  void start_after_equal(const DataFile& f, sqlite3_stmt* st, int on_key, bool key_only, int64_t id,
                         const std::string& image);
  void drop();
};

// Reads into ra up to n rows following (after_id, after_image) on key, in
// direction next, key only or with their records. Returns 0 (ra then holds
// the rows, none when the key ends there) or the status of an SQLite error
// met before the first row; one met later ends the batch early.
int16_t read_ahead(DataFile& f, int key, bool next, bool key_only, int64_t after_id,
                   const std::string& after_image, std::size_t n, ReadAhead* ra);

// Off: every Get Next and Get Previous runs its own query, as before reading
// ahead (for tests that compare the two). On by default.
void set_read_ahead(bool on);
bool read_ahead_on();

}  // namespace recman
