// One record-manager data file as an SQLite database, and the statements the
// engine runs on it.
//
// Schema:
//   spec(record_length, page_size, file_flags)                 one row
//   segments(key, segment, position, length, flags, type)      one row per key segment
//   records(id INTEGER PRIMARY KEY AUTOINCREMENT, rec BLOB, k0 BLOB, k1 BLOB, ...)
//   index records_k<n> on (k<n>, id); UNIQUE on (k<n>) for a key without duplicates
// PRAGMA application_id marks the file as ours.
//
// Rowid layout (PRAGMA user_version 1), for a file with an integer key
// (rowid_key_of): that key has no column and no index of its own, its value
// names the row, so SQLite stores each record once and a seek on that key is a
// seek on the table itself. A unique key's value is the id; a key with
// duplicates gives id = value * 2^31 + the record's place among its
// duplicates, counted in insertion order. Either way the ids order as the key
// does, duplicates in insertion order. records(id INTEGER PRIMARY KEY, rec,
// k<n> for every other key), indexed as above. A file of the first layout is
// converted when it is first opened for writing, in one transaction. Every
// file marked with this version (new files all are) stores the records of a
// compressed file packed (packing.h); a converted file's are packed on the way.
//
// A DataFile is one connection, shared by every open of that file in this
// process, so that a transaction holds at most one write lock per file.
#pragma once

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/recman/keydef.h"

namespace recman {

inline constexpr int32_t kApplicationId = 0x52434D31;  // "RCM1"

// The get operations, as indexes into a key's statement cache.
enum class Seek : uint8_t {
  kEqual,
  kGreater,
  kGreaterOrEqual,
  kLess,
  kLessOrEqual,
  kFirst,
  kLast,
  kNext,
  kPrevious,
  kCount,
};

struct DataFile {
  ~DataFile();
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Null until the first operation connects (connect_data_file).
  sqlite3* db = nullptr;
  FileSpec spec;
  std::string path;
  int busy_timeout_ms = 0;
  bool in_transaction = false;
  bool all_keys_modifiable = true;
  // The key whose value names the rows (rowid layout), else -1; the shift of
  // that value in the id: 0 for a unique key, 31 for one with duplicates.
  int rowid_key = -1;
  int rowid_shift = 0;
  // Records stored packed (packing.h): a compressed file of the rowid layout.
  // Files of the first layout keep their records with trailing zeros dropped.
  bool packed = false;
  // The log's own sync between checkpoints (see datafile.cc): the pages at
  // which a commit copies the log back, the log opened for fdatasync (-1 until
  // first needed), the time of the last sync.
  int64_t checkpoint_pages = 0;
  int wal_fd = -1;
  // Record bytes written since the kernel was last asked to start writing
  // the log out (wrote).
  std::size_t unkicked = 0;
  std::chrono::steady_clock::time_point last_sync = std::chrono::steady_clock::now();
  // Counts the writes of this process to the file, its rollbacks and its
  // joins of a transaction: rows read ahead (read_ahead.h) at another count
  // are not given.
  uint64_t changes = 0;

  // Prepared on first use, kept until the file closes. Gets return
  // (id, key image[, rec]).
  std::vector<std::array<sqlite3_stmt*, 2 * static_cast<int>(Seek::kCount)>> get_stmts;
  // Next and Previous reading ahead, [key][previous + 2 * key_only + 4 * same_value].
  std::vector<std::array<sqlite3_stmt*, 8>> ahead_stmts;
  // Get Equal with the row after it, [key][key_only].
  std::vector<std::array<sqlite3_stmt*, 2>> equal_ahead_stmts;
  sqlite3_stmt* insert_stmt = nullptr;    // (rec, k0, ...)
  sqlite3_stmt* update_stmt = nullptr;    // (rec, k0, ..., id)
  sqlite3_stmt* delete_stmt = nullptr;    // (id)
  sqlite3_stmt* by_id_stmt = nullptr;     // (id) -> rec, k0, ...
  sqlite3_stmt* begin_stmt = nullptr;     // BEGIN IMMEDIATE
  sqlite3_stmt* commit_stmt = nullptr;    // COMMIT
  sqlite3_stmt* rollback_stmt = nullptr;  // ROLLBACK

  // The ids a value of the rowid key spans, from its sort image.
  int64_t first_id(const std::string& image) const;
  int64_t last_id(int64_t first) const;
  // Appends the sort image of key from column col of a row st stands on: the
  // key's own column, or the id for the rowid key.
  void column_image(sqlite3_stmt* st, int col, int key, std::string* out) const;
  // A record's 4-byte position and its id, both ways; false when the id does
  // not fit in a position.
  bool position_of(int64_t id, uint32_t* position) const;
  int64_t id_of(uint32_t position) const;

  // Returns the cached statement for seek on key (key_only: no record column),
  // or nullptr when SQLite refuses it.
  sqlite3_stmt* get_stmt(int key, Seek seek, bool key_only);
  // The SQL of that statement: ?1 the key image, ?2 the id of the current
  // record; on the rowid key ?1 and ?2 the first and last id of the value, or
  // ?1 the id of the current record for Next and Previous.
  std::string get_sql(int key, Seek seek, bool key_only) const;
  // The cached statement for reading ahead from the current record on key
  // (ahead_sql), or nullptr when SQLite refuses it.
  sqlite3_stmt* ahead_stmt(int key, bool next, bool key_only, bool same_value);
  // The rows after (next) or before the current record, in the order of
  // Next or Previous, up to a count given as the last parameter. same_value
  // (a key with duplicates only): those of the current value, ?1 its image
  // and ?2 the current id, ?3 the count; else those of the following values,
  // ?1 the current image (the current id on the rowid key), ?2 the count.
  std::string ahead_sql(int key, bool next, bool key_only, bool same_value) const;
  // The cached statement of a Get Equal that reads the row after the one it
  // finds as well: from ?1, the image (the value's first id on the rowid
  // key), in key order, two rows at most. The caller checks that the first
  // has the value. nullptr when SQLite refuses it.
  sqlite3_stmt* equal_ahead_stmt(int key, bool key_only);
  sqlite3_stmt* prepare(const std::string& sql);
  // Counts bytes of records written; every few MiB asks the kernel to start
  // writing the log out, so the sync that ends a large transaction (at a
  // commit or a checkpoint) finds most of it written. Only a hint.
  void wrote(std::size_t bytes);
};

// Opens the data file at path as far as its own header tells: it must be a
// readable database marked as ours. Returns 0, 12 (missing), 30 (not one of
// ours), 94 (no permission), 2 (it cannot be opened for another reason, such
// as no descriptor left). The connection itself is left to the first
// operation (connect_data_file): a run that finds nothing to do never pays
// for it. A file whose header may still be in its log is connected at once,
// with connect_data_file's answers.
int16_t open_data_file(const std::string& path, int busy_timeout_ms,
                       std::unique_ptr<DataFile>* out);

// Connects an opened file, at once when connected: reads its specification,
// converts a file of the first layout that has a rowid key (one it may only
// read is read as it stands) and prepares its statements. Returns 0, 12, 30
// (its specification is damaged, or SQLite cannot read it), 94, 85 (locked
// past the timeout while it is to be converted) or 2. A failed connect leaves
// the file unconnected.
int16_t connect_data_file(DataFile* file);

// Creates (replacing) the data file at path for spec and leaves it closed.
// Returns 0 or 25.
int16_t create_data_file(const std::string& path, const FileSpec& spec);

// Off: files are created in the first layout and opened without conversion,
// as a base made before the rowid layout (for tests of the conversion). On
// by default.
void set_rowid_layout(bool on);

// Maps an SQLite result code to a record-manager status.
int16_t status_of(int sqlite_rc);

}  // namespace recman
